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
#include "uPassosExecucao.h"
#include "uSalvarLog.h"

#include <QDir>
#include <QFileInfo>

namespace {

void CopiaRemotaFalhou(TEstadoExecucao &e, const QString &pNome, const std::exception &pErro);
void GuardarEstadoRemoto(TEstadoExecucao &e, bool pOk, const QString &pArquivo,
                         const QString &pMotivo, bool pS3 = false);

void CopiarParaSftp(TEstadoExecucao &e) {
  const TDadosExecucao &vDados = e.Dados;
  std::optional<TConfigRemota> vConfig;
  QString vNome = QFileInfo(vDados.Arquivo1).fileName();
  // Local file and remote name of each upload: the weekday archive, then
  // the month's new one.
  QList<QPair<QString, QString>> vEnvios{{vDados.Arquivo1, vNome}};
  for (const QString &vMensal : e.MensaisNovos)
    vEnvios.append({vMensal, "mensal/" + QFileInfo(vMensal).fileName()});
  try {
    vConfig = remoto::LerConfiguracao();
    if (!vConfig)
      return;
    e.Eventos.DefinirStatus("Enviando a cópia de segurança ao servidor remoto. Aguarde...");
    e.Janela.ZerarProgresso();
    EsperarTrabalho([&] {
      TClienteSftp vCliente(*vConfig, vDados.Cancelamento);
      for (const auto &[vLocal, vRemoto] : vEnvios) {
        vNome = vRemoto;
        vCliente.Enviar(vLocal, vRemoto);
      }
    });
  } catch (const ECancelado &) {
    throw;
  } catch (const std::exception &vErro) {
    CopiaRemotaFalhou(e, vNome, vErro);
    GuardarEstadoRemoto(e, false, vNome, MensagemDoErro(vErro));
    return;
  }
  for (const auto &[vLocal, vRemoto] : vEnvios)
    e.Eventos.AdicionarLog("Cópia remota enviada: " + remoto::UrlSemUsuario(vConfig->Url) +
                           vRemoto);
  GuardarEstadoRemoto(e, true, vEnvios.front().second, QString());
  e.Eventos.DefinirStatus("Cópia de segurança realizada com sucesso!");
}

void CopiarParaS3(TEstadoExecucao &e) {
  const TDadosExecucao &vDados = e.Dados;
  // Every night is an object of its own, named by the run's day: the store
  // keeps each under its lock, and its lifecycle rule, not this program,
  // removes them once the lock has passed.
  const QString vNome = "orvo_" + vDados.Inicio.date().toString("yyyy-MM-dd") + ".zip";
  std::optional<TConfigS3> vConfig;
  TObjetoS3 vObjeto;
  try {
    vConfig = remoto::LerConfiguracaoS3();
    if (!vConfig)
      return;
    e.Eventos.DefinirStatus(
        "Enviando a cópia de segurança ao armazenamento de objetos. Aguarde...");
    e.Janela.ZerarProgresso();
    EsperarTrabalho([&] {
      TClienteS3 vCliente(*vConfig, vDados.Cancelamento);
      vObjeto = vCliente.Enviar(vDados.Arquivo1, vNome);
    });
  } catch (const ECancelado &) {
    throw;
  } catch (const std::exception &vErro) {
    CopiaRemotaFalhou(e, vNome, vErro);
    GuardarEstadoRemoto(e, false, vNome, MensagemDoErro(vErro), true);
    return;
  }
  e.Eventos.AdicionarLog("Cópia remota enviada: " + remoto::DestinoS3(*vConfig) + vNome +
                         (vObjeto.RetidoAte.isValid()
                              ? " (protegida contra exclusão até " +
                                    vObjeto.RetidoAte.toLocalTime().toString("dd/MM/yyyy HH:mm") +
                                    ")"
                              : QString()));
  GuardarEstadoRemoto(e, true, vNome, QString(), true);
  e.Eventos.DefinirStatus("Cópia de segurança realizada com sucesso!");
}

void CopiaRemotaFalhou(TEstadoExecucao &e, const QString &pNome, const std::exception &pErro) {
  // The local copy is good: the label says so; the log tells the rest.
  e.Eventos.DefinirStatus("Cópia de segurança realizada com sucesso!");
  const QString vErro =
      QString("Cópia remota não enviada (%1): %2").arg(pNome, MensagemDoErro(pErro));
  e.Eventos.AdicionarLog(vErro);
  SalvarLogComHora(vErro, TTipoLog::tlogCopiaRemota);
  e.Eventos.CopiaRemotaFalhou(MensagemDoErro(pErro));
}

void GuardarEstadoRemoto(TEstadoExecucao &e, bool pOk, const QString &pArquivo,
                         const QString &pMotivo, bool pS3) {
  try {
    remoto::GravarEstado({pOk, QDateTime::currentDateTimeUtc(), pArquivo, pMotivo},
                         pS3 ? TCopiaRemota::crS3 : TCopiaRemota::crSftp);
  } catch (const std::exception &vErro) {
    e.Eventos.AdicionarLog(MensagemDoErro(vErro));
  }
}

} // namespace

void passos::CopiarParaRemoto(TEstadoExecucao &e) {
  CopiarParaSftp(e);
  CopiarParaS3(e);
}
