// The run flag of a live run cannot be taken or cleared by anyone else; a
// flag left behind by a run that died can.
#include "uBancoTeste.h"
#include "uDados.h"
#include "uEncaminhador.h"
#include "uErro.h"

#include <QElapsedTimer>
#include <QThread>
#include <functional>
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

// Two programs starting at the same instant meet each other's short
// transactions on the rows: another computer marking the flag, or releasing
// one left behind, holds them for a moment. That moment refuses an attempt
// but not the run: the next attempt, once the other transaction ended, takes
// the flag. A live run refuses every attempt.
TEST_F(TTravaTeste, InstanteDeOutraTransacaoNaoRecusaAExecucao) {
  struct TCaso {
    const char *Nome;
    int FlagAntes;     // committed before A starts
    const char *Outra; // the other program's statement, not yet committed
    bool Confirma;     // whether the other program then commits it
    bool LiberadoEsperado;
  };
  const TCaso cCasos[] = {
      {"outro computador liberando um flag deixado", 1, "UPDATE versao SET ver_embkp = 0", true,
       false},
      {"liberação de outro computador desfeita", 1, "UPDATE versao SET ver_embkp = 0", false, true},
      {"outro computador marcando e desistindo", 0, "UPDATE versao SET ver_embkp = 1", false,
       false},
  };
  for (const TCaso &c : cCasos) {
    SCOPED_TRACE(c.Nome);
    FBanco.Executar(QString("UPDATE versao SET ver_embkp = %1").arg(c.FlagAntes));
    auto vOutra = FBanco.NovaConexao();
    auto vTransacao = std::make_unique<fb::TTransacaoFB>(*vOutra, true);
    vTransacao->Executar(c.Outra);

    Usar(*FA);
    int vPausas = 0;
    bool vLiberado = false;
    const bool vTomou = TdmDados::TomarExecucao(vLiberado, [&](int pTentativa) {
      EXPECT_EQ(pTentativa, ++vPausas);
      if (vTransacao) {
        if (c.Confirma)
          vTransacao->Commit();
        vTransacao.reset(); // rolled back unless committed
      }
    });
    ASSERT_TRUE(vTomou); // (the other transaction goes with the test)
    EXPECT_EQ(vPausas, 1);
    EXPECT_EQ(vLiberado, c.LiberadoEsperado);
    EXPECT_EQ(Marcadas(), 2);

    // Held now for the run's length: B is refused at every attempt.
    Usar(*FB);
    vPausas = 0;
    vLiberado = false;
    EXPECT_FALSE(TdmDados::TomarExecucao(vLiberado, [&](int) { ++vPausas; }));
    EXPECT_EQ(vPausas, TdmDados::cTentativasTomar - 1);
    EXPECT_FALSE(vLiberado);
    EXPECT_EQ(Marcadas(), 2);

    Usar(*FA);
    TdmDados::EncerrarExecucao();
    EXPECT_EQ(Marcadas(), 0);
  }
}

// A run that ends while this one waits between attempts has made the copy:
// this one is refused and leaves the flag as it found it.
TEST_F(TTravaTeste, ExecucaoQueTerminaDuranteAEsperaRecusaEstaTambem) {
  Usar(*FB);
  ASSERT_TRUE(TdmDados::IniciarExecucao());
  Usar(*FA);
  bool vLiberado = false;
  int vPausas = 0;
  const bool vTomou = TdmDados::TomarExecucao(vLiberado, [&](int) {
    if (++vPausas > 1)
      return;
    Usar(*FB); // B records its run and ends
    TdmDados::GravarBackupNoBanco(QDateTime::currentDateTime(), QDateTime::currentDateTime(),
                                  "/copias/orvo_domingo.zip", "OK", QString());
    TdmDados::EncerrarExecucao();
    Usar(*FA);
  });
  EXPECT_FALSE(vTomou);
  EXPECT_EQ(vPausas, 1);
  EXPECT_FALSE(vLiberado);
  EXPECT_EQ(Marcadas(), 0);
  EXPECT_FALSE(TdmDados::BackupEmExecucao());
  // The next start finds nothing in its way.
  EXPECT_TRUE(TdmDados::TomarExecucao(vLiberado, [](int) {}));
  TdmDados::EncerrarExecucao();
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

// Computer A reaches the server through a forwarder that is cut (a network
// drop, a server restart) and brought back. A statement that finds the
// attachment dead drops it with the run's lock and runs once more on a fresh
// connection; only when that fails too does the error reach the caller. The
// run's end clears the flag only when no other run has taken it in between.
TEST_F(TTravaTeste, ConexaoPerdidaEhDescartadaEORetornoReconecta) {
  teste::TEncaminhador vRede;
  FBanco.EscreverOrvoIni("[BD]\r\nCAMBD=" + FBanco.PastaBanco() + "\r\nNOMSER=" + vRede.Servidor() +
                         "\r\n");
  Usar(*FA).ConectarNoBanco();
  ASSERT_TRUE(FA->FDConnection.Connected());

  // Cut for good: the fresh connection is refused too, and that is the error.
  ASSERT_TRUE(TdmDados::IniciarExecucao());
  vRede.Cortar();
  EXPECT_THROW(TdmDados::PegarDataHoraBanco(), fb::EServidorInacessivel);
  EXPECT_FALSE(FA->FDConnection.Connected());
  EXPECT_TRUE(TdmDados::TravaPerdida());
  EXPECT_THROW(TdmDados::PegarDataHoraBanco(), EErro); // no server yet
  vRede.Restaurar();
  EXPECT_TRUE(TdmDados::PegarDataHoraBanco().isValid()); // connected again on demand
  EXPECT_EQ(Marcadas(), 2);
  TdmDados::EncerrarExecucao();
  EXPECT_EQ(Marcadas(), 0);
  EXPECT_FALSE(TdmDados::TravaPerdida());

  // Cut once while A runs: A's next statement succeeds on a fresh connection,
  // without its lock. B finds the flag without a live lock (the server
  // dropped A's attachment), releases it and runs. A's end leaves B's flag.
  ASSERT_TRUE(TdmDados::IniciarExecucao());
  vRede.Cortar();
  vRede.Restaurar();
  EXPECT_TRUE(TdmDados::BackupEmExecucao());
  EXPECT_TRUE(FA->FDConnection.Connected());
  EXPECT_TRUE(TdmDados::TravaPerdida());
  Usar(*FB);
  QElapsedTimer t;
  t.start();
  bool vLiberou = false;
  while (!(vLiberou = TdmDados::LiberarExecucaoAbandonada()) && t.elapsed() < 5000)
    QThread::msleep(50);
  ASSERT_TRUE(vLiberou);
  ASSERT_TRUE(TdmDados::IniciarExecucao());
  Usar(*FA);
  TdmDados::EncerrarExecucao();
  EXPECT_EQ(Marcadas(), 2);
  Usar(*FB);
  TdmDados::EncerrarExecucao();
  EXPECT_EQ(Marcadas(), 0);
}

// Every way to the database meets a connection cut once (the server
// restarted between two statements) and succeeds on a fresh one, with its
// effect in the database; cut for good, the same operation raises.
TEST_F(TTravaTeste, CadaOperacaoRepeteNumaConexaoNovaUmaVez) {
  teste::TEncaminhador vRede;
  FBanco.EscreverOrvoIni("[BD]\r\nCAMBD=" + FBanco.PastaBanco() + "\r\nNOMSER=" + vRede.Servidor() +
                         "\r\n");
  Usar(*FA).ConectarNoBanco();
  const QDateTime vInicio = TdmDados::PegarDataHoraBanco();
  // B looks through a connection of its own whether a live run holds the rows.
  auto VivaParaB = [&] {
    Usar(*FB);
    const bool v = TdmDados::ExecucaoViva();
    Usar(*FA);
    return v;
  };
  struct TCaso {
    const char *Nome;
    std::function<void()> Preparar;
    std::function<bool()> Fazer; // the operation; true when its result is right
    std::function<bool()> Efeito;
  };
  const TCaso vCasos[] = {
      {"a query", [] {}, [] { return TdmDados::PegarDataHoraBanco().isValid(); },
       [] { return true; }},
      {"an update", [] {},
       [] {
         TdmDados::AlterarStatusTabelaVersao(true);
         return true;
       },
       [&] { return Marcadas() == 2; }},
      {"the history row", [] {},
       [&] {
         TdmDados::GravarBackupNoBanco(vInicio, vInicio, "a.zip", "OK", "");
         return true;
       },
       [&] { return FBanco.Inteiro("SELECT COUNT(*) FROM backup WHERE bkp_status = 'OK'") == 1; }},
      {"the run's start", [] {}, [] { return TdmDados::IniciarExecucao(); },
       [&] { return Marcadas() == 2 && VivaParaB(); }},
      {"a flag left behind", [&] { FBanco.Executar("UPDATE versao SET ver_embkp = 1"); },
       [] { return TdmDados::LiberarExecucaoAbandonada(); }, [&] { return Marcadas() == 0; }},
      {"the live-run look", [] {}, [] { return !TdmDados::ExecucaoViva(); }, [] { return true; }},
  };
  auto Limpar = [&] {
    Usar(*FA);
    TdmDados::AbandonarExecucao();
    FBanco.Executar("DELETE FROM backup");
    FBanco.Executar("UPDATE versao SET ver_embkp = 0");
  };
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    Limpar();
    c.Preparar();
    ASSERT_TRUE(TdmDados::PegarDataHoraBanco().isValid()); // A is connected
    vRede.Cortar();
    vRede.Restaurar();
    EXPECT_TRUE(c.Fazer());
    EXPECT_TRUE(FA->FDConnection.Connected());
    EXPECT_TRUE(c.Efeito());

    Limpar();
    c.Preparar();
    ASSERT_TRUE(TdmDados::PegarDataHoraBanco().isValid());
    vRede.Cortar();
    EXPECT_THROW(c.Fazer(), EErro);
    EXPECT_FALSE(FA->FDConnection.Connected());
    vRede.Restaurar();
  }
  Limpar();
}

// The run's lock lived on an attachment that died before the run's end: the
// end cannot clear the flag in the lock's transaction, and clears it over a
// fresh connection once the server has let the lock go.
TEST_F(TTravaTeste, FimDaExecucaoComConexaoMortaLiberaOFlag) {
  teste::TEncaminhador vRede;
  FBanco.EscreverOrvoIni("[BD]\r\nCAMBD=" + FBanco.PastaBanco() + "\r\nNOMSER=" + vRede.Servidor() +
                         "\r\n");
  Usar(*FA).ConectarNoBanco();
  ASSERT_TRUE(TdmDados::IniciarExecucao());
  vRede.Cortar();
  vRede.Restaurar();
  // The server has dropped A's attachment, and with it the lock.
  Usar(*FB);
  QElapsedTimer t;
  t.start();
  while (TdmDados::ExecucaoViva() && t.elapsed() < 5000)
    QThread::msleep(50);
  ASSERT_FALSE(TdmDados::ExecucaoViva());
  EXPECT_EQ(Marcadas(), 2);
  Usar(*FA);
  TdmDados::EncerrarExecucao();
  EXPECT_EQ(Marcadas(), 0);
  EXPECT_TRUE(FA->FDConnection.Connected());
  // And the next run starts.
  EXPECT_TRUE(TdmDados::IniciarExecucao());
  TdmDados::EncerrarExecucao();
  EXPECT_EQ(Marcadas(), 0);
}

} // namespace
