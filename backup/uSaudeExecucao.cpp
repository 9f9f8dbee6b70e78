// The run's look at the live database's health: the header's transaction
// numbers, recorded without a line in the log.
#include "uPassosExecucao.h"
#include "uSaude.h"

void passos::LerSaude(TEstadoExecucao &e) {
  if (!e.Cancelado())
    saude::RegistrarTransacoes();
}
