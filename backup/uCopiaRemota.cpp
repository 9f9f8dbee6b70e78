// The off-site copies: once the weekday archive is in place (verified, when
// verification is on), the same file goes to the SFTP server of [REMOTO]
// (with the month's archive when this run made it), and to the object
// storage of [REMOTO_S3] as the day's own object, locked against deletion.
// A failure never changes the run's outcome, but is never silent either:
// the log, the error log file, the window's balloon, and the record that
// --status reads.
#include "uClienteS3.h"
#include "uClienteSftp.h"
#include "uConfigRemota.h"
#include "uConfigS3.h"
#include "uErro.h"
#include "uEsperaTrabalho.h"
#include "uEstadoRemoto.h"
#include "uExecucaoBackup.h"
#include "uSalvarLog.h"

#include <QDir>
#include <QFileInfo>

void TExecucaoBackup::CopiarParaRemoto(const TDadosExecucao &pDados) {
  CopiarParaSftp(pDados);
  CopiarParaS3(pDados);
}

void TExecucaoBackup::CopiarParaSftp(const TDadosExecucao &pDados) {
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
    CopiaRemotaFalhou(vNome, e);
    GuardarEstadoRemoto(false, vNome, MensagemDoErro(e));
    return;
  }
  for (const auto &[vLocal, vRemoto] : vEnvios)
    FJanela.AdicionarLog("Cópia remota enviada: " + remoto::UrlSemUsuario(vConfig->Url) + vRemoto);
  GuardarEstadoRemoto(true, vEnvios.front().second, QString());
  FJanela.DefinirStatus("Cópia de segurança realizada com sucesso!");
}

void TExecucaoBackup::CopiarParaS3(const TDadosExecucao &pDados) {
  // Every night is an object of its own, named by the run's day: the store
  // keeps each under its lock, and its lifecycle rule, not this program,
  // removes them once the lock has passed.
  const QString vNome = "orvo_" + pDados.Inicio.date().toString("yyyy-MM-dd") + ".zip";
  std::optional<TConfigS3> vConfig;
  TObjetoS3 vObjeto;
  try {
    vConfig = remoto::LerConfiguracaoS3();
    if (!vConfig)
      return;
    FJanela.DefinirStatus("Enviando a cópia de segurança ao armazenamento de objetos. Aguarde...");
    FJanela.ZerarProgresso();
    EsperarTrabalho([&] {
      TClienteS3 vCliente(*vConfig, pDados.Cancelamento);
      vObjeto = vCliente.Enviar(pDados.Arquivo1, vNome);
    });
  } catch (const ECancelado &) {
    throw;
  } catch (const std::exception &e) {
    CopiaRemotaFalhou(vNome, e);
    GuardarEstadoRemoto(false, vNome, MensagemDoErro(e), true);
    return;
  }
  FJanela.AdicionarLog("Cópia remota enviada: " + remoto::DestinoS3(*vConfig) + vNome +
                       (vObjeto.RetidoAte.isValid()
                            ? " (protegida contra exclusão até " +
                                  vObjeto.RetidoAte.toLocalTime().toString("dd/MM/yyyy HH:mm") + ")"
                            : QString()));
  GuardarEstadoRemoto(true, vNome, QString(), true);
  FJanela.DefinirStatus("Cópia de segurança realizada com sucesso!");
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

void TExecucaoBackup::GuardarEstadoRemoto(bool pOk, const QString &pArquivo, const QString &pMotivo,
                                          bool pS3) {
  try {
    remoto::GravarEstado({pOk, QDateTime::currentDateTimeUtc(), pArquivo, pMotivo},
                         pS3 ? TCopiaRemota::crS3 : TCopiaRemota::crSftp);
  } catch (const std::exception &e) {
    FJanela.AdicionarLog(MensagemDoErro(e));
  }
}
