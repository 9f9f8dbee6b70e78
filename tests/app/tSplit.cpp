// Occurs and Split: counts without overlap, empty items kept.
#include "uSplit.h"

#include <gtest/gtest.h>

namespace {

TEST(TSplit, Occurs) {
  // After a match the search resumes past it: "aaaa" holds "aa" at 0 and 2, not at 1. An empty
  // search text counts as 0.
  struct {
    QString Texto, Procurado;
    int Esperado;
  } vCasos[] = {
      {"aaa", "aa", 1}, {"aaaa", "aa", 2},    {"a,b", ",", 1},  {"a,,b", ",", 2},
      {",", ",", 1},    {"", ",", 0},         {"abc", "", 0},   {"", "", 0},
      {"abc", "x", 0},  {"abcabc", "abc", 2}, {"ab", "abc", 0}, {"08:00,\r\n12:30\r\n", ",", 1},
  };
  for (const auto &c : vCasos)
    EXPECT_EQ(Occurs(c.Texto, c.Procurado), c.Esperado)
        << c.Texto.toStdString() << " / " << c.Procurado.toStdString();
}

// Separators match from the left and items are not trimmed: "aaa" split by "aa" matches at 0 and
// leaves "" and "a".
TEST(TSplit, Split) {
  struct {
    QString Texto, Separador;
    TStringArray Esperado;
  } vCasos[] = {
      {"a,b", ",", {"a", "b"}},
      {"a,,b", ",", {"a", "", "b"}},
      {"", ",", {""}},
      {",a", ",", {"", "a"}},
      {"a,", ",", {"a", ""}},
      {",", ",", {"", ""}},
      {"abc", ",", {"abc"}},
      {" a , b ", ",", {" a ", " b "}},
      {"a--b----c", "--", {"a", "b", "", "c"}},
      {"aaa", "aa", {"", "a"}},
      {"08:00,12:30\r\n", ",", {"08:00", "12:30\r\n"}},
  };
  for (const auto &c : vCasos) {
    const TStringArray r = Split(c.Texto, c.Separador);
    EXPECT_EQ(r, c.Esperado) << c.Texto.toStdString();
    // Ties both functions to the same matching rule: "a--b----c" has three separators and four
    // items, and an empty text still yields one empty item.
    EXPECT_EQ(r.size(), Occurs(c.Texto, c.Separador) + 1) << c.Texto.toStdString();
  }
}

} // namespace
