// The digit form of the portal credentials: deciphering any text, and the
// round trip of any text through its digit form.
#include "uCodePage.h"
#include "uCrypt.h"
#include "uErro.h"
#include "uFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pDados, size_t pTamanho) {
  if (pTamanho < 2)
    return 0;
  // The first two bytes are the offset, the rest the text.
  const auto vOffset = uint16_t(pDados[0] | (pDados[1] << 8));
  const QByteArray vBytes = fuzz::Bytes(pDados + 2, pTamanho - 2);

  for (const QString &vTexto : {QString::fromUtf8(vBytes), plataforma::DeAnsi(vBytes)}) {
    try {
      FUZZ_EXIGIR(TCrypt::Decrypt(vTexto, vOffset).size() <= 255);
    } catch (const EErro &) {
      // Not a digit form: refused with a message, which is the contract.
    }

    const QString vDigitos = TCrypt::Encrypt(vTexto, vOffset, uint32_t(pTamanho) * 2654435761u);
    const QByteArray vAnsi = plataforma::ParaAnsi(vTexto).left(255);
    int N = int(vAnsi.size()) + 1;
    N += N % 2;
    N = std::max(N, 10);
    FUZZ_EXIGIR(vDigitos.size() >= N / 2 * 5);
    for (QChar c : vDigitos)
      FUZZ_EXIGIR(c >= u'0' && c <= u'9');
    // A word that grows past 99999 with the offset takes six digits, and
    // such a digit form is known not to come back; every other one must.
    if (vDigitos.size() == N / 2 * 5)
      FUZZ_EXIGIR(TCrypt::Decrypt(vDigitos, vOffset) == plataforma::DeAnsi(vAnsi));
  }
  return 0;
}
