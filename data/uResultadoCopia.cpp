/*
 * Translates between a copy's outcome and its stored text, with empty text for rcNenhum. Reading
 * back is lenient: "FALHA " loses its blank and is a failure, while any other non-blank text, even
 * "falha", counts as rcOk.
 */
#include "uResultadoCopia.h"

namespace {
const char *const cTextoOk = "OK";
const char *const cTextoFalha = "FALHA";
} // namespace

QString TextoDoResultado(TResultadoCopia pResultado) {
  switch (pResultado) {
  case TResultadoCopia::rcOk:
    return cTextoOk;
  case TResultadoCopia::rcFalha:
    return cTextoFalha;
  case TResultadoCopia::rcNenhum:
    break;
  }
  return QString();
}

TResultadoCopia ResultadoDoTexto(const QString &pTexto) {
  // Compared as the server compares the column: trailing blanks do not count.
  QString vTexto = pTexto;
  while (vTexto.endsWith(u' '))
    vTexto.chop(1);
  if (vTexto.isEmpty())
    return TResultadoCopia::rcNenhum;
  return vTexto == cTextoFalha ? TResultadoCopia::rcFalha : TResultadoCopia::rcOk;
}
