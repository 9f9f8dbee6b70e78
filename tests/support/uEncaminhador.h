#pragma once
// A TCP forwarder on loopback between the program and the Firebird server
// (encaminhador.py in a process of its own), or another loopback server at
// a set speed. Cortar kills it, which cuts
// every connection through it at once; Restaurar listens again on the same
// port; CortarConexoes cuts them without ever ceasing to listen. The program reaches the server
// through Servidor().
#include <QProcess>
#include <QString>

namespace teste {

class TEncaminhador {
public:
  TEncaminhador();
  // To 127.0.0.1:pPortaDestino, each direction at most pBytesPorSegundo.
  TEncaminhador(int pPortaDestino, qint64 pBytesPorSegundo);
  ~TEncaminhador();
  TEncaminhador(const TEncaminhador &) = delete;
  TEncaminhador &operator=(const TEncaminhador &) = delete;

  int Porta() const { return FPorta; }
  // The host text for orvo.ini's NOMSER: "127.0.0.1/" + port.
  QString Servidor() const { return "127.0.0.1/" + QString::number(FPorta); }
  void Cortar();
  void Restaurar();
  // Cuts the open connections and goes on listening.
  void CortarConexoes();
  // The forwarder's process (SIGSTOP holds every byte where it is).
  qint64 Pid() const { return FProcesso.processId(); }

private:
  void Iniciar(int pPorta);
  QProcess FProcesso;
  int FPorta = 0;
  int FDestino = 3050;
  qint64 FTaxa = 0;
};

} // namespace teste
