#include "uIPExterno.h"

#include "uClienteHttp.h"
#include "uConfigInstalacao.h"

QString GetIPExternoOrvo() {
  try {
    TClienteHttp vCliente;
    const TRespostaHttp vResposta =
        vCliente.Executar("GET", TConfigInstalacao::Valor("PORTAL", "URL_IP_EXTERNO"));
    // Redirections are not followed, and they count as failures like any
    // other status outside 2xx.
    if (vResposta.Status < 200 || vResposta.Status > 299)
      return "ERRO";
    QString vEndereco;
    for (QChar c : vResposta.Texto())
      if ((c >= u'0' && c <= u'9') || c == u'.')
        vEndereco += c;
    return vEndereco;
  } catch (...) {
    return "ERRO";
  }
}
