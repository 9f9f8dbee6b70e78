// The off-site copies: once the weekday archive is in place (verified, when
// verification is on), each configured target (remoto::Destinos, in its
// order) gets what it takes of it: the SFTP server the same file (with the
// month's archive when this run made it), the object storage the day's own
// object, locked against deletion, the network folder the same files.
// A failure never changes the run's outcome, but is never silent either:
// the log, the error log file, the window's balloon, and the record that
// --status reads.
#include "uDestinoRemoto.h"
#include "uErro.h"
#include "uEsperaTrabalho.h"
#include "uEstadoRemoto.h"
#include "uExecucaoBackup.h"
#include "uSalvarLog.h"

namespace {

void GuardarEstado(IJanelaBackup &pJanela, const IDestinoRemoto &pDestino, bool pOk,
                   const QString &pArquivo, const QString &pMotivo) {
  try {
    remoto::GravarEstado({pOk, QDateTime::currentDateTimeUtc(), pArquivo, pMotivo},
                         pDestino.ArquivoEstado());
  } catch (const std::exception &e) {
    pJanela.AdicionarLog(MensagemDoErro(e));
  }
}

} // namespace

void TExecucaoBackup::CopiarParaRemoto(const TDadosExecucao &pDados) {
  const TCopiaDaExecucao vCopia{pDados.Arquivo1, pDados.Inicio.date(), FMensaisNovos};
  for (const std::unique_ptr<IDestinoRemoto> &d : remoto::Destinos()) {
    if (!d->Configurado())
      continue;
    const QList<TEnvioRemoto> vEnvios = d->Envios(vCopia);
    QString vNome = vEnvios.front().Nome;
    QStringList vNotas;
    try {
      d->ConferirConfiguracao();
      FJanela.DefinirStatus(d->TextoEnviando());
      FJanela.ZerarProgresso();
      EsperarTrabalho([&] { vNotas = d->Enviar(vEnvios, pDados.Cancelamento, vNome); });
    } catch (const ECancelado &) {
      throw;
    } catch (const std::exception &e) {
      CopiaRemotaFalhou(vNome, e);
      GuardarEstado(FJanela, *d, false, vNome, MensagemDoErro(e));
      continue;
    }
    for (qsizetype i = 0; i < vEnvios.size(); ++i)
      FJanela.AdicionarLog("Cópia remota enviada: " + d->Destino() + vEnvios[i].Nome +
                           vNotas.value(i));
    GuardarEstado(FJanela, *d, true, vEnvios.front().Nome, QString());
    FJanela.DefinirStatus("Cópia de segurança realizada com sucesso!");
  }
}

void TExecucaoBackup::CopiaRemotaFalhou(const QString &pNome, const std::exception &pErro) {
  // The local copy is good: the label says so; the log tells the rest.
  FJanela.DefinirStatus("Cópia de segurança realizada com sucesso!");
  const QString vErro =
      QString("Cópia remota não enviada (%1): %2").arg(pNome, MensagemDoErro(pErro));
  FJanela.AdicionarLog(vErro);
  SalvarLogComHora(vErro, TTipoLog::tlogCopiaRemota);
  FJanela.CopiaRemotaFalhou(MensagemDoErro(pErro));
}
