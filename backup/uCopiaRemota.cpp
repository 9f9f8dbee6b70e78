// The off-site copy: once the weekday archive is in place (verified, when
// verification is on), the same file goes to the SFTP server of [REMOTO],
// and the month's archive too when this run made it. Its failure never
// changes the run's outcome, but is never silent either: the log, the error
// log file, the window's balloon, and the record that --status reads.
#include "uClienteSftp.h"
#include "uConfigRemota.h"
#include "uErro.h"
#include "uEsperaTrabalho.h"
#include "uEstadoRemoto.h"
#include "uExecucaoBackup.h"
#include "uSalvarLog.h"

#include <QDir>
#include <QFileInfo>

void TExecucaoBackup::CopiarParaRemoto(const TDadosExecucao &pDados) {
  std::optional<TConfigRemota> vConfig;
  QString vNome = QFileInfo(pDados.Arquivo1).fileName();
  // Local file and remote name of each upload: the weekday archive, then
  // the month's new one.
  QList<QPair<QString, QString>> vEnvios{{pDados.Arquivo1, vNome}};
  for (const QString &vMensal : FMensaisNovos)
    vEnvios.append({vMensal, "mensal/" + QFileInfo(vMensal).fileName()});
  try {
    vConfig = remoto::LerConfiguracao();
    if (!vConfig)
      return;
    FJanela.DefinirStatus("Enviando a cópia de segurança ao servidor remoto. Aguarde...");
    FJanela.ZerarProgresso();
    EsperarTrabalho([&] {
      TClienteSftp vCliente(*vConfig, pDados.Cancelamento);
      for (const auto &[vLocal, vRemoto] : vEnvios) {
        vNome = vRemoto;
        vCliente.Enviar(vLocal, vRemoto);
      }
    });
  } catch (const ECancelado &) {
    throw;
  } catch (const std::exception &e) {
    // The local copy is good: the label says so; the log tells the rest.
    FJanela.DefinirStatus("Cópia de segurança realizada com sucesso!");
    const QString vErro =
        QString("Cópia remota não enviada (%1): %2").arg(vNome, MensagemDoErro(e));
    FJanela.AdicionarLog(vErro);
    SalvarLogComHora(vErro, TTipoLog::tlogCopiaRemota);
    FJanela.CopiaRemotaFalhou(MensagemDoErro(e));
    GuardarEstadoRemoto(false, vNome, MensagemDoErro(e));
    return;
  }
  for (const auto &[vLocal, vRemoto] : vEnvios)
    FJanela.AdicionarLog("Cópia remota enviada: " + remoto::UrlSemUsuario(vConfig->Url) + vRemoto);
  GuardarEstadoRemoto(true, vEnvios.front().second, QString());
  FJanela.DefinirStatus("Cópia de segurança realizada com sucesso!");
}

void TExecucaoBackup::GuardarEstadoRemoto(bool pOk, const QString &pArquivo,
                                          const QString &pMotivo) {
  try {
    remoto::GravarEstado({pOk, QDateTime::currentDateTimeUtc(), pArquivo, pMotivo});
  } catch (const std::exception &e) {
    FJanela.AdicionarLog(MensagemDoErro(e));
  }
}
