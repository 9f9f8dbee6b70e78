/*
 * Cuts a text at each separator, counting the matches first to reserve the list.
 */
#include "uSplit.h"

int Occurs(const QString &str, const QString &substr) {
  if (substr.isEmpty() || str.isEmpty())
    return 0;
  int vCount = 0;
  // The search resumes after the whole match, so "aaa" contains "aa" once.
  for (qsizetype i = str.indexOf(substr); i >= 0; i = str.indexOf(substr, i + substr.size()))
    ++vCount;
  return vCount;
}

TStringArray Split(const QString &str, const QString &separator) {
  TStringArray vItens;
  vItens.reserve(Occurs(str, separator) + 1);
  if (separator.isEmpty()) {
    vItens << str;
    return vItens;
  }
  qsizetype vInicio = 0;
  for (qsizetype i = str.indexOf(separator); i >= 0; i = str.indexOf(separator, vInicio)) {
    vItens << str.mid(vInicio, i - vInicio);
    vInicio = i + separator.size();
  }
  // The remainder is added even when empty: "a,,b," gives "a", "", "b" and "".
  vItens << str.mid(vInicio);
  return vItens;
}
