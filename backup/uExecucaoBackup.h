#pragma once
// One backup run from start to end: the server's backup, the weekday archive
// and its second copy, the optional test restore, the row in `backup`, the
// portal report and the log line. Acts on the window through IJanelaBackup
// and on the portal through IPortalBackup. The run's steps and their state
// are in uPassosExecucao.h and uEstadoExecucao.h; this class holds what
// outlives one run (the window with the run's last lines, the results, the
// stop request, the listeners).
#include "uCancelamento.h"
#include "uEstadoExecucao.h"
#include "uHistoricoExecucao.h"
#include "uInterfacePortal.h"
#include "uJanelaBackup.h"
#include "uResultadoCopia.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class TExecucaoBackup {
public:
  // pJanela: the window the runs start from, which also shows them.
  TExecucaoBackup(IJanelaBackup &pJanela, IPortalBackup &pPortal);
  ~TExecucaoBackup();

  // One more front end that shows the runs, after those already listening
  // (not owned: it stays until Desassinar or this object's end).
  void Assinar(IEventosExecucao &pOuvinte);
  void Desassinar(IEventosExecucao &pOuvinte);
  TExecucaoBackup(const TExecucaoBackup &) = delete;
  TExecucaoBackup &operator=(const TExecucaoBackup &) = delete;

  // One run. Errors of its last steps (recording, flag, log file) pass to the
  // caller; everything before them is recorded as the run's outcome. The
  // messages for a visible window come at the very end, after
  // IEventosExecucao::ExecucaoEncerrada (also when such an error passes). A call
  // made while this object's own run is in progress (an event let through
  // by that run) returns at once without touching anything. pVerificar: test
  // the new archive by a restore before it replaces last week's.
  void FazerBackup(bool pVerificar = false);
  // One line of the server's verbose output outside a run (the database
  // user's name read once).
  void FDIBBackupProgress(const QString &pMensagem);

  // What the last FazerBackup came to.
  enum class TResultado { trNenhum, trRecusada, trGravada };
  TResultado UltimoResultado() const { return FUltimoResultado; }
  // The outcome recorded by the last run that reached the row (rcNenhum
  // before any).
  TResultadoCopia UltimoStatus() const { return FUltimo.Resultado; }
  // The archive path recorded by that run.
  QString UltimoArquivo() const { return FUltimo.Arquivo; }
  // The reason recorded by that run ("" when none).
  QString UltimoMotivo() const { return FUltimo.Motivo; }
  // Whether a run of this object is in progress.
  bool Executando() const { return FExecutando; }

  // One page-level increment now (backup/uIncremento.cpp): level 0 or 1 by
  // the chain's rules, archived, proven by a rebuild and recorded in the
  // program's state file, never in `backup`. It takes the run flag as a full
  // run does, so the two never overlap.
  enum class TResultadoIncremento { riProvado, riFalhou, riOcupado };
  TResultadoIncremento FazerIncremento();
  // The archive of the last increment proven by FazerIncremento ("" when it
  // failed), and why the last one failed.
  QString UltimoIncremento() const { return FUltimoIncremento; }
  QString UltimoMotivoIncremento() const { return FUltimoMotivoIncremento; }

  // Where a request to stop the run comes from (none by default; not owned).
  // A stopped run ends at its next safe point: between steps, or inside the
  // compression, the copy and the unpacking after the current block; the
  // server's own backup or restore is never cut short, only followed to its
  // end. It records a failure with the reason ECancelado carries.
  void DefinirCancelamento(const TCancelamento *pCancelamento) { FCancelamento = pCancelamento; }

  // The monitoring's notices of a run that could not reach the database at
  // all, for the front ends that meet that before a run begins: the metrics
  // file (success 0), the ping to "/fail" and the e-mail, each unless it is
  // off; their problems go to pJanela's log. Nothing but the metrics file
  // when pCancelamento says the program is ending. Never raises.
  static void AvisarFalhaSemBanco(IEventosExecucao &pJanela, const QDateTime &pInicio,
                                  const QString &pMotivo, const TCancelamento *pCancelamento);

private:
  // The run itself, as its steps; true when it came to its end with its
  // row written (false: refused).
  bool Executar(TEstadoExecucao &e, bool pVerificar);
  // Sets the run flag, first releasing one that no live run holds; false
  // when a live run holds it (pLiberado: a dead run's flag was released).
  bool TomarExecucao(bool &pLiberado);
  // The busy path of the start: the message and the final step when the
  // window is visible; nothing at all when it is hidden.
  void RecusarExecucao(TEstadoExecucao &e);
  void PassoFinal();

  // Every listener of the runs' events, in order: the run's history first.
  class TDifusao;
  std::unique_ptr<TDifusao> FEventos;
  THistoricoExecucao FHistorico;
  IControleJanela &FJanela;
  IPortalBackup &FPortal;
  const TCancelamento *FCancelamento = nullptr;
  bool FExecutando = false;
  TResultado FUltimoResultado = TResultado::trNenhum;
  // What the last run that reached its row recorded.
  TResumoExecucao FUltimo;
  // The database user name for lines outside a run, read once.
  std::optional<QString> FUsuarioBanco;
  QString FUltimoIncremento;
  QString FUltimoMotivoIncremento;
};

// The messages a run shows.
extern const char *const cMsgBackupEmExecucao;
extern const char *const cMsgDadosVerificados;
extern const char *const cMsgFalhaVerificacao;
extern const char *const cMsgFlagLiberado;
extern const char *const cMsgServidorNaoCriou;
extern const char *const cMsgMesmoDestino;
