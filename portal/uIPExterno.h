#pragma once
// The machine's public address, asked of the address-echo service.
#include <QString>

// The digits and full stops of the service's page (normally the dotted
// address), possibly empty, or "ERRO" when the service could not be asked.
// Never raises.
QString GetIPExternoOrvo();
