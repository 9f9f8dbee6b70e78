/*
 * Controls a Python forwarder in a child process and learns its port from the first line it
 * prints. Constructors return only once that port is known, so Servidor can be used at once.
 */
#include "uEncaminhador.h"

#include "uErro.h"

#ifndef _WIN32
#include <csignal>
#endif

namespace teste {

TEncaminhador::TEncaminhador() { Iniciar(0); }

TEncaminhador::TEncaminhador(int pPortaDestino, qint64 pBytesPorSegundo)
    : FDestino(pPortaDestino), FTaxa(pBytesPorSegundo) {
  Iniciar(0);
}

TEncaminhador::~TEncaminhador() { Cortar(); }

// Port 0 leaves the choice to the forwarder; Restaurar passes the known port instead, so clients
// find it at the same address.
void TEncaminhador::Iniciar(int pPorta) {
  QStringList vArgumentos{ORVO_ENCAMINHADOR, QString::number(pPorta), "127.0.0.1",
                          QString::number(FDestino)};
  if (FTaxa > 0)
    vArgumentos << QString::number(FTaxa);
  FProcesso.start("python3", vArgumentos);
  // The first output is the sign that it is ready. Without it, or with a port that isn't positive,
  // the start throws.
  if (!FProcesso.waitForStarted(10000) || !FProcesso.waitForReadyRead(10000))
    throw EErro("o encaminhador não começou: " + FProcesso.readAllStandardError());
  FPorta = QString::fromLatin1(FProcesso.readLine()).trimmed().toInt();
  if (FPorta <= 0)
    throw EErro("o encaminhador não disse a porta");
}

void TEncaminhador::Cortar() {
  if (FProcesso.state() == QProcess::NotRunning)
    return;
  FProcesso.kill();
  FProcesso.waitForFinished(10000);
}

void TEncaminhador::CortarConexoes() {
#ifdef _WIN32
  // No signals there: killed and listening again, with a moment between.
  Restaurar();
#else
  // Only the signal is sent; nothing here waits for the connections to be gone.
  if (FProcesso.state() == QProcess::Running)
    ::kill(pid_t(FProcesso.processId()), SIGUSR1);
#endif
}

void TEncaminhador::Restaurar() {
  Cortar();
  Iniciar(FPorta);
}

} // namespace teste
