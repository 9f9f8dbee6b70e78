// The age of the last good copy and the tray icon's state.
#include "uDados.h"
#include "uErro.h"
#include "uEsperaTrabalho.h"
#include "uEstadoSaude.h"
#include "uIncrementos.h"
#include "uFrmBackup.h"
#include "uMensagens.h"
#include "uRegional.h"
#include "uResultadoCopia.h"
#include "uSaude.h"

#include <QLabel>
#include <QStringList>
#include <optional>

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

void TFrmBackup::ValidarBancoSeDevido() {
  if (!FValidarNaChecagem)
    return;
  FValidarNaChecagem = false;
  // On a worker, so that the window keeps answering; only what is not the
  // server's own progress goes to the log.
  QStringList vAvisos;
  const std::optional<TValidacaoBanco> v = EsperarTrabalho([&vAvisos] {
    return saude::ValidarSeDevida([&vAvisos](const QString &pLinha) {
      if (!pLinha.trimmed().isEmpty() && !pLinha.at(0).isDigit())
        vAvisos << pLinha;
    });
  });
  if (!v)
    return;
  for (const QString &vAviso : vAvisos)
    AdicionarLog(vAviso);
  AdicionarLog(saude::LinhaDesfecho(*v));
  if (v->Desfecho == TDesfechoValidacao::dvErros) {
    FValidacaoAvisada = v->Quando;
    BalaoDeFalha("O banco de dados tem erros", v->Linhas.value(0));
  }
  MostrarValidacao();
}

void TFrmBackup::MostrarValidacao() {
  const TEstadoSaude vSaude = saude::Ler();
  QString vTexto = "Validação do banco: nenhuma";
  if (const auto &v = vSaude.Validacao) {
    const QString vDia = v->Quando.toLocalTime().toString("dd/MM/yyyy HH:mm");
    switch (v->Desfecho) {
    case TDesfechoValidacao::dvLimpa:
      vTexto = "Validação do banco: sem erros em " + vDia;
      break;
    case TDesfechoValidacao::dvErros:
      vTexto = "O banco de dados tem erros (" + vDia + ")";
      break;
    case TDesfechoValidacao::dvNaoValidou:
      vTexto = "Validação do banco: não concluída em " + vDia;
      break;
    }
  }
  DefinirTextoRotulo(lblValidacao, vTexto);
  lblValidacao->setToolTip(saude::TextoValidacao(vSaude.Validacao));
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
