// Windows-1252 both ways, and the database's text (UTF-8 or Windows-1252).
#include "uCodePage.h"
#include "uFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pDados, size_t pTamanho) {
  const QByteArray vBytes = fuzz::Bytes(pDados, pTamanho);

  // Every byte is one character, and back to the same byte.
  const QString vTexto = plataforma::DeAnsi(vBytes);
  FUZZ_EXIGIR(vTexto.size() == vBytes.size());
  FUZZ_EXIGIR(plataforma::ParaAnsi(vTexto) == vBytes);

  const QString vDoBanco = plataforma::TextoDoBanco(vBytes);
  FUZZ_EXIGIR(vDoBanco == vTexto || vDoBanco.toUtf8() == vBytes);

  // The same bytes read as UTF-16: one byte per code unit; what the code
  // page holds survives the trip, the rest is '?'.
  const QString vUtf16(reinterpret_cast<const QChar *>(pDados), qsizetype(pTamanho / 2));
  const QByteArray vAnsi = plataforma::ParaAnsi(vUtf16);
  FUZZ_EXIGIR(vAnsi.size() == vUtf16.size());
  const QString vDeVolta = plataforma::DeAnsi(vAnsi);
  for (qsizetype i = 0; i < vUtf16.size(); ++i)
    FUZZ_EXIGIR(vDeVolta[i] == vUtf16[i] || vAnsi[i] == '?');
  return 0;
}
