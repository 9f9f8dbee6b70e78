// The priority of the program's CPU-heavy threads: lowered on the thread
// that asks, never on the thread that started it or on the process's main
// thread (the window's).
#include "uPlataforma.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

#ifdef __linux__
// A thread's own nice value, by its thread id.
int NiceDaThread(pid_t pThread) { return getpriority(PRIO_PROCESS, id_t(pThread)); }

pid_t EstaThread() { return pid_t(::syscall(SYS_gettid)); }

// A worker lowers itself to 10 above the process; a thread it starts, which
// inherits that, is not lowered twice. The thread that started the worker
// (as the run's worker starts the compression's), the main thread (the
// window's) and so the process keep theirs.
TEST(PrioridadeTeste, SoAThreadQuePedeFicaAbaixo) {
  const pid_t vPrincipal = ::getpid();
  const int vProcesso = NiceDaThread(vPrincipal);
  const int vBaixa = std::min(vProcesso + 10, 19);
  int vChamadorAntes = -100, vChamadorDepois = -100;
  int vTrabalhador = -100, vDoFilho = -100, vChamadorDurante = -100, vPrincipalDurante = -100;
  std::thread vChamador([&] {
    const pid_t vEle = EstaThread();
    vChamadorAntes = NiceDaThread(vEle);
    std::thread t([&] {
      plataforma::ThreadEmSegundoPlano();
      vTrabalhador = NiceDaThread(EstaThread());
      vChamadorDurante = NiceDaThread(vEle);
      vPrincipalDurante = NiceDaThread(vPrincipal);
      std::thread f([&] {
        plataforma::ThreadEmSegundoPlano();
        vDoFilho = NiceDaThread(EstaThread());
      });
      f.join();
    });
    t.join();
    vChamadorDepois = NiceDaThread(vEle);
  });
  vChamador.join();
  EXPECT_EQ(vTrabalhador, vBaixa);
  EXPECT_EQ(vDoFilho, vBaixa);
  EXPECT_EQ(vChamadorAntes, vProcesso);
  EXPECT_EQ(vChamadorDurante, vProcesso);
  EXPECT_EQ(vChamadorDepois, vProcesso);
  EXPECT_EQ(vPrincipalDurante, vProcesso);
  EXPECT_EQ(NiceDaThread(vPrincipal), vProcesso);
}
#endif

} // namespace
