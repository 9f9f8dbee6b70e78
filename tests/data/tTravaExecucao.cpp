// The run flag of a live run cannot be taken or cleared by anyone else; a
// flag left behind by a run that died can.
#include "uBancoTeste.h"
#include "uDados.h"
#include "uErro.h"

#include <gtest/gtest.h>

namespace {

// Two computers (two connections) sharing one database; dmDados points at
// whichever is acting.
class TTravaTeste : public ::testing::Test {
protected:
  void SetUp() override {
    FBanco.Executar("INSERT INTO versao (ver_codigo, ver_embkp) VALUES (1, 0)");
    FBanco.Executar("INSERT INTO versao (ver_codigo, ver_embkp) VALUES (2, 0)");
    FA = std::make_unique<TdmDados>();
    FB = std::make_unique<TdmDados>();
    Usar(*FA).ConectarNoBanco();
    Usar(*FB).ConectarNoBanco();
  }
  void TearDown() override {
    FA.reset();
    FB.reset();
    dmDados = nullptr;
  }
  TdmDados &Usar(TdmDados &m) {
    dmDados = &m;
    return m;
  }
  qint64 Marcadas() { return FBanco.Inteiro("SELECT COUNT(*) FROM versao WHERE ver_embkp = 1"); }

  teste::TBancoTeste FBanco;
  std::unique_ptr<TdmDados> FA, FB;
};

TEST_F(TTravaTeste, ExecucaoVivaNaoEhTomadaNemLiberada) {
  Usar(*FA);
  ASSERT_TRUE(TdmDados::IniciarExecucao());
  EXPECT_EQ(Marcadas(), 2);                  // every computer sees the flag
  EXPECT_FALSE(TdmDados::IniciarExecucao()); // not twice in one process either
  EXPECT_FALSE(TdmDados::LiberarExecucaoAbandonada());

  Usar(*FB);
  EXPECT_TRUE(TdmDados::BackupEmExecucao());
  EXPECT_FALSE(TdmDados::IniciarExecucao());
  EXPECT_FALSE(TdmDados::LiberarExecucaoAbandonada());
  EXPECT_EQ(Marcadas(), 2);

  Usar(*FA);
  TdmDados::EncerrarExecucao();
  EXPECT_EQ(Marcadas(), 0);

  Usar(*FB);
  EXPECT_TRUE(TdmDados::IniciarExecucao());
  TdmDados::EncerrarExecucao();
  EXPECT_EQ(Marcadas(), 0);
}

TEST_F(TTravaTeste, FlagDeixadoPorExecucaoMortaEhLiberado) {
  Usar(*FA);
  ASSERT_TRUE(TdmDados::IniciarExecucao());
  FA.reset(); // the run's connection ends without clearing the flag
  Usar(*FB);
  EXPECT_TRUE(TdmDados::BackupEmExecucao());
  EXPECT_FALSE(TdmDados::IniciarExecucao()); // a set flag still refuses a new run
  EXPECT_TRUE(TdmDados::LiberarExecucaoAbandonada());
  EXPECT_EQ(Marcadas(), 0);
  EXPECT_TRUE(TdmDados::IniciarExecucao());
  TdmDados::EncerrarExecucao();
}

TEST_F(TTravaTeste, ExecucaoAbandonadaDeixaFlagSemTrava) {
  Usar(*FA);
  ASSERT_TRUE(TdmDados::IniciarExecucao());
  TdmDados::AbandonarExecucao();
  EXPECT_EQ(Marcadas(), 2);
  Usar(*FB);
  EXPECT_TRUE(TdmDados::LiberarExecucaoAbandonada());
  EXPECT_EQ(Marcadas(), 0);
}

TEST_F(TTravaTeste, FalhaAoTomarATravaDesfazOFlag) {
  // The flag's mark goes through; holding the rows afterwards fails.
  FBanco.Executar("CREATE EXCEPTION e_trava 'trava recusada'");
  FBanco.Executar("CREATE TRIGGER t_trava FOR versao BEFORE UPDATE AS BEGIN "
                  "IF (OLD.ver_embkp = 1 AND NEW.ver_embkp = 1) THEN EXCEPTION e_trava; END");
  Usar(*FA);
  EXPECT_THROW(TdmDados::IniciarExecucao(), EErro);
  EXPECT_EQ(Marcadas(), 0); // a run that never started leaves no flag
  EXPECT_FALSE(TdmDados::BackupEmExecucao());
}

TEST_F(TTravaTeste, FlagMarcadoPorOutroProgramaRecusa) {
  FBanco.Executar("UPDATE versao SET ver_embkp = 1");
  Usar(*FA);
  EXPECT_FALSE(TdmDados::IniciarExecucao());
  EXPECT_EQ(Marcadas(), 2);
}

TEST_F(TTravaTeste, TabelaVersaoVaziaNaoImpedeExecucao) {
  FBanco.Executar("DELETE FROM versao");
  Usar(*FA);
  EXPECT_TRUE(TdmDados::IniciarExecucao());
  EXPECT_FALSE(TdmDados::IniciarExecucao());
  TdmDados::EncerrarExecucao();
  EXPECT_TRUE(TdmDados::IniciarExecucao());
  TdmDados::EncerrarExecucao();
}

} // namespace
