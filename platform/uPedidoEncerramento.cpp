#include "uPedidoEncerramento.h"

#include "uCancelamento.h"

#include <atomic>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif

namespace plataforma {

namespace {
std::atomic<TCancelamento *> gCancelamento{nullptr};

#ifdef _WIN32
BOOL WINAPI AoControle(DWORD) {
  TCancelamento *c = gCancelamento.load();
  if (!c)
    return FALSE;
  if (c->Cancelado())
    ExitProcess(1);
  c->Cancelar();
  return TRUE;
}
#else
void AoSinal(int pSinal) {
  TCancelamento *c = gCancelamento.load();
  if (!c || c->Cancelado()) {
    // The second request: the signal's default action, now.
    ::signal(pSinal, SIG_DFL);
    ::raise(pSinal);
    return;
  }
  c->Cancelar();
}
#endif
} // namespace

void DesviarPedidosDeEncerramento(TCancelamento &pCancelamento) {
  gCancelamento.store(&pCancelamento);
#ifdef _WIN32
  SetConsoleCtrlHandler(AoControle, TRUE);
#else
  struct sigaction vAcao {};
  vAcao.sa_handler = AoSinal;
  // One request at a time: a second one that comes during the first's
  // handler waits for it, and then counts as the second.
  sigemptyset(&vAcao.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP})
    sigaddset(&vAcao.sa_mask, s);
  vAcao.sa_flags = SA_RESTART;
  for (int s : {SIGINT, SIGTERM, SIGHUP})
    ::sigaction(s, &vAcao, nullptr);
#endif
}

} // namespace plataforma
