// The database connection every command of orvobackup-cli makes, with the
// stop requests kept for the command's own safe points.
#include "uCancelamento.h"
#include "uComandosCli.h"
#include "uDados.h"
#include "uFirebird.h"
#include "uPedidoEncerramento.h"

void ConectarComPedidosDesviados(TCancelamento &pCancelamento) {
  // Ours, not the database client's: its own handler would shut every
  // attachment underneath the work.
  fb::RecusarEncerramentoPorSinal();
  plataforma::DesviarPedidosDeEncerramento(pCancelamento);
  CriarDadosSeNecessario().ConectarNoBanco();
  // The client installs its handlers with its first attachment.
  plataforma::DesviarPedidosDeEncerramento(pCancelamento);
}
