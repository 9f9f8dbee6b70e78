/*
 * Carries a signal into the Qt event loop through a pipe. The handler just writes one byte, as few
 * calls are allowed in a signal handler; the notifier on the read end then runs pAoEncerrar. On
 * Windows the function does nothing.
 */
#include "uSinais.h"

#ifdef _WIN32
void TratarPedidoDeEncerramento(QObject *, std::function<void()>) {}
#else
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int gPipe[2] = {-1, -1};

void AoSinal(int) {
  const char c = 1;
  [[maybe_unused]] ssize_t n = ::write(gPipe[1], &c, 1);
}
} // namespace

void TratarPedidoDeEncerramento(QObject *pDono, std::function<void()> pAoEncerrar) {
  if (gPipe[0] < 0 && ::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    return;
  auto *vAviso = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, pDono);
  QObject::connect(vAviso, &QSocketNotifier::activated, vAviso, [pAoEncerrar] {
    char vBuffer[16];
    // Drains the pipe, so signals that piled up give one call; O_NONBLOCK makes the last read fail
    // instead of blocking.
    while (::read(gPipe[0], vBuffer, sizeof vBuffer) > 0) {
    }
    pAoEncerrar();
  });
  struct sigaction vAcao {};
  vAcao.sa_handler = AoSinal;
  sigemptyset(&vAcao.sa_mask);
  vAcao.sa_flags = SA_RESTART;
  for (int s : {SIGTERM, SIGINT, SIGHUP})
    ::sigaction(s, &vAcao, nullptr);
}
#endif
