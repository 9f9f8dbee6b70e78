#include "uMedida.h"

#include "uErro.h"

#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

TMedida EmProcessoFilho(const std::function<int()> &pTrabalho) {
  std::fflush(nullptr);
  ::sync();
  QElapsedTimer t;
  t.start();
  const pid_t vFilho = ::fork();
  if (vFilho == 0) {
    int r = 1;
    try {
      r = pTrabalho();
    } catch (const std::exception &e) {
      std::fprintf(stderr, "%s\n", qUtf8Printable(MensagemDoErro(e)));
    }
    std::fflush(nullptr);
    ::_exit(r);
  }
  TMedida m;
  int vStatus = 0;
  rusage vUso{};
  ::wait4(vFilho, &vStatus, 0, &vUso);
  m.Segundos = double(t.nsecsElapsed()) / 1e9;
  m.PicoKiB = vUso.ru_maxrss;
  m.Cpu = double(vUso.ru_utime.tv_sec + vUso.ru_stime.tv_sec) +
          double(vUso.ru_utime.tv_usec + vUso.ru_stime.tv_usec) / 1e6;
  m.Codigo = WIFEXITED(vStatus) ? WEXITSTATUS(vStatus) : -1;
  return m;
}

QString Carga() {
  QFile f("/proc/loadavg");
  if (!f.open(QIODevice::ReadOnly))
    return "unknown";
  return QString::fromUtf8(f.readAll()).section(u' ', 0, 2);
}

} // namespace bench
