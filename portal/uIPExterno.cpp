#include "uIPExterno.h"

#include "uClienteHttp.h"
#include "uConfigInstalacao.h"
#include "uConfigPortal.h"

namespace {
// The page states one address: a few KiB are plenty, and anything on the
// path of a plain HTTP request can forge a longer one.
constexpr qsizetype cLimiteResposta = 4 * 1024;
} // namespace

QString GetIPExternoOrvo() {
  try {
    // Not configured (or no host in the address): nothing is asked.
    const QString vEndereco = TConfigInstalacao::Valor(cfg::cPortalUrlIpExterno);
    if (clientehttp::Servidor(vEndereco).isEmpty())
      return "ERRO";
    TClienteHttp vCliente("http,https", cLimiteResposta);
    configportal::Configurar(vCliente);
    return IPDaResposta(vCliente.Executar("GET", vEndereco));
  } catch (...) {
    return "ERRO";
  }
}

QString IPDaResposta(const TRespostaHttp &pResposta) {
  // Redirections are not followed, and they count as failures like any
  // other status outside 2xx.
  if (pResposta.Status < 200 || pResposta.Status > 299)
    return "ERRO";
  QString vIP;
  for (QChar c : pResposta.Texto())
    if ((c >= u'0' && c <= u'9') || c == u'.')
      vIP += c;
  return vIP;
}
