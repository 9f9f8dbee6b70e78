// The database's health through orvobackup-cli against the real server: a
// copy with a data page or an index page overwritten on purpose (found
// through the system tables, the database closed) is reported by --validar
// (exit 2), turns --status CRITICAL and sends the e-mail; a table whose
// lock cannot be taken in time is "could not validate", never clean; a
// long-open transaction raises the gap warning; writers are not held longer
// than the lock's time-out; the run records its health and the metrics.
#include "uBancoDanificado.h"
#include "uBancoTeste.h"
#include "uCenarioBackup.h"
#include "uEncaminhador.h"
#include "uFerramentasTeste.h"
#include "uServicoFirebird.h"
#include "uServidorTeste.h"
#include "uServidoresAviso.h"
#include "uValidacao.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#ifndef ORVO_CLI
#error "ORVO_CLI must name the orvobackup-cli executable"
#endif

namespace {

using teste::TSaidaProcesso;

// "S3nha!" in digit form with OFFSET_CIFRA=4321.
const QString cSenhaCifrada = "2557532532292572560232532";

using TDano = teste::TBancoDanificado::TPagina;

class TSaudeCliTeste : public ::testing::Test {
protected:
  void SetUp() override {
    FPrograma = C.Banco.PastaExecutavel() + "orvobackup-cli";
    ASSERT_TRUE(QFile::copy(ORVO_CLI, FPrograma));
    C.DefinirDestinos(C.Destino1(), QString());
  }
  void Configurar(const QString &pSaude, const QString &pEmail = {}) {
    C.Banco.EscreverConfigInstalacao(C.Banco.ConfigInstalacaoPadrao() +
                                     "[PORTAL]\r\nOFFSET_CIFRA=4321\r\n[SAUDE]\r\n" + pSaude +
                                     "[EMAIL]\r\n" + pEmail);
  }
  static QString Email(const teste::TServidorSmtp &pServidor) {
    return QString("SERVIDOR=smtp://localhost:%1\r\nUSUARIO=orvo\r\nSENHA=%2\r\n"
                   "DE=ORVOBackup <backup@hotel.exemplo>\r\nPARA=ti@exemplo.com.br\r\n"
                   "CA_CERTIFICADOS=%3\r\n")
        .arg(pServidor.Porta())
        .arg(cSenhaCifrada, teste::Certificados().CA);
  }
  TSaidaProcesso Cli(const QStringList &pArgumentos) {
    return teste::Executar(FPrograma, pArgumentos);
  }
  QJsonObject StatusJson(int &pCodigo) {
    const TSaidaProcesso r = Cli({"--status", "--json"});
    pCodigo = r.Codigo;
    return QJsonDocument::fromJson(r.Saida.toUtf8()).object();
  }
  QString Estado() const {
    return QString::fromUtf8(teste::LerArquivo(C.Banco.PastaExecutavel() + "orvobackup.saude"));
  }
  void UsarBanco(const QString &pPasta) {
    C.Banco.EscreverOrvoIni("[BD]\r\nCAMBD=" + pPasta + "\r\nNOMSER=127.0.0.1\r\n");
  }

  teste::TCenarioBackup C;
  QString FPrograma;
};

TEST_F(TSaudeCliTeste, PaginaDanificadaTornaStatusCriticoEEnviaEmail) {
  for (const TDano vDano : {TDano::tpDados, TDano::tpIndice}) {
    SCOPED_TRACE(vDano == TDano::tpDados ? "data page" : "index page");
    teste::TServidorSmtp vSmtp(true, "orvo", "S3nha!");
    Configurar({}, Email(vSmtp));
    // A good copy, so that nothing but the database's health can make the
    // status other than OK.
    TSaidaProcesso r = Cli({});
    ASSERT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
    // Due (none yet): after the run, on standard error; the run's output
    // keeps its last line.
    EXPECT_TRUE(r.Erro.contains("Validação do banco de dados concluída sem erros"))
        << r.Erro.toStdString();
    EXPECT_TRUE(r.Saida.trimmed().section(u'\n', -1).startsWith("Arquivo: "));
    r = Cli({"--status"});
    EXPECT_EQ(r.Codigo, 0) << r.Saida.toStdString();
    const teste::TBancoDanificado vBanco(C.Banco.Raiz() + "dano/", 3000);
    const QString vPasta = vBanco.Pasta();
    UsarBanco(vPasta);
    // Sound first: the same command says so, and sends nothing.
    r = Cli({"--validar"});
    ASSERT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
    EXPECT_TRUE(Estado().contains("validacao=limpa")) << Estado().toStdString();
    EXPECT_TRUE(vSmtp.Mensagens().isEmpty());

    vBanco.Danificar(vDano);
    r = Cli({"--validar"});
    EXPECT_EQ(r.Codigo, 2) << r.Saida.toStdString() << r.Erro.toStdString();
    EXPECT_TRUE(r.Erro.contains("O banco de dados tem erros")) << r.Erro.toStdString();
    const QString vPalavra = vDano == TDano::tpDados ? "Data page" : "Index";
    EXPECT_TRUE(r.Erro.contains(vPalavra)) << r.Erro.toStdString();
    EXPECT_TRUE(Estado().contains("validacao=erros")) << Estado().toStdString();
    // Nothing was mended: the same damage is there for the next look.
    EXPECT_EQ(Cli({"--validar"}).Codigo, 2);

    ASSERT_TRUE(teste::EsperarAte([&] { return vSmtp.Mensagens().size() >= 2; }, 20000));
    const QJsonObject m = vSmtp.Mensagens()[0];
    EXPECT_TRUE(m["assunto"].toString().startsWith("O banco de dados tem erros"))
        << m["assunto"].toString().toStdString();
    const QString vCorpo = m["corpo"].toString();
    EXPECT_TRUE(vCorpo.contains(vPalavra)) << vCorpo.toStdString();
    EXPECT_TRUE(vCorpo.contains(vPasta + "orvo.fdb")) << vCorpo.toStdString();

    // --status reads the suite's database; the health is the state file's.
    C.Banco.EscreverOrvoIni(C.Banco.OrvoIniPadrao());
    r = Cli({"--status"});
    EXPECT_EQ(r.Codigo, 2) << r.Saida.toStdString();
    const QString vPrimeira = r.Saida.section(u'\n', 0, 0);
    EXPECT_TRUE(vPrimeira.startsWith("ORVOBACKUP CRITICAL - ")) << vPrimeira.toStdString();
    EXPECT_TRUE(vPrimeira.contains("; o banco de dados tem erros: Error: " + vPalavra))
        << vPrimeira.toStdString();
    EXPECT_TRUE(r.Saida.contains("Validação do banco de dados: O banco de dados tem erros"))
        << r.Saida.toStdString();
    int vCodigo = -1;
    const QJsonObject j = StatusJson(vCodigo);
    EXPECT_EQ(vCodigo, 2);
    EXPECT_EQ(j["saude"]["validacao"]["desfecho"].toString(), "erros");
    // The damage is the only thing wrong.
    ASSERT_EQ(j["motivos"].toArray().size(), 1) << r.Saida.toStdString();
    EXPECT_TRUE(j["motivos"][0].toString().startsWith("o banco de dados tem erros: "));
    EXPECT_TRUE(j["saude"]["validacao"]["linhas"].toArray().at(0).toString().contains(vPalavra));

    // The next test case starts from a fresh state.
    QFile::remove(C.Banco.PastaExecutavel() + "orvobackup.saude");
    QDir(vPasta).removeRecursively();
  }
}

TEST_F(TSaudeCliTeste, TravaNaoObtidaATempoNuncaEhLimpa) {
  Configurar("ESPERA_TRAVA_SEGUNDOS=1\r\n");
  C.Banco.Executar("CREATE TABLE SAUDE_TRAVA (ID INTEGER)");
  auto vOutro = C.Banco.NovaConexao();
  {
    // Another program's write, not committed: its table's lock is held.
    fb::TTransacaoFB t(*vOutro, false);
    t.Executar("INSERT INTO SAUDE_TRAVA VALUES (1)");
    QElapsedTimer vTempo;
    vTempo.start();
    const TSaidaProcesso r = Cli({"--validar"});
    EXPECT_EQ(r.Codigo, 1) << r.Saida.toStdString() << r.Erro.toStdString();
    EXPECT_TRUE(r.Erro.contains("Não foi possível validar o banco de dados"))
        << r.Erro.toStdString();
    EXPECT_TRUE(Estado().contains("validacao=nao_validou")) << Estado().toStdString();
    EXPECT_FALSE(Estado().contains("concluida_quando")) << Estado().toStdString();
    EXPECT_LT(vTempo.elapsed(), 30000);
  }
  // The lock let go, the same command validates the whole database.
  const TSaidaProcesso r = Cli({"--validar"});
  EXPECT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
  EXPECT_TRUE(Estado().contains("validacao=limpa")) << Estado().toStdString();
  EXPECT_TRUE(Estado().contains("concluida_quando")) << Estado().toStdString();
}

TEST_F(TSaudeCliTeste, TransacaoLongaAbertaLevantaAvisoDeLacuna) {
  Configurar("LIMITE_LACUNA=200\r\n");
  // A run: a good copy, the database validated (due: none yet) and its
  // transaction numbers recorded.
  TSaidaProcesso r = Cli({});
  ASSERT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
  EXPECT_TRUE(r.Erro.contains("Validação do banco de dados concluída sem erros"))
      << r.Erro.toStdString();
  EXPECT_TRUE(Estado().contains("validacao=limpa")) << Estado().toStdString();
  EXPECT_TRUE(Estado().contains("next_transaction=")) << Estado().toStdString();
  r = Cli({"--status"});
  EXPECT_EQ(r.Codigo, 0) << r.Saida.toStdString();

  auto vOutro = C.Banco.NovaConexao();
  fb::TTransacaoFB t(*vOutro, false);
  t.Executar("SELECT COUNT(*) FROM backup");
  t.Executar("UPDATE backup SET bkp_maquina = bkp_maquina WHERE 1 = 0");
  for (int i = 0; i < 300; ++i)
    C.Banco.Executar("SELECT 1 FROM RDB$DATABASE");
  // The second run reads the numbers again, the validation not yet due.
  r = Cli({});
  ASSERT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
  EXPECT_FALSE(r.Erro.contains("Validação do banco de dados")) << r.Erro.toStdString();
  r = Cli({"--status"});
  EXPECT_EQ(r.Codigo, 1) << r.Saida.toStdString();
  EXPECT_TRUE(r.Saida.section(u'\n', 0, 0).contains("lacuna de ")) << r.Saida.toStdString();
  int vCodigo = -1;
  const QJsonObject j = StatusJson(vCodigo);
  EXPECT_EQ(vCodigo, 1);
  const QJsonObject x = j["saude"]["transacoes"].toObject();
  EXPECT_GT(x["lacuna"].toDouble(), 200);
  EXPECT_EQ(x["lacuna"].toDouble(),
            x["next_transaction"].toDouble() - x["oldest_interesting"].toDouble());
  EXPECT_GT(x["pages_used"].toDouble(), 0);
  t.Rollback();
}

TEST_F(TSaudeCliTeste, EscritasDuranteAValidacaoNaoEsperamMaisQueATrava) {
  Configurar("ESPERA_TRAVA_SEGUNDOS=2\r\n");
  C.Banco.Executar("CREATE TABLE SAUDE_ESCRITA (ID INTEGER NOT NULL PRIMARY KEY, "
                   "NOME VARCHAR(200))");
  C.Banco.Executar("EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN WHILE (i < 100000) DO BEGIN "
                   "INSERT INTO SAUDE_ESCRITA VALUES (:i, 'linha numero ' || :i); i = i + 1; "
                   "END END");
  std::atomic<bool> vParar{false};
  std::atomic<qint64> vPiorMs{0};
  std::atomic<int> vEscritas{0};
  std::thread vEscritor([&] {
    auto c = C.Banco.NovaConexao();
    int i = 1000000;
    while (!vParar) {
      QElapsedTimer vTempo;
      vTempo.start();
      c->Executar(QString("INSERT INTO SAUDE_ESCRITA VALUES (%1, 'nova')").arg(i++));
      vPiorMs = std::max<qint64>(vPiorMs, vTempo.elapsed());
      ++vEscritas;
    }
  });
  const TSaidaProcesso r = Cli({"--validar"});
  vParar = true;
  vEscritor.join();
  EXPECT_NE(r.Codigo, 2) << r.Saida.toStdString() << r.Erro.toStdString();
  EXPECT_GT(vEscritas, 0);
  EXPECT_LT(vPiorMs, 2000 + 1500) << "worst write " << vPiorMs;
}

// The metrics file after a run whose validation was due: the run's series
// and the health's, read by the real exporter and accepted by promtool; a
// --validar that finds damage replaces the health series only.
TEST_F(TSaudeCliTeste, MetricasLevamAValidacaoEAsTransacoes) {
  const QString vMetricas = C.Banco.Raiz() + "metricas/";
  QDir().mkpath(vMetricas);
  C.Banco.EscreverConfigInstalacao(C.Banco.ConfigInstalacaoPadrao() +
                                   "[MONITORAMENTO]\r\nPASTA_PROMETHEUS=" + vMetricas + "\r\n");
  TSaidaProcesso r = Cli({});
  ASSERT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
  const QByteArray vTexto = teste::LerArquivo(vMetricas + "orvobackup.prom");
  QString vPromtool;
  EXPECT_EQ(teste::Promtool(vTexto, vPromtool), 0) << vPromtool.toStdString();
  const teste::TNodeExporter vExporter(vMetricas);
  const QString vPagina = vExporter.Metricas();
  const QString vRotulo = "{cnpj=\"12345678000190\"}";
  EXPECT_EQ(teste::Amostra(vPagina, "orvobackup_last_run_success" + vRotulo), 1.0);
  EXPECT_EQ(teste::Amostra(vPagina, "orvobackup_db_validation_ok" + vRotulo), 1.0);
  EXPECT_GT(teste::Amostra(vPagina, "orvobackup_db_validation_timestamp_seconds" + vRotulo),
            double(QDateTime::currentSecsSinceEpoch() - 600));
  const double vProxima = teste::Amostra(vPagina, "orvobackup_db_next_transaction" + vRotulo);
  const double vOit =
      teste::Amostra(vPagina, "orvobackup_db_oldest_interesting_transaction" + vRotulo);
  EXPECT_GT(vProxima, 0);
  EXPECT_EQ(teste::Amostra(vPagina, "orvobackup_db_transaction_gap" + vRotulo), vProxima - vOit);
  EXPECT_GT(teste::Amostra(vPagina, "orvobackup_db_pages_used" + vRotulo), 0);

  const teste::TBancoDanificado vBanco(C.Banco.Raiz() + "dano/", 3000);
  vBanco.Danificar(TDano::tpIndice);
  UsarBanco(vBanco.Pasta());
  r = Cli({"--validar"});
  EXPECT_EQ(r.Codigo, 2) << r.Erro.toStdString();
  const QByteArray vDepois = teste::LerArquivo(vMetricas + "orvobackup.prom");
  EXPECT_EQ(teste::Promtool(vDepois, vPromtool), 0) << vPromtool.toStdString();
  EXPECT_EQ(teste::Amostra(QString::fromUtf8(vDepois), "orvobackup_db_validation_ok" + vRotulo),
            0.0);
  EXPECT_EQ(teste::Amostra(QString::fromUtf8(vDepois), "orvobackup_last_run_success" + vRotulo),
            1.0);
  EXPECT_EQ(QString::fromUtf8(vDepois).count("# TYPE orvobackup_db_validation_ok "), 1);
}

// A verified run whose restored copy cannot pass its full validation (here:
// another program attached to it as soon as the restore's last line said
// it was done, the run's link to the server slowed so that this comes
// before the validation) ends "FALHA" with the validation's reason, and
// last week's archive stays.
TEST_F(TSaudeCliTeste, CopiaRestauradaQueNaoPassaNaValidacaoFalhaEGuardaAAnterior) {
  const QByteArray vAnterior = "o arquivo da semana passada";
  QDir().mkpath(C.Destino1());
  teste::EscreverArquivo(C.Arquivo1(), vAnterior);
  teste::TEncaminhador vLento(3050, 4096);
  C.Banco.EscreverOrvoIni("[BD]\r\nCAMBD=" + C.Banco.PastaBanco() +
                          "\r\nNOMSER=" + vLento.Servidor() + "\r\n");
  const QString vRascunho = C.Banco.PastaBanco() + "orvo_restaurado.fdb";
  QProcess p;
  p.setProcessEnvironment(teste::AmbientePadrao());
  p.start(FPrograma, {"--verificar"});
  QByteArray vSaida;
  const QByteArray vFimRestauracao = "gbak:finishing, closing, and going home";
  while (!vSaida.contains(vFimRestauracao) && p.waitForReadyRead(60000))
    vSaida += p.readAllStandardOutput();
  ASSERT_TRUE(vSaida.contains(vFimRestauracao)) << vSaida.toStdString();
  {
    fb::TConexaoFB vIntruso;
    vIntruso.Conectar("127.0.0.1:" + vRascunho, teste::Usuario(), teste::Senha());
    // Held until the run has deleted its scratch database.
    ASSERT_TRUE(teste::EsperarAte([&] { return !QFileInfo::exists(vRascunho); }, 60000));
  }
  ASSERT_TRUE(p.waitForFinished(60000));
  vSaida += p.readAllStandardOutput();
  const QString vLog = QString::fromUtf8(vSaida);
  EXPECT_EQ(p.exitCode(), 1) << vLog.toStdString();
  EXPECT_TRUE(vLog.contains("Não foi possível validar o banco de dados restaurado:"))
      << vLog.toStdString();
  EXPECT_TRUE(vLog.contains("secondary server attachments cannot validate")) << vLog.toStdString();
  EXPECT_EQ(C.Coluna("bkp_status"), "FALHA");
  EXPECT_TRUE(
      C.Coluna("bkp_motivo").startsWith("Não foi possível validar o banco de dados restaurado"))
      << C.Coluna("bkp_motivo").toStdString();
  EXPECT_EQ(teste::LerArquivo(C.Arquivo1()), vAnterior);
  QString vNaoVerificado = C.Arquivo1();
  vNaoVerificado.replace(".zip", "_nao_verificado.zip");
  EXPECT_TRUE(teste::ZipIntegro(vNaoVerificado));
  EXPECT_FALSE(QFileInfo::exists(vRascunho));
}

// The full validation a verified run makes of its scratch copy (the repair
// service's, on a database nobody uses), on the same damage: errors, with
// the server's summary; a database someone else holds cannot be validated
// so, which is never clean either.
TEST_F(TSaudeCliTeste, ValidacaoCompletaDaCopia) {
  for (const TDano vDano : {TDano::tpDados, TDano::tpIndice}) {
    SCOPED_TRACE(vDano == TDano::tpDados ? "data page" : "index page");
    const teste::TBancoDanificado vDanificado(C.Banco.Raiz() + "dano/", 3000);
    const QString vPasta = vDanificado.Pasta();
    TServicoFirebird vServico;
    vServico.Usuario = teste::Usuario();
    vServico.Senha = teste::Senha();
    vServico.Host = "127.0.0.1";
    const QString vBanco = vPasta + "orvo.fdb";
    TValidacaoBanco v = validacao::ValidarCopia(vServico, vBanco);
    EXPECT_EQ(v.Desfecho, TDesfechoValidacao::dvLimpa) << v.Linhas.join('\n').toStdString();
    {
      auto vOutro = std::make_unique<fb::TConexaoFB>();
      vOutro->Conectar("127.0.0.1:" + vBanco, teste::Usuario(), teste::Senha());
      v = validacao::ValidarCopia(vServico, vBanco);
      EXPECT_EQ(v.Desfecho, TDesfechoValidacao::dvNaoValidou) << v.Linhas.join('\n').toStdString();
    }
    vDanificado.Danificar(vDano);
    v = validacao::ValidarCopia(vServico, vBanco);
    EXPECT_EQ(v.Desfecho, TDesfechoValidacao::dvErros) << v.Linhas.join(u'\n').toStdString();
    const QString vTexto = v.Linhas.join('\n');
    EXPECT_TRUE(vTexto.contains("Summary of validation errors")) << vTexto.toStdString();
    EXPECT_TRUE(vTexto.contains(vDano == TDano::tpDados ? "data page errors" : "index page errors"))
        << vTexto.toStdString();
    QDir(vPasta).removeRecursively();
  }
}

} // namespace
