// The age of the last good copy and the tray icon's state.
#include "uDados.h"
#include "uErro.h"
#include "uFrmBackup.h"
#include "uIncrementos.h"
#include "uMensagens.h"
#include "uRegional.h"
#include "uResultadoCopia.h"

#include <QLabel>

void TFrmBackup::AtualizarUltimaCopia() {
  try {
    CalcularUltimaCopia();
  } catch (const std::exception &e) {
    // No box waits inside a run: the label keeps its text until the next
    // check, which reports a fault that lasts.
    if (!FEmExecucao)
      mensagens::Atual().Mensagem(MensagemDoErro(e), "ORVOBackup");
  }
}

void TFrmBackup::AtualizarIndicadores() {
  CalcularUltimaCopia();
  AtualizarUltimoIncremento();
  if (!FEmExecucao)
    VerificarStatusBackup(false);
}

void TFrmBackup::AtualizarIndicadoresEmSilencio() {
  try {
    AtualizarIndicadores();
  } catch (const std::exception &) {
    // Showing the window is no occasion for a box.
  }
}

void TFrmBackup::CalcularUltimaCopia() {
  const TUltimaCopiaBoa vUltima = TdmDados::UltimaCopiaBoa();
  const QDateTime vInicio = vUltima.Inicio;
  const QDateTime vFim = vUltima.Fim;
  if (regional::EhZero(vInicio) || regional::EhZero(vFim))
    return;
  const QDateTime vAgora = regional::Agora();
  if (vFim.date() == vAgora.date()) {
    const qint64 vMinutos = qAbs(vFim.msecsTo(vAgora)) / 60000;
    DefinirTextoRotulo(lblUltimaCopia, QString::number(vMinutos) + " " +
                                           "minuto(s) desde a última cópia de segurança");
  } else {
    const qint64 vDias = vFim.date().daysTo(vAgora.date());
    DefinirTextoRotulo(lblUltimaCopia,
                       QString::number(vDias) + " " + "dia(s) desde a última cópia de segurança");
  }
}

void TFrmBackup::VerificarStatusBackup(bool pAndamento) {
  if (pAndamento) {
    TrayIcon->SetIcons(&imgBackupAndamento);
    TrayIcon->SetAnimate(true);
    TrayIcon->SetHint("Backup em Andamento");
    return;
  }
  TrayIcon->SetAnimate(false);
  TFDQuery q(dmDados->FDConnection);
  q.Add("SELECT FIRST 1 bkp_status AS Status");
  q.Add("  FROM backup");
  q.Add(" ORDER BY bkp_codigo DESC");
  q.Open();
  FIconIndex =
      ResultadoDoTexto(q.FieldByName("Status").AsString()) == TResultadoCopia::rcFalha ? 1 : 0;
  // The status images, also when a check shows the newest outcome before
  // any run of this program left the start-up image.
  TrayIcon->SetIcons(&imgBackupAndamento);
  TrayIcon->SetIconIndex(FIconIndex);
  TrayIcon->SetHint("ORVO Backup");
}

void TFrmBackup::AtualizarUltimoIncremento() {
  std::optional<incrementos::TIncremento> vUltimo;
  try {
    vUltimo = incrementos::LerEstado().UltimoProvado();
  } catch (const std::exception &) {
    // A damaged state file is told by the next increment and by --status.
  }
  if (!vUltimo) {
    lblUltimoIncremento->hide();
    return;
  }
  const qint64 vMinutos = qMax<qint64>(0, vUltimo->Momento.secsTo(regional::Agora()) / 60);
  DefinirTextoRotulo(lblUltimoIncremento,
                     QString("Último incremento: há %1 minuto(s)").arg(vMinutos));
  lblUltimoIncremento->show();
}
