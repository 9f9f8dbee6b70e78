// The supervisor password of the hour and its derivation constants.
#include "uBancoTeste.h"
#include "uErro.h"
#include "uFuncoesSenhaOrvo.h"
#include "uPlataforma.h"
#include "uRegional.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// An executable folder of its own with an orvobackup.ini.
class TSenha : public ::testing::Test {
protected:
  // FPasta is a member, so the folder exists before this runs and is deleted only after TearDown.
  // The empty call leaves [SUPERVISOR] without keys, and the tests then start from the default
  // constants.
  void SetUp() override {
    plataforma::DefinirPastaExecutavel(FPasta.path());
    Configurar("");
  }
  // The folder setting outlives the fixture object, so it is cleared here; otherwise later code
  // would look in a deleted folder.
  void TearDown() override { plataforma::DefinirPastaExecutavel(QString()); }
  // Rewrites the whole ini, so keys from an earlier call do not linger. [SUPERVISOR] comes last
  // because pSupervisor is appended as raw lines ending in \r\n.
  void Configurar(const QString &pSupervisor) {
    teste::EscreverArquivo(FPasta.path() + "/orvobackup.ini",
                           ("[BANCO]\r\nUSUARIO=x\r\n[SUPERVISOR]\r\n" + pSupervisor).toUtf8());
  }
  // Day comes before month, and the year is fixed at 2026, so 29 February would be invalid here.
  static QDateTime Em(int d, int m, int h, int n = 0, int s = 0) {
    return regional::DataHora(QDate(2026, m, d), QTime(h, n, s));
  }
  QTemporaryDir FPasta;
};

TEST_F(TSenha, TabelaDeDatasEHoras) {
  // In the hexa text, 15 June 10:20 gives 15*7 = 105 = 69, month 06 and 10*3 = 30 = 1E; the
  // minutes do not enter.
  struct {
    QDateTime Momento;
    const char *Hexa, *Dos, *Mista, *Supervisor;
  } vCasos[] = {
      {Em(1, 1, 0), "070100", "010105", "00A000", "100010"},
      {Em(15, 6, 10, 20), "69061E", "253625", "034E36", "630663"},
      {Em(31, 12, 23, 59, 59), "D90C45", "548151", "02D58D", "C80D12"},
      {Em(28, 2, 9, 1), "C4021B", "372923", "048B2C", "220C94"},
      {Em(7, 9, 18, 30), "310936", "256341", "036663", "960333"},
      {Em(20, 3, 13, 45), "8C0327", "334231", "021748", "340822"},
  };
  for (const auto &c : vCasos) {
    SCOPED_TRACE(c.Momento.toString(Qt::ISODate).toStdString());
    EXPECT_EQ(SenhaHexa(c.Momento), c.Hexa);
    EXPECT_EQ(SenhaDos(c.Momento), c.Dos);
    EXPECT_EQ(SenhaMista(c.Momento), c.Mista);
    EXPECT_EQ(SenhaSupervisor(c.Momento), c.Supervisor);
  }
}

TEST_F(TSenha, MesmaHoraMesmaSenhaOutraHoraOutraSenha) {
  EXPECT_EQ(SenhaSupervisor(Em(15, 6, 10, 0, 0)), SenhaSupervisor(Em(15, 6, 10, 59, 59)));
  // The year plays no part.
  EXPECT_EQ(SenhaSupervisor(Em(15, 6, 10)),
            SenhaSupervisor(regional::DataHora(QDate(2031, 6, 15), QTime(10, 5))));
  EXPECT_NE(SenhaSupervisor(Em(15, 6, 10)), SenhaSupervisor(Em(15, 6, 11)));
}

TEST_F(TSenha, LargurasParaTodoDiaMesEHora) {
  static const QRegularExpression vHexa("^[0-9A-F]{6}$"), vDec("^[0-9]{6}$");
  // Read once and passed to all four functions, since the loop covers 366*24 = 8784 hours.
  const TConstantesSenha k = TConstantesSenha::Ler();
  // 2024 is a leap year, so 29 February is covered too.
  for (QDate d(2024, 1, 1); d.year() == 2024; d = d.addDays(1))
    for (int h = 0; h < 24; ++h) {
      const QDateTime t = regional::DataHora(d, QTime(h, 30));
      const QString vHexa6 = SenhaHexa(t, k), vDos = SenhaDos(t, k);
      const QString vMista = SenhaMista(t, k), vSup = SenhaSupervisor(t, k);
      ASSERT_TRUE(vHexa.match(vHexa6).hasMatch()) << vHexa6.toStdString();
      ASSERT_TRUE(vDec.match(vDos).hasMatch()) << vDos.toStdString();
      ASSERT_TRUE(vHexa.match(vMista).hasMatch()) << vMista.toStdString();
      ASSERT_TRUE(vHexa.match(vSup).hasMatch()) << vSup.toStdString();
    }
}

TEST_F(TSenha, ConstantesVemDaInstalacao) {
  const QDateTime t = Em(15, 6, 10);
  // Must be taken before Configurar, while the defaults still apply.
  const QString vPadrao = SenhaSupervisor(t);
  Configurar("KD=1\r\nKH=9\r\nQ1=1\r\n");
  // Day 15*1 = 0F, month 06, hour 10*9 = 90 = 5A.
  EXPECT_EQ(SenhaHexa(t), "0F065A");
  EXPECT_NE(SenhaSupervisor(t), vPadrao);
}

TEST_F(TSenha, ConstanteForaDaLarguraEhRecusadaSemMostrarOValor) {
  // KD=9 is too large because day 31 would give 279, hexadecimal 117, three digits where two fit.
  struct {
    const char *Linha, *Chave;
  } vCasos[] = {{"KD=9", "KD"}, {"K1=4", "K1"}, {"K3=10", "K3"},
                {"P2=7", "P2"}, {"Q6=0", "Q6"}, {"KH=x7", "KH"}};
  for (const auto &c : vCasos) {
    SCOPED_TRACE(c.Linha);
    Configurar(QString(c.Linha) + "\r\n");
    try {
      // On day 1 the product with KD=9 would still fit, so the refusal has to come from the
      // constant itself, not from the moment asked for.
      SenhaSupervisor(Em(1, 1, 1));
      ADD_FAILURE() << "aceitou";
    } catch (const EErro &e) {
      EXPECT_TRUE(e.Mensagem().contains(c.Chave));
      // The value is searched for in the whole message, so a new case needs a value that its own
      // key name does not contain.
      EXPECT_FALSE(e.Mensagem().contains(QString(c.Linha).section('=', 1)));
    }
  }
}

TEST_F(TSenha, InverteString) {
  EXPECT_EQ(InverteString(""), "");
  EXPECT_EQ(InverteString("a"), "a");
  EXPECT_EQ(InverteString("ab1"), "1ba");
  EXPECT_EQ(InverteString("São"), "oãS");
}

} // namespace
