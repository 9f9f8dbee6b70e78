// The schedule: the configured times of day, the five-minute check and the
// due test against the database server's clock.
#include "uDados.h"
#include "uErro.h"
#include "uFrmBackup.h"
#include "uHorarios.h"
#include "uIncrementos.h"
#include "uMensagens.h"
#include "uRegional.h"
#include "uSalvarLog.h"

#include <QTimer>

void TFrmBackup::GetHorarios() {
  TFDQuery q(dmDados->FDConnection);
  q.Add("SELECT con_valor");
  q.Add("  FROM configuracaovalor");
  q.Add(" WHERE con_nome = 'BACKUP_AGENDAMENTOS'");
  q.Open();
  const QString vValor = q.IsEmpty() ? QString() : q.FieldByName("con_valor").AsString();
  Horarios = LerHorarios(vValor);
}

void TFrmBackup::tmVerificarBackupTimer() {
  // A tick let through by a run in progress (manual or scheduled) leaves no
  // trace: the run's end restarts the timer, so the next check comes five
  // minutes after it.
  if (FEmExecucao)
    return;
  tmVerificarBackup->stop();
  QString vErro;
  try {
    const bool vPendente = TemBackupPendente();
    if (vPendente)
      FazerBackup();
    else if (IncrementoDevido())
      FazerIncremento();
    // The age of the last copy grows between runs, and another computer's
    // run changes the newest outcome.
    AtualizarIndicadores();
    // A run's own failure e-mail speaks for the check that ran it.
    if (!vPendente && !Encerrando()) {
      LembrarCopiaAntiga();
      ValidarBancoSeDevido();
    }
  } catch (const std::exception &e) {
    vErro = MensagemDoErro(e);
  } catch (...) {
    vErro = "Erro desconhecido.";
  }
  if (Encerrando())
    return;
  // The schedule goes on while an error box waits for someone to read it: a
  // passing fault (server restarted) must not stop the backups of an
  // unattended computer. A run restarted the timer at its end already,
  // before its boxes; starting it again here would count from their closing.
  if (!tmVerificarBackup->isActive())
    tmVerificarBackup->start();
  if (!vErro.isNull())
    ErroDaVerificacao(vErro);
}

void TFrmBackup::ErroDaVerificacao(const QString &pErro) { CaixaOuRegistro(pErro, true); }

void TFrmBackup::CaixaOuRegistro(const QString &pTexto, bool pErro) {
  if (FCaixaAberta) {
    try {
      SalvarLogComHora(pTexto, TTipoLog::tlogVerificarAgendamento);
    } catch (const std::exception &) {
      // The file is a diagnostic aid; the box already open tells of the fault.
    }
    return;
  }
  FCaixaAberta = true;
  struct TFechada {
    bool &FAberta;
    ~TFechada() { FAberta = false; }
  } vFechada{FCaixaAberta};
  if (pErro)
    mensagens::Atual().Erro(pTexto, "ORVOBackup");
  else
    mensagens::Atual().Mensagem(pTexto, mensagens::Titulo());
}

bool TFrmBackup::TemBackupPendente() {
  TFDQuery q(dmDados->FDConnection);
  q.Add("SELECT current_timestamp AS vDataAtual, MAX(bkp_datain + bkp_horain) AS vUltimoBackup "
        "FROM backup");
  q.Open();
  const QDateTime vDataAtual =
      FRelogioServidor ? FRelogioServidor() : q.FieldByName("vDataAtual").AsDateTime();
  const QDateTime vUltimoBackup = q.FieldByName("vUltimoBackup").AsDateTime();
  q.Close();

  constexpr qint64 cUmDia = 24LL * 60 * 60 * 1000;
  if (vUltimoBackup.msecsTo(vDataAtual) > cUmDia) {
    // A flag left behind is cleared; a live run's flag stays, and that run
    // then refuses the new one.
    TdmDados::LiberarExecucaoAbandonada();
    return true;
  }
  const QDateTime vHoje = regional::DataHora(vDataAtual.date(), QTime(0, 0));
  for (const QTime &t : Horarios) {
    const QDateTime vHorario = vHoje.addMSecs(t.msecsSinceStartOfDay());
    if (vHorario <= vDataAtual && vHorario > vUltimoBackup)
      return true;
  }
  return false;
}

bool TFrmBackup::IncrementoDevido() {
  return incrementos::Devido(incrementos::LerConfig(), incrementos::LerEstado(), regional::Agora());
}
