// The database connection every command of orvobackup-cli makes, with the
// stop requests kept for the command's own safe points.
#include "uCancelamento.h"
#include "uComandosCli.h"
#include "uConfigInstalacao.h"
#include "uDados.h"
#include "uFirebird.h"
#include "uPedidoEncerramento.h"

#include <QString>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// Between two attempts to reach a server that does not answer yet.
constexpr std::chrono::seconds cIntervaloDeTentativas{2};

// [BANCO] ESPERA_SERVIDOR_SEGUNDOS; its default for a text that is no
// number of seconds.
std::chrono::seconds EsperaPeloServidor() {
  bool vOk = false;
  const int v = TConfigInstalacao::Valor(cfg::cBancoEsperaServidor).trimmed().toInt(&vOk);
  if (!vOk || v < 0)
    return std::chrono::seconds(QString(cfg::cBancoEsperaServidor.Padrao).toInt());
  return std::chrono::seconds(v);
}

} // namespace

void ConectarComPedidosDesviados(TCancelamento &pCancelamento, bool pMostrarFalha) {
  // Ours, not the database client's: its own handler would shut every
  // attachment underneath the work.
  fb::RecusarEncerramentoPorSinal();
  plataforma::DesviarPedidosDeEncerramento(pCancelamento);
  // A timer's run at boot may come before the server listens: it is waited
  // for, said once, and a stop request ends the wait.
  const std::chrono::seconds vLimite = EsperaPeloServidor();
  bool vDito = false;
  CriarDadosSeNecessario().ConectarNoBancoAguardandoServidor(
      vLimite,
      [&] {
        // The client installs its handlers with its first attachment.
        plataforma::DesviarPedidosDeEncerramento(pCancelamento);
        if (!vDito) {
          std::fprintf(stderr, "Aguardando o servidor Firebird responder (até %lld s)...\n",
                       static_cast<long long>(vLimite.count()));
          vDito = true;
        }
        const auto vFim = std::chrono::steady_clock::now() + cIntervaloDeTentativas;
        while (std::chrono::steady_clock::now() < vFim && !pCancelamento.Cancelado())
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return !pCancelamento.Cancelado();
      },
      pMostrarFalha);
  // The client installs its handlers with its first attachment.
  plataforma::DesviarPedidosDeEncerramento(pCancelamento);
}
