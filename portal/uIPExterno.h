#pragma once
// The machine's public address, asked of the address-echo service.
#include <QString>

struct TRespostaHttp;

// The digits and full stops of the service's page (normally the dotted
// address), possibly empty, or "ERRO" when the service could not be asked.
// Never raises.
QString GetIPExternoOrvo();

// What the service's answer gives: "ERRO" for a status outside 2xx, the
// digits and full stops of its page otherwise.
QString IPDaResposta(const TRespostaHttp &pResposta);
