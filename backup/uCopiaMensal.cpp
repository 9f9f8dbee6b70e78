// The month's archive: the first good run of each month keeps its weekday
// archive as "mensal/orvo_AAAA-MM.zip" beside it, in each destination.
#include "uCopiasMensais.h"
#include "uErro.h"
#include "uEsperaTrabalho.h"
#include "uPassosExecucao.h"
#include "uSalvarLog.h"
#include "uTextosArquivo.h"

#include <QDir>
#include <QFileInfo>

void passos::GuardarCopiasMensais(TEstadoExecucao &e) {
  const TDadosExecucao &vDados = e.Dados;
  if (vDados.CopiasMensais <= 0)
    return;
  // Only where this run's archive is: a second destination that the copy did
  // not reach still holds last week's.
  QStringList vArquivos{vDados.Arquivo1};
  if (e.SegundoCopiado)
    vArquivos << vDados.Arquivo2;
  for (const QString &vSemana : vArquivos) {
    const QString vPasta = mensais::PastaMensal(vSemana);
    // Named by the run's start, as the weekday archive is.
    const QString vMensal = mensais::ArquivoDoMes(vPasta, vDados.Inicio.date());
    // An earlier good run of this month made it: it stays as it is.
    if (QFileInfo::exists(vMensal))
      continue;
    if (e.MensaisSemEspaco.contains(vPasta)) {
      e.Eventos.AdicionarLog(QString("Sem espaço para a cópia mensal \"%1\"; a próxima cópia deste "
                                     "mês tenta de novo.")
                                 .arg(vMensal));
      continue;
    }
    try {
      if (!QDir().mkpath(vPasta))
        throw EErro(textos::FalhaAoCriarPasta(vPasta));
      EsperarTrabalho(
          [&] { mensais::Guardar(vSemana, vMensal, vDados.Cancelamento, ConferirCopia(e)); });
    } catch (const ECancelado &) {
      throw;
    } catch (const std::exception &vFalha) {
      // The weekday archive is good and stays; the next good run of the
      // month tries again, and no older monthly archive goes meanwhile.
      const QString vErro =
          QString("Cópia mensal não guardada (%1): %2").arg(vMensal, MensagemDoErro(vFalha));
      e.Eventos.AdicionarLog(vErro);
      SalvarLogComHora(vErro, TTipoLog::tlogCompressao);
      continue;
    }
    e.Eventos.AdicionarLog("Cópia mensal guardada: " + vMensal);
    if (vSemana == vDados.Arquivo1)
      e.MensaisNovos << vMensal;
    for (const QString &vVelho : mensais::ManterMaisNovos(vPasta, vDados.CopiasMensais))
      e.Eventos.AdicionarLog("Cópia mensal antiga removida: " + vVelho);
  }
}
