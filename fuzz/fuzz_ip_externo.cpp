// The address-echo service's answer: whatever its status, type and page,
// the lookup gives "ERRO" or digits and full stops.
#include "uClienteHttp.h"
#include "uFuzz.h"
#include "uIPExterno.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pDados, size_t pTamanho) {
  // Two bytes of status, then the Content-Type up to the first line break,
  // then the page (the client hands over at most 4 KiB of it).
  if (pTamanho < 2)
    return 0;
  TRespostaHttp vResposta;
  vResposta.Status = long(pDados[0] | (pDados[1] << 8)) % 600;
  const QByteArray vResto = fuzz::Bytes(pDados + 2, pTamanho - 2);
  const qsizetype vQuebra = vResto.indexOf('\n');
  vResposta.ContentType = vQuebra < 0 ? vResto : vResto.left(vQuebra);
  vResposta.Corpo = vQuebra < 0 ? QByteArray() : vResto.mid(vQuebra + 1).left(4096);

  const QString vIP = IPDaResposta(vResposta);
  if (vResposta.Status < 200 || vResposta.Status > 299)
    FUZZ_EXIGIR(vIP == "ERRO");
  else
    for (QChar c : vIP)
      FUZZ_EXIGIR((c >= u'0' && c <= u'9') || c == u'.');
  return 0;
}
