#pragma once
// A request to terminate from outside (SIGTERM at log-out or shut-down,
// SIGINT, SIGHUP) is turned into a call on the user-interface thread, so the
// program ends in order: window destroyed, guard released, exit code 0.
#include <functional>

class QObject;

void TratarPedidoDeEncerramento(QObject *pDono, std::function<void()> pAoEncerrar);
