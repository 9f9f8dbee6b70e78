// The rules of the increments' chain that need no server: when one is due
// (the window's edges, a window over midnight, the change of day), which
// files the retention removes, which files rebuild a moment, the names, and
// the state file's atomic replacement.
#include "uFerramentasTeste.h"
#include "uIncrementos.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace incrementos;

QDateTime Em(const char *pTexto) { return QDateTime::fromString(pTexto, "yyyy-MM-dd HH:mm:ss"); }

TIncremento Inc(const char *pMomento, int pNivel, const QString &pBase = {}, bool pProvado = true) {
  TIncremento i;
  i.Momento = Em(pMomento);
  i.Nivel = pNivel;
  i.Arquivo = NomeArquivo(i.Momento, pNivel, !pProvado);
  i.Base = pBase;
  i.Provado = pProvado;
  return i;
}

TEST(TIncrementalRegras, DevidoNaJanelaENoIntervalo) {
  TConfigIncrementos c; // 60 minutes, 06:00-23:59
  TEstadoIncrementos e;
  const struct {
    const char *Agora;
    const char *Ultimo; // "" for none
    bool Devido;
  } vCasos[] = {
      {"2027-01-05 05:59:59", "", false}, // before the window
      {"2027-01-05 06:00:00", "", true},  // its first minute
      {"2027-01-05 23:59:59", "", true},  // its last minute, whole
      {"2027-01-06 00:00:00", "", false}, // past midnight
      {"2027-01-05 10:59:59", "2027-01-05 10:00:00", false},
      {"2027-01-05 11:00:00", "2027-01-05 10:00:00", true},
      // The change of day: yesterday's last one does not hold today's first.
      {"2027-01-06 06:00:00", "2027-01-05 23:30:00", true},
      // A clock turned back does not stop increments for good.
      {"2027-01-05 09:00:00", "2027-01-05 12:00:00", true},
  };
  for (const auto &k : vCasos) {
    e.Lista.clear();
    if (*k.Ultimo)
      e.Lista << Inc(k.Ultimo, 0);
    EXPECT_EQ(Devido(c, e, Em(k.Agora)), k.Devido) << k.Agora << " / " << k.Ultimo;
  }
  // A failed attempt without an archive counts as the last one too.
  e.Lista = {Inc("2027-01-05 08:00:00", 0)};
  e.UltimaTentativa = Em("2027-01-05 10:30:00");
  EXPECT_FALSE(Devido(c, e, Em("2027-01-05 11:00:00")));
  EXPECT_TRUE(Devido(c, e, Em("2027-01-05 11:30:00")));
  e.UltimaTentativa = QDateTime();
  // Off with 0; a window over midnight.
  c.IntervaloMinutos = 0;
  e.Lista.clear();
  EXPECT_FALSE(Devido(c, e, Em("2027-01-05 12:00:00")));
  c.IntervaloMinutos = 30;
  ASSERT_TRUE(LerJanela("22:00-02:00", c.JanelaInicio, c.JanelaFim));
  EXPECT_TRUE(Devido(c, e, Em("2027-01-05 23:00:00")));
  EXPECT_TRUE(Devido(c, e, Em("2027-01-06 01:59:00")));
  EXPECT_FALSE(Devido(c, e, Em("2027-01-06 02:01:00")));
  EXPECT_FALSE(Devido(c, e, Em("2027-01-05 21:59:00")));
  QTime a, b;
  for (const char *vRuim : {"", "6-23", "06:00", "25:00-26:00", "06:00-23:60"})
    EXPECT_FALSE(LerJanela(vRuim, a, b)) << vRuim;
}

TEST(TIncrementalRegras, RetencaoGuardaABaseDeUmNivel1Mantido) {
  TEstadoIncrementos e;
  const TIncremento v0 = Inc("2027-01-01 06:00:00", 0);
  const TIncremento v1 = Inc("2027-01-01 07:00:00", 1, v0.Arquivo);
  const TIncremento b0 = Inc("2027-01-02 06:00:00", 0);
  const TIncremento b1 = Inc("2027-01-09 07:00:00", 1, b0.Arquivo); // kept: needs b0
  const TIncremento n = Inc("2027-01-02 08:00:00", 1, b0.Arquivo, false);
  e.Lista = {v0, v1, b0, n, b1};
  QStringList vRemovidos;
  for (const TIncremento &i : Expirados(e, Em("2027-01-09 12:00:00"), 7))
    vRemovidos << i.Arquivo;
  EXPECT_EQ(vRemovidos, QStringList({v0.Arquivo, v1.Arquivo, n.Arquivo}));
  // The newest base stays even when all its level 1s are gone.
  e.Lista = {v0, b0};
  EXPECT_TRUE(Expirados(e, Em("2027-03-01 12:00:00"), 7).size() == 1);
  EXPECT_EQ(Expirados(e, Em("2027-03-01 12:00:00"), 7)[0].Arquivo, v0.Arquivo);
}

TEST(TIncrementalRegras, CadeiaAteUmMomento) {
  TEstadoIncrementos e;
  const TIncremento a0 = Inc("2027-01-05 06:00:00", 0);
  const TIncremento a1 = Inc("2027-01-05 07:00:00", 1, a0.Arquivo);
  const TIncremento ruim = Inc("2027-01-05 08:00:00", 1, a0.Arquivo, false);
  const TIncremento b0 = Inc("2027-01-05 09:00:00", 0);
  e.Lista = {a0, a1, ruim, b0};
  const struct {
    const char *Momento;
    QStringList Arquivos;
  } vCasos[] = {
      {"2027-01-05 05:59:59", {}},
      {"2027-01-05 06:00:00", {a0.Arquivo}},
      {"2027-01-05 06:59:59", {a0.Arquivo}},
      {"2027-01-05 07:00:00", {a0.Arquivo, a1.Arquivo}},
      {"2027-01-05 08:30:00", {a0.Arquivo, a1.Arquivo}}, // the unproven one skipped
      {"2027-01-05 09:00:00", {b0.Arquivo}},
  };
  for (const auto &k : vCasos) {
    QStringList v;
    for (const TIncremento &i : CadeiaAte(e, Em(k.Momento)))
      v << i.Arquivo;
    EXPECT_EQ(v, k.Arquivos) << k.Momento;
  }
}

TEST(TIncrementalRegras, NomesEEstadoGravadoPorSubstituicao) {
  const QDateTime m = Em("2027-01-05 07:08:09");
  EXPECT_EQ(NomeArquivo(m, 1), "orvo_2027-01-05_070809_nivel1.zip");
  EXPECT_EQ(NomeArquivo(m, 0, true), "orvo_2027-01-05_070809_nivel0_nao_verificado.zip");
  EXPECT_EQ(NomeEntrada("/x/orvo_2027-01-05_070809_nivel1_nao_verificado.zip"),
            "orvo_2027-01-05_070809_nivel1.nbk");
  QDateTime l;
  int n = -1;
  EXPECT_TRUE(LerNome("orvo_2027-01-05_070809_nivel1_nao_verificado.zip", l, n));
  EXPECT_EQ(l, m);
  EXPECT_EQ(n, 1);
  EXPECT_FALSE(LerNome("orvo_terca.zip", l, n));

  QTemporaryDir d;
  const QString f = d.path() + "/orvobackup_incrementos.json";
  EXPECT_TRUE(LerEstado(f).Lista.isEmpty());
  TEstadoIncrementos e;
  e.ProximoNivel0 = true;
  e.UltimaTentativa = Em("2027-01-05 07:00:00");
  e.Lista << Inc("2027-01-05 06:00:00", 0);
  e.Lista[0].Guid = "{ABC}";
  e.Lista[0].Tamanho = 5000000000LL;
  GravarEstado(e, f);
  const TEstadoIncrementos r = LerEstado(f);
  ASSERT_EQ(r.Lista.size(), 1);
  EXPECT_TRUE(r.ProximoNivel0);
  EXPECT_EQ(r.UltimaTentativa, e.UltimaTentativa);
  EXPECT_EQ(r.Lista[0].Guid, "{ABC}");
  EXPECT_EQ(r.Lista[0].Tamanho, 5000000000LL);
  EXPECT_EQ(r.Lista[0].Momento, e.Lista[0].Momento);
  // Nothing beside it but the file itself.
  EXPECT_EQ(QDir(d.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList({"orvobackup_incrementos.json"}));
  // A damaged file is said, never taken for an empty chain.
  teste::EscreverArquivo(f, "{ quebrado");
  EXPECT_THROW(LerEstado(f), std::exception);
}

} // namespace
