// The run's look at the live database's health: the header's transaction
// numbers every time, the online validation when it is due.
#include "uEsperaTrabalho.h"
#include "uPassosExecucao.h"
#include "uSaude.h"

#include <QDateTime>
#include <QStringList>

void passos::LerSaude(TEstadoExecucao &e) {
  if (!e.Cancelado())
    saude::RegistrarTransacoes();
}

void passos::ValidarSeDevido(TEstadoExecucao &e) {
  if (e.Cancelado())
    return;
  if (!saude::ValidacaoDevida(saude::Ler(), QDateTime::currentDateTimeUtc()))
    return;
  e.Eventos.DefinirStatus("Validando o banco de dados. Por favor aguarde...");
  e.Eventos.AdicionarLog("Validação do banco de dados em andamento.");
  // On a worker, so that the window keeps answering; what it has to say is
  // logged here afterwards.
  QStringList vAvisos;
  const TValidacaoBanco v = EsperarTrabalho([&vAvisos] {
    return saude::ValidarAgora([&vAvisos](const QString &pLinha) {
      // Only what is not the server's own progress.
      if (!pLinha.contains(u':') || !pLinha.at(0).isDigit())
        vAvisos << pLinha;
    });
  });
  for (const QString &vAviso : vAvisos)
    if (!vAviso.trimmed().isEmpty())
      e.Eventos.AdicionarLog(vAviso);
  e.Eventos.AdicionarLog(saude::LinhaDesfecho(v));
}
