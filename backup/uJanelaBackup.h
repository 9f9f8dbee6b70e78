#pragma once
// What a backup run tells whoever shows it (IEventosExecucao), and the little
// it asks of the window it runs from (IControleJanela). Events go to every
// front end that listens (the window, the terminal, the run's own history
// for the e-mail, a dialog that follows the run); each overrides only the
// events it shows. Window control goes to the one window the run was
// started from. How progress is drawn (bars, lines) is each front end's own.
#include "uResultadoCopia.h"

#include <QString>
#include <QtGlobal>
#include <algorithm>

class IEventosExecucao {
public:
  virtual ~IEventosExecucao() = default;

  // The run's log: emptied as a run begins (a front end that keeps no log
  // has nothing to empty), then one line at a time.
  virtual void LimparLog() {}
  virtual void AdicionarLog(const QString &pLinha) { (void)pLinha; }
  // The run's current step, as a text for the user.
  virtual void DefinirStatus(const QString &pTexto) { (void)pTexto; }
  // A notice, refreshed every second, that the run is still waiting for the
  // server (which prints nothing while it copies a big table).
  virtual void AvisarEspera(const QString &pTexto) { DefinirStatus(pTexto); }
  // One line of the server's output (backup or restore), without the
  // database user's name: it belongs to the log and tells the current step.
  virtual void LinhaDoServidor(const QString &pLinha) { (void)pLinha; }
  // The archive's writing: pLidos bytes of the source's pTamanho read so far.
  virtual void ProgressoCompressao(qint64 pLidos, qint64 pTamanho) {
    (void)pLidos;
    (void)pTamanho;
  }
  // An off-site copy failed (pMotivo: why); the run's outcome is not
  // changed by it, so a front end says so on its own.
  virtual void CopiaRemotaFalhou(const QString &pMotivo) { (void)pMotivo; }
  // The run has ended: its row is written, its archive in place (or last
  // week's kept) and its flag released. pResultado is what the row recorded
  // (pMotivo: the reason of a failure, possibly empty); rcNenhum when the run
  // wrote no row (refused, or an error passed before it). Only the messages
  // it gathered for the window are still to come.
  virtual void ExecucaoEncerrada(TResultadoCopia pResultado, const QString &pMotivo) {
    (void)pResultado;
    (void)pMotivo;
  }
};

class IControleJanela {
public:
  virtual ~IControleJanela() = default;

  // Whether the main window is visible on the screen (message boxes only then).
  virtual bool JanelaVisivel() const = 0;
  // A modal message box with an OK button. A run never calls it while it is
  // in progress: it gathers its messages and shows them after
  // ExecucaoEncerrada, so that no box holds back its row, its archive, the
  // flag or the next check.
  virtual void Mensagem(const QString &pTexto) = 0;
  // The status line shown from the run's start where it is hidden between
  // runs.
  virtual void MostrarStatus() {}
  // A new phase of the run begins: its progress starts from nothing.
  virtual void ZerarProgresso() {}
  // The window's own controls around a run; a front end without them (the
  // terminal) leaves these alone. Habilitar: whether a run may be started
  // from it; VerificarStatusBackup: the tray's busy state (pAndamento: a run
  // holds the flag); AtualizarUltimaCopia: the age of the last good copy.
  virtual void Habilitar(bool pHabilitar) { (void)pHabilitar; }
  virtual void VerificarStatusBackup(bool pAndamento) { (void)pAndamento; }
  virtual void AtualizarUltimaCopia() {}
};

// A front end that both shows a run and is the window it runs from.
class IJanelaBackup : public IEventosExecucao, public IControleJanela {};

// For the front ends' bars: pFeito of pTotal as 0 to 100 (100 for an empty total).
inline int Porcentagem(qint64 pFeito, qint64 pTotal) {
  const double v = pTotal > 0 ? double(pFeito) / double(pTotal) * 100.0 : 100.0;
  return std::clamp(int(v), 0, 100);
}
