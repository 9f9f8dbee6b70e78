#pragma once
// What a backup run needs of the window that shows it. The main window
// implements it with its controls; the command-line front end with the
// terminal; tests with a recorder.
#include "uResultadoCopia.h"

#include <QString>
#include <functional>

class IJanelaBackup {
public:
  virtual ~IJanelaBackup() = default;

  // memLogBackup
  virtual void LimparLog() = 0;
  virtual void AdicionarLog(const QString &pLinha) = 0;
  // lblInformarCopiaAndamento
  virtual void MostrarStatus() = 0;
  virtual void DefinirStatus(const QString &pTexto) = 0;
  // A notice, refreshed every second, that the run is still waiting for the
  // server (which prints nothing while it copies a big table).
  virtual void AvisarEspera(const QString &pTexto) { DefinirStatus(pTexto); }
  // PBarParcial and PBarTotal, 0 to 100; a bar never goes past its maximum.
  virtual int PosicaoParcial() const = 0;
  virtual void DefinirParcial(int pPosicao) = 0;
  virtual int PosicaoTotal() const = 0;
  virtual void DefinirTotal(int pPosicao) = 0;
  // Lets pending window messages be processed during a long call.
  virtual void ProcessarMensagens() = 0;
  // Whether the main window is visible on the screen (message boxes only then).
  virtual bool JanelaVisivel() const = 0;
  // A modal message box with an OK button. A run never calls it while it is
  // in progress: it gathers its messages and shows them after
  // ExecucaoEncerrada, so that no box holds back its row, its archive, the
  // flag or the next check.
  virtual void Mensagem(const QString &pTexto) = 0;

  virtual void Habilitar(bool pHabilitar) = 0;
  virtual void ZerarProgresso() = 0;
  virtual void VerificarStatusBackup(bool pAndamento) = 0;
  virtual void AtualizarUltimaCopia() = 0;
  // What the run recorded in its row, once the run is over (pMotivo: the
  // reason of a failure, possibly empty). Not called for a refused run.
  virtual void ResultadoRegistrado(TResultadoCopia pResultado, const QString &pMotivo) {
    (void)pResultado;
    (void)pMotivo;
  }
  // The run has ended: its row is written, its archive in place (or last
  // week's kept) and its flag released. Only the messages it gathered for
  // the window are still to come.
  virtual void ExecucaoEncerrada() {}
};

// The portal operations a run calls at its end. The run waits for the
// requests on a worker thread, so the window keeps answering meanwhile.
class IPortalBackup {
public:
  virtual ~IPortalBackup() = default;
  // The public address, possibly empty, or "ERRO"; never raises. Called on
  // a worker thread: it touches no database.
  virtual QString GetIPExternoOrvo() = 0;
  // The portal's answer or the error text; never raises.
  virtual QString PostIntranetBackup() = 0;
  // The same report in two halves: what reads the database runs now, on the
  // calling thread; the step returned only sends, and runs on a worker.
  virtual std::function<QString()> PrepararPostIntranetBackup() {
    return [this] { return PostIntranetBackup(); };
  }
};
