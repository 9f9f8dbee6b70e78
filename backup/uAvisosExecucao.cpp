// The monitoring's notices of a run: the metrics file, the dead-man's ping
// and the e-mail on failure. Like the portal report, none of them is a step
// of the copy: what fails here is one line in the run's log.
#include "uDados.h"
#include "uEmail.h"
#include "uErro.h"
#include "uEsperaTrabalho.h"
#include "uExecucaoBackup.h"
#include "uMetricas.h"
#include "uPassosExecucao.h"
#include "uPing.h"
#include "uRegional.h"

#include <QFileInfo>
#include <optional>

// What one run's notices need from its start to its end.
struct TMonitoramentoExecucao {
  QDateTime Inicio;
  std::optional<TPing> Ping;
  std::optional<TEmail> Email;
  // The "/start" request, sent while the run works, and its error.
  std::unique_ptr<TEsperaTrabalho> EsperaInicio;
  QString ErroInicio;
  bool Avisado = false;

  // Reads the settings and tells, once, what cannot work.
  void Preparar(IEventosExecucao &pJanela) {
    Inicio = regional::Agora();
    try {
      Ping.emplace();
      if (!Ping->Problema().isEmpty())
        pJanela.AdicionarLog(Ping->Problema());
      Email.emplace();
      if (!Email->Problema().isEmpty())
        pJanela.AdicionarLog(Email->Problema());
    } catch (const std::exception &e) {
      pJanela.AdicionarLog("Avisos de monitoramento desligados: " + MensagemDoErro(e));
    }
  }

  // The end's notices, in order: the metrics file (also for a stopped run),
  // then, unless stopped, the ping of the outcome and the e-mail of a failure.
  void Avisar(IEventosExecucao &pJanela, const TFatosExecucao &pFatos, bool pParada) {
    Avisado = true;
    if (EsperaInicio) {
      // The "/start" request, begun with the run, goes before the outcome's.
      EsperaInicio->Esperar();
      EsperaInicio.reset();
      if (!ErroInicio.isEmpty())
        pJanela.AdicionarLog(ErroInicio);
    }
    const auto vTentar = [&](const auto &pAcao) {
      try {
        pAcao();
      } catch (const std::exception &e) {
        pJanela.AdicionarLog(MensagemDoErro(e));
      }
    };
    vTentar([&] {
      const QString vPasta = metricas::Pasta();
      if (vPasta.isEmpty())
        return;
      try {
        metricas::Gravar(vPasta, pFatos);
      } catch (const std::exception &e) {
        throw EErro("Arquivo de métricas não gravado: " + MensagemDoErro(e));
      }
    });
    if (pParada)
      return;
    if (Ping && Ping->Ativo())
      vTentar([&] {
        const TPing &p = *Ping;
        const QString vSufixo = pFatos.Sucesso ? QString() : QString("/fail");
        const QString vCorpo =
            pFatos.Sucesso ? QString() : pFatos.Motivo.section(u'\n', 0, 0).trimmed();
        EsperarTrabalho([&p, &vSufixo, &vCorpo] { p.Enviar(vSufixo, vCorpo); });
      });
    if (!pFatos.Sucesso && Email && Email->Ativo())
      vTentar([&] {
        const TEmail &m = *Email;
        const QString vAssunto = email::AssuntoFalha(pFatos);
        const QString vCorpo = email::CorpoFalha(pFatos);
        EsperarTrabalho([&m, &vAssunto, &vCorpo] { m.Enviar(vAssunto, vCorpo); });
        pJanela.AdicionarLog("Aviso da falha enviado por e-mail.");
      });
  }
};

void passos::AvisarInicio(TEstadoExecucao &e) {
  e.Monitoramento = std::make_shared<TMonitoramentoExecucao>();
  TMonitoramentoExecucao &m = *e.Monitoramento;
  m.Preparar(e.Eventos);
  if (!m.Ping || !m.Ping->Ativo() || e.Cancelado())
    return;
  m.EsperaInicio = std::make_unique<TEsperaTrabalho>();
  m.EsperaInicio->Iniciar([&m] {
    try {
      m.Ping->Enviar("/start");
    } catch (const std::exception &vErro) {
      m.ErroInicio = MensagemDoErro(vErro);
    }
  });
}

namespace {
// The facts the database still gives at a run's end; what it cannot give
// stays unknown.
void CompletarDoBanco(TFatosExecucao &pFatos) {
  try {
    const TDadosBackup vHotel = TdmDados::GetDadosHotelBackup();
    pFatos.CNPJ = vHotel.CNPJ;
    pFatos.Empresa = vHotel.Fantasia;
  } catch (const std::exception &) {
  }
  try {
    const QDateTime vBoa = TdmDados::UltimaCopiaBoa().Fim;
    if (vBoa.isValid() && !regional::EhZero(vBoa))
      pFatos.UltimoSucesso = vBoa;
  } catch (const std::exception &) {
  }
}

// The facts of this run's end as the notices tell them (what the database
// still gives completed from it, the run's last lines); the run's monitoring
// begins here when the run ended before its start was told.
TFatosExecucao FatosDoFim(TEstadoExecucao &e, const QString &pMotivo) {
  if (!e.Monitoramento) {
    e.Monitoramento = std::make_shared<TMonitoramentoExecucao>();
    e.Monitoramento->Preparar(e.Eventos);
  }
  TFatosExecucao f;
  f.Inicio = e.Monitoramento->Inicio;
  f.Fim = regional::Agora();
  f.Computador = TdmDados::PegarHostName();
  f.Motivo = pMotivo;
  return f;
}

void Completar(TEstadoExecucao &e, TFatosExecucao &f) {
  CompletarDoBanco(f);
  if (e.UltimasLinhas)
    f.UltimasLinhas = *e.UltimasLinhas;
}

} // namespace

void passos::AvisarFim(TEstadoExecucao &e) {
  const TResumoExecucao &r = e.Resumo;
  TFatosExecucao f = FatosDoFim(e, r.Motivo);
  f.Sucesso = r.Resultado == TResultadoCopia::rcOk;
  if (f.Sucesso && QFileInfo(r.Arquivo).isFile())
    f.TamanhoArquivo = QFileInfo(r.Arquivo).size();
  Completar(e, f);
  e.Monitoramento->Avisar(e.Eventos, f, e.Cancelado());
}

void passos::AvisarErro(TEstadoExecucao &e, std::exception_ptr pErro) noexcept {
  try {
    if (e.Monitoramento && e.Monitoramento->Avisado)
      return;
    QString vMotivo;
    try {
      std::rethrow_exception(pErro);
    } catch (const std::exception &vErro) {
      vMotivo = MensagemDoErro(vErro);
    } catch (...) {
      vMotivo = "Erro desconhecido.";
    }
    TFatosExecucao f = FatosDoFim(e, vMotivo);
    Completar(e, f);
    e.Monitoramento->Avisar(e.Eventos, f, e.Cancelado());
  } catch (...) {
    // The run's own error is what its caller gets.
  }
}

void TExecucaoBackup::AvisarFalhaSemBanco(IEventosExecucao &pJanela, const QDateTime &pInicio,
                                          const QString &pMotivo,
                                          const TCancelamento *pCancelamento) {
  try {
    TMonitoramentoExecucao m;
    m.Preparar(pJanela);
    TFatosExecucao f;
    f.Inicio = pInicio;
    f.Fim = regional::Agora();
    f.Computador = TdmDados::PegarHostName();
    f.Motivo = pMotivo;
    f.UltimasLinhas = {pMotivo};
    m.Avisar(pJanela, f, pCancelamento && pCancelamento->Cancelado());
  } catch (...) {
    // Only the notices are lost; the caller reports the failure itself.
  }
}
