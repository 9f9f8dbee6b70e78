// Preloaded into the ThreadSanitizer run (scripts/sanitizers.sh tsan).
//
// Qt starts a child process (QProcess) with clone(CLONE_VM | CLONE_VFORK):
// the child runs in the parent's memory until it execs. The clone handler of
// the ThreadSanitizer runtime that Debian 12 ships (gcc 12, and clang 14's
// alike) treats every clone as a fork and, in the child, resets the thread
// bookkeeping; with CLONE_VM that bookkeeping is the parent's, whose worker
// threads then look unsynchronised and every later test reports races that
// are not there. A clone that shares the memory goes straight to the C
// library here; any other still goes through the sanitizer.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sched.h>
#include <stdarg.h>
#include <sys/types.h>

typedef int (*TClone)(int (*)(void *), void *, int, void *, ...);

int clone(int (*pFuncao)(void *), void *pPilha, int pFlags, void *pArg, ...) {
  static TClone vLibc, vSeguinte;
  if (!vLibc) {
    vLibc = (TClone)dlvsym(RTLD_NEXT, "clone", "GLIBC_2.2.5");
    vSeguinte = (TClone)dlsym(RTLD_NEXT, "clone");
  }
  va_list v;
  va_start(v, pArg);
  pid_t *vPaiTid = va_arg(v, pid_t *);
  void *vTls = va_arg(v, void *);
  pid_t *vFilhoTid = va_arg(v, pid_t *);
  va_end(v);
  TClone vClone = (pFlags & CLONE_VM) || !vSeguinte ? vLibc : vSeguinte;
  return vClone(pFuncao, pPilha, pFlags, pArg, vPaiTid, vTls, vFilhoTid);
}
