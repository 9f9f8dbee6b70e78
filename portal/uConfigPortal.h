#pragma once
// The [PORTAL] settings of the portal's and the address echo's requests:
// their time limits and the CA file trusted for them.
#include "uClienteHttp.h"

#include <QString>

namespace configportal {
// CA_CERTIFICADOS: a PEM file of trusted authorities, relative to the
// executable folder unless absolute; empty = the system's store.
QString ArquivoCA();
// TEMPO_CONEXAO and TEMPO_TOTAL, in seconds (15 and 60 when not set or not
// a number above 0).
long TempoConexao();
long TempoTotal();
// Gives pCliente those limits and that CA file.
void Configurar(TClienteHttp &pCliente);
} // namespace configportal
