// The portal report of the run's row, and the error log file's line.
#include "uEsperaTrabalho.h"
#include "uInterfacePortal.h"
#include "uPassosExecucao.h"
#include "uRegional.h"
#include "uSalvarLog.h"

namespace passos {

void InformarPortal(TEstadoExecucao &e, IPortalBackup &pPortal) {
  // The address lookup and the report may take a minute: a program told to
  // end does not wait for them. The requests wait on a worker; the report's
  // database reads stay here.
  QString vRetornoPost;
  QString vGetIPExterno;
  if (!e.Cancelado()) {
    vGetIPExterno = EsperarTrabalho([&pPortal] { return pPortal.GetIPExternoOrvo(); });
    const QString &vIPExcluido = e.Dados.IPExcluido;
    if (!vGetIPExterno.isEmpty() && vGetIPExterno != "ERRO" && vGetIPExterno != vIPExcluido)
      vRetornoPost = EsperarTrabalho(pPortal.PrepararPostIntranetBackup());
  }

  // Whatever the lookup gave, a portal that is not set up is said: else a
  // failed lookup would hide it for good.
  if (vRetornoPost.isEmpty() && !e.Cancelado()) {
    const QString vProblema = pPortal.ProblemaDeConfiguracao();
    if (!vProblema.isEmpty())
      e.Eventos.AdicionarLog(vProblema);
  }
  if (!vRetornoPost.isEmpty()) {
    e.Eventos.AdicionarLog(vRetornoPost);
    SalvarLogComHora(vRetornoPost, TTipoLog::tlogPostIntranet);
  } else {
    SalvarLogComHora(regional::AgoraTexto() + vGetIPExterno, TTipoLog::tlogBackup);
  }
}

} // namespace passos
