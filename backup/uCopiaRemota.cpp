// The off-site copies: once the weekday archive is in place (verified, when
// verification is on), each configured target (read once with the run's
// inputs, in the registry's order) gets what it takes of it: the SFTP server
// the same file (with every monthly archive kept locally that it lacks), the object
// storage the day's own object, locked against deletion, the network folder
// the same files. A failure never changes the run's outcome, but is never
// silent either: the log, the error log file, the window's balloon, and the
// record that --status reads.
#include "uCopiasMensais.h"
#include "uDestinoRemoto.h"
#include "uErro.h"
#include "uEsperaTrabalho.h"
#include "uEstadoRemoto.h"
#include "uPassosExecucao.h"
#include "uSalvarLog.h"

namespace {

void GuardarEstado(TEstadoExecucao &e, const IDestinoRemoto &pDestino, bool pOk,
                   const QString &pArquivo, const QString &pMotivo) {
  try {
    remoto::GravarEstado({pOk, QDateTime::currentDateTimeUtc(), pArquivo, pMotivo},
                         pDestino.ArquivoEstado());
  } catch (const std::exception &vErro) {
    e.Eventos.AdicionarLog(MensagemDoErro(vErro));
  }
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

} // namespace

void passos::CopiarParaRemoto(TEstadoExecucao &e) {
  // Every monthly archive kept beside the weekday one: a target that lacks
  // one (its upload failed, the target came later) gets it now.
  const TCopiaDaExecucao vCopia{
      e.Dados.Arquivo1, e.Dados.Inicio.date(),
      e.Dados.CopiasMensais > 0 ? mensais::ArquivosMensais(mensais::PastaMensal(e.Dados.Arquivo1))
                                : QStringList()};
  for (const std::shared_ptr<IDestinoRemoto> &d : e.Dados.Remotos) {
    if (!d->Configurado())
      continue;
    const QList<TEnvioRemoto> vEnvios = d->Envios(vCopia);
    QString vNome = vEnvios.front().Nome;
    QList<std::optional<QString>> vNotas;
    try {
      d->ConferirConfiguracao();
      e.Eventos.DefinirStatus(d->TextoEnviando());
      e.Janela.ZerarProgresso();
      EsperarTrabalho([&] { vNotas = d->Enviar(vEnvios, e.Dados.Cancelamento, vNome); });
    } catch (const ECancelado &) {
      throw;
    } catch (const std::exception &vErro) {
      CopiaRemotaFalhou(e, vNome, vErro);
      GuardarEstado(e, *d, false, vNome, MensagemDoErro(vErro));
      continue;
    }
    for (qsizetype i = 0; i < vEnvios.size(); ++i)
      if (i >= vNotas.size() || vNotas[i])
        e.Eventos.AdicionarLog("Cópia remota enviada: " + d->Destino() + vEnvios[i].Nome +
                               vNotas.value(i).value_or(QString()));
    GuardarEstado(e, *d, true, vEnvios.front().Nome, QString());
    e.Eventos.DefinirStatus("Cópia de segurança realizada com sucesso!");
  }
}
