// The data module against the real server: connection, run flag, history
// rows and the configuration lookups.
#include "uBancoTeste.h"
#include "uDados.h"
#include "uEncaminhador.h"
#include "uErro.h"
#include "uMensagens.h"
#include "uPlataforma.h"
#include "uRegional.h"
#include "uResultadoCopia.h"

#include <QElapsedTimer>
#include <QThread>
#include <chrono>
#include <gtest/gtest.h>

namespace {

// Keeps messages and errors in one list instead of showing them, so a test can count all that the
// user would have seen. Perguntar gives back no answer.
class TMensagensGravadas final : public IMensagens {
public:
  QStringList Textos;
  void Mensagem(const QString &pTexto, const QString &) override { Textos << pTexto; }
  void Erro(const QString &pTexto, const QString &) override { Textos << pTexto; }
  std::optional<QString> Perguntar(const QString &, const QString &, bool) override {
    return std::nullopt;
  }
};

// Gives each test its own database and a data module already connected to it, with the messages of
// the connection recorded.
class TDadosTeste : public ::testing::Test {
protected:
  void SetUp() override {
    // The recorder goes in before the module connects, because ConectarNoBanco reports a failure
    // as a message and not as an exception. The assertion at the end turns such a message into a
    // failed setup, and the test body doesn't run.
    mensagens::Definir(&FMensagens);
    FModulo = std::make_unique<TdmDados>();
    // The tests and the module's callers reach it through this global pointer, while FModulo keeps
    // the ownership.
    dmDados = FModulo.get();
    dmDados->ConectarNoBanco();
    ASSERT_TRUE(FMensagens.Textos.isEmpty()) << FMensagens.Textos.join("\n").toStdString();
  }
  void TearDown() override {
    // The module goes first, while the recorder is still registered to take whatever it may report
    // on closing.
    FModulo.reset();
    mensagens::Definir(nullptr);
  }
  teste::TBancoTeste FBanco;
  TMensagensGravadas FMensagens;
  std::unique_ptr<TdmDados> FModulo;
};

// ------------------------------------------------------------- connection

TEST_F(TDadosTeste, ConectarDuasVezesReabreSemMensagem) {
  EXPECT_TRUE(dmDados->FDConnection.Connected());
  // Params holds "Name=value" lines at fixed positions: driver, database, server.
  EXPECT_EQ(dmDados->FDConnection.Params.value(0), "DriverID=FB");
  EXPECT_EQ(dmDados->FDConnection.Params.value(1), "Database=" + FBanco.Arquivo());
  EXPECT_EQ(dmDados->FDConnection.Params.value(2), "Server=127.0.0.1");
  dmDados->ConectarNoBanco();
  EXPECT_TRUE(dmDados->FDConnection.Connected());
  EXPECT_TRUE(FMensagens.Textos.isEmpty());
}

TEST_F(TDadosTeste, SenhaRecusadaMostraUmaMensagemSemSegredo) {
  // The settings are read again at each ConectarNoBanco, so rewriting the file is enough to make
  // the already connected module try the wrong password.
  FBanco.EscreverConfigInstalacao("[BANCO]\r\nUSUARIO=" + teste::Usuario() +
                                  "\r\nSENHA=errada-XYZ\r\n");
  dmDados->ConectarNoBanco();
  // An assertion and not an expectation, since the lines below index the first message.
  ASSERT_EQ(FMensagens.Textos.size(), 1);
  EXPECT_TRUE(FMensagens.Textos[0].contains("password", Qt::CaseInsensitive))
      << FMensagens.Textos[0].toStdString();
  EXPECT_FALSE(FMensagens.Textos[0].contains("errada-XYZ"));
  EXPECT_FALSE(dmDados->FDConnection.Connected());
  // Connects on demand: the next query tries again and raises.
  EXPECT_THROW(TdmDados::GetCNPJ(), EErro);
}

TEST_F(TDadosTeste, ServidorInalcancavelMostraUmaMensagem) {
  // The test counts on no server answering at this second loopback address, so that the failure is
  // one of the network and not of the login.
  FBanco.EscreverOrvoIni("[BD]\r\nCAMBD=" + FBanco.PastaBanco() + "\r\nNOMSER=127.0.0.2\r\n");
  dmDados->ConectarNoBanco();
  ASSERT_EQ(FMensagens.Textos.size(), 1);
  EXPECT_TRUE(FMensagens.Textos[0].contains("network", Qt::CaseInsensitive))
      << FMensagens.Textos[0].toStdString();
  EXPECT_FALSE(dmDados->FDConnection.Connected());
}

// A program that starts before the server: only a server that cannot be
// reached is waited for, without a word, until it answers or the limit has
// passed; a server that answers with a refusal is reported at once; the wait
// ends when the caller says so.
TEST_F(TDadosTeste, PartidaEsperaSoPeloServidorInacessivel) {
  teste::TEncaminhador vRede;
  vRede.Cortar(); // its port refuses connections until it is opened again
  const QString vIniRede =
      "[BD]\r\nCAMBD=" + FBanco.PastaBanco() + "\r\nNOMSER=" + vRede.Servidor() + "\r\n";
  const QString vIniSemBanco = "[BD]\r\nCAMBD=" + FBanco.Raiz() + "\r\nNOMSER=127.0.0.1\r\n";
  const QString vSenhaErrada =
      "[BANCO]\r\nUSUARIO=" + teste::Usuario() + "\r\nSENHA=errada-XYZ\r\n";
  // Each wait below sleeps 200 ms, so a server that never answers allows several waits within the
  // 1500 ms; the test asks for at least two and leaves room for slow connection attempts.
  constexpr std::chrono::milliseconds cLimite{1500};
  struct TCaso {
    const char *Nome;
    QString Ini, Config;
    int AbrirNaEspera;    // the server answers from this wait on (0: never)
    int DesistirNaEspera; // the caller gives up at this wait (0: never)
    bool Retorno, Conectado;
    QString Mensagem; // a word of the one message shown; empty: none shown
    int Esperas;      // how many waits; -1: as many as the limit takes
  };
  // The return value tells whether the caller let the wait run its course, not whether it
  // connected: "never answers" returns true without a connection, and only the row where the
  // caller gives up returns false. A wrong password or a missing database is an answer from the
  // server, hence zero waits.
  const TCaso vCasos[] = {
      {"never answers", vIniRede, "", 0, 0, true, false, "network", -1},
      {"answers during the wait", vIniRede, "", 2, 0, true, true, "", 2},
      {"told to end while waiting", vIniRede, "", 0, 1, false, false, "", 1},
      {"wrong password", FBanco.OrvoIniPadrao(), vSenhaErrada, 0, 0, true, false, "password", 0},
      {"no database", vIniSemBanco, "", 0, 0, true, false, "orvo.fdb", 0},
  };
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    FBanco.EscreverOrvoIni(c.Ini);
    FBanco.EscreverConfigInstalacao(c.Config.isEmpty() ? FBanco.ConfigInstalacaoPadrao()
                                                       : c.Config);
    FMensagens.Textos.clear();
    int vEsperas = 0;
    QElapsedTimer t;
    t.start();
    // The callback runs once per wait. Its result decides whether to go on, and it is also where
    // the test changes the network: in the second row the port opens during wait 2 and the next
    // attempt connects, so the count stays at 2.
    const bool r = dmDados->ConectarNoBancoAguardandoServidor(cLimite, [&] {
      ++vEsperas;
      if (vEsperas == c.AbrirNaEspera)
        vRede.Restaurar();
      QThread::msleep(200);
      // The count is already 1 at the first comparison, so a 0 in DesistirNaEspera never matches
      // and the wait goes on.
      return vEsperas != c.DesistirNaEspera;
    });
    EXPECT_EQ(r, c.Retorno);
    EXPECT_EQ(dmDados->FDConnection.Connected(), c.Conectado);
    if (c.Mensagem.isEmpty()) {
      EXPECT_TRUE(FMensagens.Textos.isEmpty()) << FMensagens.Textos.join("\n").toStdString();
    } else {
      ASSERT_EQ(FMensagens.Textos.size(), 1) << FMensagens.Textos.join("\n").toStdString();
      EXPECT_TRUE(FMensagens.Textos[0].contains(c.Mensagem, Qt::CaseInsensitive))
          << FMensagens.Textos[0].toStdString();
      EXPECT_FALSE(FMensagens.Textos[0].contains("errada-XYZ"));
    }
    // With -1 the number of waits depends on timing, so the elapsed time is checked against the
    // limit instead.
    if (c.Esperas < 0) {
      EXPECT_GE(t.elapsed(), cLimite.count());
      EXPECT_GE(vEsperas, 2);
    } else {
      EXPECT_EQ(vEsperas, c.Esperas);
    }
    // The row that opened the port would otherwise leave the server reachable for the next one,
    // which needs it closed.
    vRede.Cortar();
  }
}

TEST_F(TDadosTeste, CredenciaisDoAmbienteQuandoOArquivoNaoDefine) {
  // A blank USUARIO counts as not set, just as the absent SENHA does, so both come from the
  // environment.
  FBanco.EscreverConfigInstalacao("[BANCO]\r\nUSUARIO=\r\n");
  qputenv("ISC_USER", teste::Usuario().toUtf8());
  qputenv("ISC_PASSWORD", teste::Senha().toUtf8());
  dmDados->ConectarNoBanco();
  EXPECT_TRUE(FMensagens.Textos.isEmpty());
  EXPECT_TRUE(dmDados->FDConnection.Connected());
}

TEST_F(TDadosTeste, ResultadoVazioLeVazioZeroEDataZero) {
  // With no row to read, fields give empty text, 0 and the zero date instead of failing. A column
  // that isn't in the result is still an error.
  TFDQuery q(dmDados->FDConnection);
  q.Add("SELECT bkp_arquiv, bkp_codigo, bkp_dataou FROM backup");
  q.Open();
  EXPECT_TRUE(q.IsEmpty());
  EXPECT_EQ(q.Fields(0).AsString(), "");
  EXPECT_EQ(q.FieldByName("BKP_CODIGO").AsInteger(), 0);
  EXPECT_EQ(q.Fields(2).AsDateTime(), regional::DataHoraZero());
  EXPECT_THROW(q.FieldByName("nao_existe"), EErro);
}

TEST_F(TDadosTeste, TextoWin1252ENoneChegamComoCaracteres) {
  FBanco.Executar("INSERT INTO hotel (hot_cnpj, hot_razsoc) VALUES ('1', 'Ação Hotéis')");
  FBanco.Executar("CREATE TABLE bruto (v VARCHAR(20) CHARACTER SET NONE)");
  FBanco.Executar("INSERT INTO bruto (v) VALUES (x'41E7E36F')"); // "Ação" in Windows-1252
  TFDQuery q(dmDados->FDConnection);
  q.Add("SELECT hot_razsoc FROM hotel");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsString(), QString::fromUtf8("Ação Hotéis"));
  // The query object is used again, so the first SELECT is cleared before the next text is added.
  q.Clear();
  q.Add("SELECT v FROM bruto");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsString(), QString::fromUtf8("Ação"));
}

// ------------------------------------------------------------- run flag, clock

TEST_F(TDadosTeste, RelogioDoServidor) {
  // The server runs on this machine, so both clocks should agree; the five seconds allow for the
  // time the query takes.
  const QDateTime vBanco = TdmDados::PegarDataHoraBanco();
  EXPECT_LT(qAbs(vBanco.secsTo(regional::Agora())), 5);
}

TEST_F(TDadosTeste, BackupEmExecucaoSoComUm) {
  EXPECT_FALSE(TdmDados::BackupEmExecucao()); // empty table
  struct {
    const char *Valor;
    bool Esperado;
  } vCasos[] = {{"1", true}, {"0", false}, {"NULL", false}, {"2", false}};
  // The loop only updates, and an UPDATE on an empty table would change nothing, so one row is
  // needed first.
  FBanco.Executar("INSERT INTO versao (ver_codigo, ver_embkp) VALUES (1, 0)");
  for (auto c : vCasos) {
    FBanco.Executar(QString("UPDATE versao SET ver_embkp = %1").arg(c.Valor));
    EXPECT_EQ(TdmDados::BackupEmExecucao(), c.Esperado) << c.Valor;
  }
}

TEST_F(TDadosTeste, AlterarStatusEscreveTodasAsLinhas) {
  // One row holds 0 and the other NULL, which shows that the flag is written to each row whatever
  // it held before.
  FBanco.Executar("INSERT INTO versao (ver_codigo, ver_embkp) VALUES (1, 0)");
  FBanco.Executar("INSERT INTO versao (ver_codigo, ver_embkp) VALUES (2, NULL)");
  TdmDados::AlterarStatusTabelaVersao(true);
  EXPECT_EQ(FBanco.Inteiro("SELECT COUNT(*) FROM versao WHERE ver_embkp = 1"), 2);
  EXPECT_TRUE(TdmDados::BackupEmExecucao());
  TdmDados::AlterarStatusTabelaVersao(false);
  // Clearing a flag that is already clear must do no harm, so the call is repeated.
  TdmDados::AlterarStatusTabelaVersao(false);
  EXPECT_EQ(FBanco.Inteiro("SELECT COUNT(*) FROM versao WHERE ver_embkp = 0"), 2);
}

// ------------------------------------------------------------- history rows

TEST_F(TDadosTeste, ProximoCodigo) {
  // Despite its name the method returns the next free code: 1 for an empty table, otherwise the
  // highest plus one. After 1, 2 and 7 it gives 8; the gap at 3 isn't filled.
  EXPECT_EQ(TdmDados::PegarUltimoCodigoBackup(), "1");
  for (int c : {1, 2, 7})
    FBanco.Executar(QString("INSERT INTO backup (bkp_codigo) VALUES (%1)").arg(c));
  EXPECT_EQ(TdmDados::PegarUltimoCodigoBackup(), "8");
}

// The row's text and the outcome, both ways; rows of other programs hold
// other texts, which only a "FALHA" makes a failure.
TEST(TResultadoCopiaTeste, TextoDaLinhaNosDoisSentidos) {
  for (auto r : {TResultadoCopia::rcNenhum, TResultadoCopia::rcOk, TResultadoCopia::rcFalha})
    EXPECT_EQ(ResultadoDoTexto(TextoDoResultado(r)), r);
  EXPECT_EQ(TextoDoResultado(TResultadoCopia::rcOk), "OK");
  EXPECT_EQ(TextoDoResultado(TResultadoCopia::rcFalha), "FALHA");
  EXPECT_EQ(TextoDoResultado(TResultadoCopia::rcNenhum), "");
  // Trailing blanks are ignored but leading ones are not, and case matters: "FALHA " is a failure,
  // while " FALHA" and "falha" are other texts and count as good. Blanks alone mean no outcome.
  const struct {
    const char *Texto;
    TResultadoCopia Esperado;
  } cCasos[] = {{"FALHA ", TResultadoCopia::rcFalha},
                {"   ", TResultadoCopia::rcNenhum},
                {" FALHA", TResultadoCopia::rcOk},
                {"falha", TResultadoCopia::rcOk},
                {"VERIFICADO", TResultadoCopia::rcOk}};
  for (const auto &c : cCasos)
    EXPECT_EQ(ResultadoDoTexto(c.Texto), c.Esperado) << c.Texto;
}

TEST_F(TDadosTeste, GravarSemMotivoOitoColunas) {
  // The 700 ms are there to show that the time is cut and not rounded: 14:05:09.700 is written as
  // '14:05:09'.
  const QDateTime vInicio = regional::DataHora(QDate(2025, 7, 25), QTime(14, 5, 9, 700));
  const QDateTime vFim = regional::DataHora(QDate(2025, 7, 25), QTime(14, 6, 0));
  TdmDados::GravarBackupNoBanco(vInicio, vFim, "/c/orvo_sexta-feira.zip", "OK", "");
  // The statement is compared character by character, so the column order, the month-first dates
  // and the line breaks are all part of what is kept. The code is 1 because the table is empty.
  const QString vEsperado =
      "INSERT INTO backup (\n  bkp_codigo\n, bkp_datain\n, bkp_horain\n"
      ", bkp_dataou\n, bkp_horaou\n, bkp_arquiv\n, bkp_status\n"
      ", bkp_maquina\n) VALUES (\n1\n, '07/25/2025'\n, '14:05:09'\n"
      ", '07/25/2025'\n, '14:06:00'\n, '/c/orvo_sexta-feira.zip'\n, 'OK'\n, " +
      QuotedStr(plataforma::NomeComputador()) + "\n)";
  EXPECT_EQ(dmDados->FDConnection.UltimaInstrucao(), vEsperado);
  auto r = FBanco.Consultar("SELECT bkp_codigo, bkp_datain + bkp_horain, bkp_status, "
                            "bkp_maquina, bkp_motivo FROM backup");
  ASSERT_TRUE(r.TemLinha);
  EXPECT_EQ(r.Campos[0].Inteiro, 1);
  EXPECT_EQ(r.Campos[1].DataHora, regional::DataHora(QDate(2025, 7, 25), QTime(14, 5, 9)));
  EXPECT_EQ(r.Campos[2].Texto, "OK");
  EXPECT_EQ(r.Campos[3].Texto, plataforma::NomeComputador());
  // An empty reason leaves the column out of the INSERT, so it stays NULL.
  EXPECT_TRUE(r.Campos[4].Nulo);
}

TEST_F(TDadosTeste, GravarComMotivoApostrofosEMeiaNoite) {
  // An existing code 4 makes the new row 5, which the SELECT below relies on.
  FBanco.Executar("INSERT INTO backup (bkp_codigo) VALUES (4)");
  // The prefix has 5 characters, so 100 stored ones are "It's " and 95 times x. The cut applies to
  // the text itself; an apostrophe doubled for the SQL literal doesn't use up any of the 100.
  const QString vMotivo = "It's " + QString(245, u'x'); // 250 characters
  const QDateTime vInicio = regional::DataHora(QDate(2025, 12, 31), QTime(23, 59, 58));
  // The run ends five seconds later but in another year, so start and end need dates of their own.
  const QDateTime vFim = regional::DataHora(QDate(2026, 1, 1), QTime(0, 0, 3));
  TdmDados::GravarBackupNoBanco(vInicio, vFim, "/d/o'brien/orvo.zip", "FAL'HA", vMotivo);
  EXPECT_TRUE(dmDados->FDConnection.UltimaInstrucao().contains("\n, bkp_motivo\n"));
  auto r = FBanco.Consultar("SELECT bkp_arquiv, bkp_status, bkp_motivo, bkp_datain, "
                            "bkp_dataou, bkp_horaou FROM backup WHERE bkp_codigo = 5");
  ASSERT_TRUE(r.TemLinha);
  EXPECT_EQ(r.Campos[0].Texto, "/d/o'brien/orvo.zip");
  EXPECT_EQ(r.Campos[1].Texto, "FAL'HA");
  EXPECT_EQ(r.Campos[2].Texto, vMotivo.left(100));
  EXPECT_EQ(r.Campos[3].DataHora.date(), QDate(2025, 12, 31));
  EXPECT_EQ(r.Campos[4].DataHora.date(), QDate(2026, 1, 1));
  EXPECT_EQ(r.Campos[5].DataHora.time(), QTime(0, 0, 3));
}

TEST_F(TDadosTeste, MotivoDeBrancosEhGravado) {
  // Only a truly empty reason is left out; blanks are a value and are stored untrimmed.
  TdmDados::GravarBackupNoBanco(regional::Agora(), regional::Agora(), "", "", "   ");
  EXPECT_EQ(FBanco.Texto("SELECT bkp_motivo FROM backup"), "   ");
}

TEST_F(TDadosTeste, ErroDoBancoNaoGravaNada) {
  // Without this column the INSERT fails on the server. The error must reach the caller and leave
  // no row behind.
  FBanco.Executar("ALTER TABLE backup DROP bkp_maquina");
  EXPECT_THROW(TdmDados::GravarBackupNoBanco(regional::Agora(), regional::Agora(), "", "OK", ""),
               EErro);
  EXPECT_EQ(FBanco.Inteiro("SELECT COUNT(*) FROM backup"), 0);
  FBanco.Executar("DROP TABLE versao");
  try {
    TdmDados::BackupEmExecucao();
    // Reached only if the query didn't throw; FAIL leaves the test by returning, so the handler
    // below doesn't catch it.
    FAIL();
  } catch (const EErro &e) {
    EXPECT_TRUE(e.Mensagem().contains("VERSAO", Qt::CaseInsensitive)) << e.what();
  }
}

// ------------------------------------------------------------- configuration

TEST_F(TDadosTeste, CaminhosECnpj) {
  // Empty tables give empty texts, not errors.
  EXPECT_EQ(TdmDados::CaminhoBackup1(), "");
  EXPECT_EQ(TdmDados::CaminhoBackup2(), "");
  EXPECT_EQ(TdmDados::GetCNPJ(), "");
  FBanco.Executar(
      "INSERT INTO cfg (cfg_cambkp, cfg_cambre) VALUES ('./backup/', '\\\\srv\\orvo\\')");
  FBanco.Executar("INSERT INTO hotel (hot_cnpj) VALUES ('12.345.678/0001-90')");
  FBanco.Executar("INSERT INTO configuracaovalor VALUES ('backup_destino2', '/x/')");
  EXPECT_EQ(TdmDados::CaminhoBackup2(), ""); // the name is compared exactly
  FBanco.Executar("INSERT INTO configuracaovalor VALUES ('BACKUP_DESTINO2', '/mnt/copia/')");
  // Paths come back as stored: the relative one isn't resolved, and the network path keeps its
  // backslashes.
  EXPECT_EQ(TdmDados::CaminhoBackup1(), "./backup/");
  EXPECT_EQ(TdmDados::CaminhoBackup2(), "/mnt/copia/");
  EXPECT_EQ(TdmDados::GetCaminhoBancoDadosRede(), "\\\\srv\\orvo\\");
  EXPECT_EQ(TdmDados::GetCNPJ(), "12.345.678/0001-90");
}

TEST_F(TDadosTeste, DadosDoUltimoBackupPeloMaiorCodigo) {
  FBanco.Executar("INSERT INTO hotel VALUES ('123', 'Pousada \"Sol\" Ação')");
  // Code 4 has the later date and code 5 the higher number, so the values of PC5 below prove that
  // the code decides and not the date.
  FBanco.Executar("INSERT INTO backup (bkp_codigo, bkp_dataou, bkp_horaou, bkp_maquina, "
                  "bkp_status) VALUES (4, '2026-03-02', '10:00:00', 'PC4', 'OK')");
  FBanco.Executar("INSERT INTO backup (bkp_codigo, bkp_dataou, bkp_horaou, bkp_maquina, "
                  "bkp_status) VALUES (5, '2026-03-01', '09:08:07', 'PC5', 'OK')");
  TDadosBackup r = TdmDados::GetDadosHotelBackup();
  EXPECT_EQ(r.CNPJ, "123");
  EXPECT_EQ(r.Fantasia, QString::fromUtf8("Pousada \"Sol\" Ação"));
  EXPECT_EQ(r.Data, "2026/03/01 09:08:07");
  EXPECT_EQ(r.Computador, "PC5");
  EXPECT_EQ(r.Status, "O");
  // Only an exact "OK" is reported as O. Other texts, lower case, an empty value and NULL all
  // become F, so an unknown state never passes for a good copy.
  for (const char *vStatus : {"'FALHA'", "''", "NULL", "'ok'"}) {
    FBanco.Executar(QString("UPDATE backup SET bkp_status = %1 WHERE bkp_codigo = 5").arg(vStatus));
    EXPECT_EQ(TdmDados::GetDadosHotelBackup().Status, "F") << vStatus;
  }
}

// One conversion: the text given and either the text expected or, with nullptr, a refusal.
struct TCasoData {
  const char *Entrada;
  const char *Saida; // nullptr: conversion error
};

TEST(ConvertDateTime, FormaAmericanaParaSeparadoresRegionais) {
  // The Brazilian locale writes day first, which must not affect how the input is read: it stays
  // month first.
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
  // 12 AM becomes hour 0 and 12:30 PM stays 12:30, while 17:45 without a marker is read as 24-hour
  // time. Refused are a month 31, a 30 February, hour 13 together with PM and the year-first form.
  // Blank input isn't an error and gives empty text.
  const TCasoData vCasos[] = {
      {"12/31/2025", "2025/12/31 00:00:00"},
      {"1/5/2026 3:07:00 PM", "2026/01/05 15:07:00"},
      {"12/31/2025 11:59:59 PM", "2025/12/31 23:59:59"},
      {"12/31/2025 12:00:00 AM", "2025/12/31 00:00:00"},
      {"12/31/2025 12:30 PM", "2025/12/31 12:30:00"},
      {"2/28/2026 17:45", "2026/02/28 17:45:00"},
      {"", ""},
      {"   ", ""},
      {"31/12/2025", nullptr},
      {"2/30/2026", nullptr},
      {"12/31/2025 13:00 PM", nullptr},
      {"2025-12-31", nullptr},
  };
  for (const auto &c : vCasos) {
    if (c.Saida) {
      EXPECT_EQ(TdmDados::ConvertDateTime(c.Entrada), c.Saida) << c.Entrada;
    } else {
      try {
        TdmDados::ConvertDateTime(c.Entrada);
        ADD_FAILURE() << c.Entrada;
      } catch (const EErro &e) {
        // The message quotes the input exactly as given.
        EXPECT_EQ(e.Mensagem(), QString("'%1' is not a valid date and time").arg(c.Entrada));
      }
    }
  }
}

TEST_F(TDadosTeste, Certificados) {
  TDadosCertificado r = TdmDados::GetDadosCertificado();
  EXPECT_EQ(r.ValidadeNFeNFCe, "");
  EXPECT_EQ(r.ValidadeNFSe, "");
  // Line breaks, blanks and tabs around the stored date must be trimmed before it is converted.
  FBanco.Executar("INSERT INTO configuracaovalor VALUES ('NFE_CERTIFICADO_VALIDADE', "
                  "ascii_char(13) || ascii_char(10) || ' 12/31/2025' || ascii_char(9))");
  FBanco.Executar("INSERT INTO configuracaovalor VALUES ('NFSE_CERTIFICADO_VALIDADE', "
                  "'1/5/2026 3:07:00 PM')");
  r = TdmDados::GetDadosCertificado();
  EXPECT_EQ(r.ValidadeNFeNFCe, "2025/12/31 00:00:00");
  EXPECT_EQ(r.ValidadeNFSe, "2026/01/05 15:07:00");
  // A value made only of a line break is empty once trimmed, so it reads as no date instead of
  // raising an error.
  FBanco.Executar("UPDATE configuracaovalor SET con_valor = ascii_char(13) || ascii_char(10) "
                  "WHERE con_nome = 'NFSE_CERTIFICADO_VALIDADE'");
  EXPECT_EQ(TdmDados::GetDadosCertificado().ValidadeNFSe, "");
  // The first value unreadable: the error comes before the second is read.
  FBanco.Executar("UPDATE configuracaovalor SET con_valor = '31/12/2025' "
                  "WHERE con_nome = 'NFE_CERTIFICADO_VALIDADE'");
  FBanco.Executar("UPDATE configuracaovalor SET con_valor = 'lixo' "
                  "WHERE con_nome = 'NFSE_CERTIFICADO_VALIDADE'");
  // Both values are now invalid, so the text of the error shows which one was converted first.
  try {
    TdmDados::GetDadosCertificado();
    FAIL();
  } catch (const EErro &e) {
    EXPECT_EQ(e.Mensagem(), "'31/12/2025' is not a valid date and time");
  }
}

} // namespace
