// The monitoring's notices through orvobackup-cli against the real Firebird
// server: the metrics file read by the node exporter, the pings recorded by
// a local HTTPS service, the e-mail received by aiosmtpd; after a good run,
// a failed one, one that cannot reach the database, a stopped and a killed
// one; and settings that cannot work, which never fail a run.
#include "uCenarioBackup.h"
#include "uFerramentasTeste.h"
#include "uServidorTeste.h"
#include "uServidoresAviso.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <cmath>
#include <csignal>
#include <ctime>
#include <gtest/gtest.h>
#include <memory>

#ifndef ORVO_CLI
#error "ORVO_CLI must name the orvobackup-cli executable"
#endif

namespace {

using teste::TSaidaProcesso;

// "S3nha!" in its digit form with offset 4321.
const QString cSenhaCifrada = "2557532532292572560232532";
// The front end runs away from UTC: its clock's wall-clock times must not be
// taken for UTC in the metrics file.
const char *const cFuso = "America/Sao_Paulo";

// Seconds since the epoch of a wall-clock text in cFuso, as the system's
// date tool reads it.
double Epoca(const QString &pParede) {
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert("TZ", cFuso);
  return teste::Executar("date", {"+%s", "-d", pParede.left(19)}, e).Saida.trimmed().toDouble();
}

teste::TRespostaTeste Servico(bool pParado = false) {
  teste::TRespostaTeste r;
  r.Tls = true;
  r.Corpo = "OK";
  r.Parado = pParado;
  return r;
}

// The request line of a recorded request, and its body.
QByteArray Linha(const QByteArray &pPedido) { return pPedido.left(pPedido.indexOf("\r\n")); }
QByteArray Corpo(const QByteArray &pPedido) { return pPedido.mid(pPedido.indexOf("\r\n\r\n") + 4); }

class TAvisosCliTeste : public ::testing::Test {
protected:
  void SetUp() override {
    FPrograma = C.Banco.PastaExecutavel() + "orvobackup-cli";
    ASSERT_TRUE(QFile::copy(ORVO_CLI, FPrograma));
    QDir().mkpath(Metricas());
  }
  QString Metricas() const { return C.Banco.Raiz() + "metricas/"; }
  QString Prom() const { return Metricas() + "orvobackup.prom"; }

  // pMonitoramento and pEmail: the lines of those sections.
  void Configurar(const QString &pMonitoramento, const QString &pEmail = {}) {
    C.Banco.EscreverConfigInstalacao(C.Banco.ConfigInstalacaoPadrao() +
                                     "[PORTAL]\r\nOFFSET_CIFRA=4321\r\n[MONITORAMENTO]\r\n" +
                                     pMonitoramento + "[EMAIL]\r\n" + pEmail);
  }
  QString Ping(const teste::TServidorTeste &pServico, const QString &pExtra = {}) const {
    return "URL_AVISO=" + pServico.Base() +
           "/hc/abc\r\nCA_CERTIFICADOS=" + teste::Certificados().CA + "\r\n" + pExtra;
  }
  static QString Email(const teste::TServidorSmtp &pServidor) {
    return QString("SERVIDOR=smtp://localhost:%1\r\nUSUARIO=orvo\r\nSENHA=%2\r\n"
                   "DE=ORVOBackup <backup@hotel.exemplo>\r\nPARA=ti@exemplo.com.br\r\n"
                   "CA_CERTIFICADOS=%3\r\n")
        .arg(pServidor.Porta())
        .arg(cSenhaCifrada, teste::Certificados().CA);
  }
  static QProcessEnvironment Ambiente() {
    QProcessEnvironment e = teste::AmbientePadrao();
    e.insert("TZ", cFuso);
    return e;
  }
  TSaidaProcesso Rodar() {
    const TSaidaProcesso s = teste::Executar(FPrograma, {}, Ambiente());
    // No password, plain or in digit form, on the terminal.
    for (const QString &t : {s.Saida, s.Erro})
      EXPECT_FALSE(t.contains("S3nha") || t.contains(cSenhaCifrada)) << t.toStdString();
    return s;
  }
  // Starts a run whose archive takes a while (a big backup file read
  // through the network folder) and returns once its log shows pTexto.
  std::unique_ptr<QProcess> IniciarAte(const QString &pTexto, QString &pSaida) {
    const QString vRede = C.Banco.Raiz() + "rede/";
    QDir().mkpath(vRede);
    teste::EscreverArquivo(vRede + "orvo.fbk", teste::BytesAleatorios(64 << 20));
    C.DefinirPastaRede(vRede);
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(Ambiente());
    p->start(FPrograma, {});
    QByteArray vSaida;
    while (!vSaida.contains(pTexto.toUtf8())) {
      if (!p->waitForReadyRead(60000)) {
        pSaida = QString::fromUtf8(vSaida);
        return nullptr;
      }
      vSaida += p->readAllStandardOutput();
    }
    pSaida = QString::fromUtf8(vSaida);
    return p;
  }
  // A sample of the series pNome with the test company's CNPJ.
  static double Serie(const QString &pPagina, const char *pNome) {
    return teste::Amostra(pPagina, QString(pNome) + "{cnpj=\"12345678000190\"}");
  }
  QString FimDaLinha() {
    return C.Banco.Texto("SELECT CAST(bkp_dataou + bkp_horaou AS VARCHAR(30)) FROM backup "
                         "ORDER BY bkp_codigo DESC ROWS 1");
  }

  teste::TCenarioBackup C;
  QString FPrograma;
};

TEST_F(TAvisosCliTeste, CopiaBoaFalhaESemBanco) {
  teste::TServidorTeste vServico(Servico());
  teste::TServidorSmtp vSmtp(true, "orvo", "S3nha!");
  teste::TNodeExporter vExportador(Metricas());
  Configurar("PASTA_PROMETHEUS=" + Metricas() + "\r\n" + Ping(vServico), Email(vSmtp));

  // A good run: success 1, the pings "/start" and the bare address, no e-mail.
  const TSaidaProcesso a = Rodar();
  ASSERT_EQ(a.Codigo, 0) << a.Saida.toStdString() << a.Erro.toStdString();
  // The archive as the run named it: by the weekday of its own time zone,
  // which between midnight UTC and midnight there is not this process's.
  const QString vArquivo = a.Saida.section("Arquivo: ", 1).section('\n', 0, 0).trimmed();
  ASSERT_TRUE(QFileInfo(vArquivo).isFile()) << a.Saida.toStdString();
  QString vPagina = vExportador.Metricas();
  EXPECT_EQ(teste::Amostra(vPagina, "node_textfile_scrape_error"), 0);
  EXPECT_EQ(Serie(vPagina, "orvobackup_last_run_success"), 1) << vPagina.toStdString();
  EXPECT_LT(std::abs(Serie(vPagina, "orvobackup_last_run_timestamp_seconds") -
                     double(std::time(nullptr))),
            600);
  const double vBoa = Epoca(FimDaLinha());
  EXPECT_EQ(Serie(vPagina, "orvobackup_last_success_timestamp_seconds"), vBoa);
  EXPECT_EQ(Serie(vPagina, "orvobackup_archive_size_bytes"), double(QFileInfo(vArquivo).size()));
  EXPECT_GE(Serie(vPagina, "orvobackup_last_run_duration_seconds"), 0);
  QString vPromtool;
  EXPECT_EQ(teste::Promtool(teste::LerArquivo(Prom()), vPromtool), 0) << vPromtool.toStdString();
  auto vPedidos = vServico.Pedidos();
  ASSERT_EQ(vPedidos.size(), 2);
  EXPECT_EQ(Linha(vPedidos[0]), "POST /hc/abc/start HTTP/1.1");
  EXPECT_EQ(Linha(vPedidos[1]), "POST /hc/abc HTTP/1.1");
  EXPECT_TRUE(vSmtp.Mensagens().isEmpty());
  EXPECT_TRUE(vSmtp.TentativasAuth().isEmpty());

  // A failed run: success 0, the last good copy and its size unchanged,
  // "/start" then "/fail" with the reason's first line, one e-mail.
  C.DefinirDestinos(C.Banco.Raiz() + "nao-existe/", "");
  const TSaidaProcesso b = Rodar();
  ASSERT_EQ(b.Codigo, 1) << b.Saida.toStdString();
  ASSERT_EQ(C.Coluna("bkp_status"), "FALHA");
  const QString vMotivo = C.Coluna("bkp_motivo");
  vPagina = vExportador.Metricas();
  EXPECT_EQ(teste::Amostra(vPagina, "node_textfile_scrape_error"), 0);
  EXPECT_EQ(Serie(vPagina, "orvobackup_last_run_success"), 0);
  EXPECT_EQ(Serie(vPagina, "orvobackup_last_success_timestamp_seconds"), vBoa);
  EXPECT_EQ(Serie(vPagina, "orvobackup_archive_size_bytes"), double(QFileInfo(vArquivo).size()));
  vPedidos = vServico.Pedidos();
  ASSERT_EQ(vPedidos.size(), 4);
  EXPECT_EQ(Linha(vPedidos[2]), "POST /hc/abc/start HTTP/1.1");
  EXPECT_EQ(Linha(vPedidos[3]), "POST /hc/abc/fail HTTP/1.1");
  // The row keeps the reason's first 100 characters; the ping, its first line.
  const QString vCorpoPing = QString::fromUtf8(Corpo(vPedidos[3]));
  EXPECT_TRUE(vCorpoPing.startsWith(vMotivo.section(u'\n', 0, 0))) << vCorpoPing.toStdString();
  EXPECT_FALSE(vCorpoPing.contains(u'\n'));
  auto vMensagens = vSmtp.Mensagens();
  ASSERT_EQ(vMensagens.size(), 1);
  EXPECT_EQ(vMensagens[0]["assunto"].toString(),
            u"FALHA na cópia de segurança - Hotel Teste - CNPJ 12345678000190"_qs);
  const QString vCorpo = vMensagens[0]["corpo"].toString().replace("\r\n", "\n");
  EXPECT_TRUE(vCorpo.contains("Motivo:\n" + vMotivo)) << vCorpo.toStdString();
  EXPECT_TRUE(vCorpo.contains("Computador: " + C.Coluna("bkp_maquina") + "\n"));
  EXPECT_TRUE(vCorpo.contains(u"Últimas linhas do registro:"_qs));
  EXPECT_TRUE(vMensagens[0]["tls"].toBool());
  EXPECT_TRUE(b.Saida.contains(u"Aviso da falha enviado por e-mail."_qs));

  // No database at all: success 0 under the same CNPJ, the last good copy
  // kept, "/fail" alone, an e-mail that says the company is unknown.
  const qint64 vLinhas = C.Linhas();
  C.Banco.EscreverOrvoIni("[BD]\r\nCAMBD=" + C.Banco.Raiz() + "outro/\r\nNOMSER=127.0.0.1\r\n");
  const TSaidaProcesso s = Rodar();
  ASSERT_EQ(s.Codigo, 1);
  EXPECT_EQ(C.Linhas(), vLinhas);
  vPagina = vExportador.Metricas();
  EXPECT_EQ(Serie(vPagina, "orvobackup_last_run_success"), 0) << vPagina.toStdString();
  EXPECT_EQ(Serie(vPagina, "orvobackup_last_success_timestamp_seconds"), vBoa);
  vPedidos = vServico.Pedidos();
  ASSERT_EQ(vPedidos.size(), 5);
  EXPECT_EQ(Linha(vPedidos[4]), "POST /hc/abc/fail HTTP/1.1");
  const QString vErro = s.Erro.section(u'\n', 0, 0).trimmed();
  EXPECT_FALSE(vErro.isEmpty());
  EXPECT_EQ(QString::fromUtf8(Corpo(vPedidos[4])), vErro);
  vMensagens = vSmtp.Mensagens();
  ASSERT_EQ(vMensagens.size(), 2);
  EXPECT_EQ(vMensagens[1]["assunto"].toString(),
            u"FALHA na cópia de segurança - empresa e CNPJ desconhecidos - "_qs +
                C.Coluna("bkp_maquina"));
  EXPECT_TRUE(vMensagens[1]["corpo"].toString().contains(vErro));
}

TEST_F(TAvisosCliTeste, ServidorSemStarttlsNaoRecebeCredenciais) {
  teste::TServidorSmtp vSmtp(false, "orvo", "S3nha!");
  Configurar({}, Email(vSmtp));
  C.DefinirDestinos(C.Banco.Raiz() + "nao-existe/", "");
  const TSaidaProcesso r = Rodar();
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_EQ(C.Coluna("bkp_status"), "FALHA");
  EXPECT_TRUE(vSmtp.TentativasAuth().isEmpty());
  EXPECT_TRUE(vSmtp.Mensagens().isEmpty());
  EXPECT_EQ(r.Saida.count(u"E-mail não enviado: o servidor não oferece STARTTLS"_qs), 1)
      << r.Saida.toStdString();
}

// Stopped in order (SIGTERM): the metrics file says success 0, no ping of
// the outcome, no e-mail. Killed (SIGKILL): the last file stays whole.
TEST_F(TAvisosCliTeste, ExecucaoParadaOuMorta) {
  teste::TServidorTeste vServico(Servico());
  teste::TServidorSmtp vSmtp(true, "orvo", "S3nha!");
  Configurar("PASTA_PROMETHEUS=" + Metricas() + "\r\n" + Ping(vServico), Email(vSmtp));
  ASSERT_EQ(Rodar().Codigo, 0);
  ASSERT_EQ(vServico.Pedidos().size(), 2);

  struct TCaso {
    int Sinal;
    bool ArquivoIgual;
  };
  for (const TCaso c : {TCaso{SIGKILL, true}, TCaso{SIGTERM, false}}) {
    SCOPED_TRACE(c.Sinal);
    const QByteArray vAntes = teste::LerArquivo(Prom());
    const qsizetype vPedidos = vServico.Pedidos().size();
    QString vSaida;
    auto p = IniciarAte(u"Compressão iniciada"_qs, vSaida);
    ASSERT_TRUE(p) << vSaida.toStdString();
    ::kill(pid_t(p->processId()), c.Sinal);
    ASSERT_TRUE(p->waitForFinished(60000));
    // Only the run's "/start" went out.
    const auto vTodos = vServico.Pedidos();
    ASSERT_EQ(vTodos.size(), vPedidos + 1);
    EXPECT_EQ(Linha(vTodos.last()), "POST /hc/abc/start HTTP/1.1");
    EXPECT_TRUE(vSmtp.Mensagens().isEmpty());
    EXPECT_EQ(QDir(Metricas()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"orvobackup.prom"});
    const QByteArray vDepois = teste::LerArquivo(Prom());
    QString vPromtool;
    EXPECT_EQ(teste::Promtool(vDepois, vPromtool), 0) << vPromtool.toStdString();
    if (c.ArquivoIgual) {
      EXPECT_EQ(vDepois, vAntes);
    } else {
      EXPECT_EQ(Serie(QString::fromUtf8(vDepois), "orvobackup_last_run_success"), 0)
          << vDepois.toStdString();
    }
  }
}

TEST_F(TAvisosCliTeste, ServicoQueNaoRespondeNaoSeguraACopia) {
  Configurar({});
  QElapsedTimer t;
  t.start();
  ASSERT_EQ(Rodar().Codigo, 0);
  const qint64 vSemAviso = t.elapsed();

  // Accepts the connection and never answers: each request gives up after
  // TEMPO_AVISO seconds.
  teste::TServidorTeste vServico(Servico(true));
  Configurar(Ping(vServico, "TEMPO_AVISO=2\r\n"));
  t.restart();
  const TSaidaProcesso r = Rodar();
  const qint64 vComAviso = t.elapsed();
  EXPECT_EQ(r.Codigo, 0) << r.Erro.toStdString();
  EXPECT_EQ(C.Coluna("bkp_status"), "OK");
  EXPECT_EQ(r.Saida.count(u"Aviso de monitoramento não enviado: "_qs), 2) << r.Saida.toStdString();
  // At most the two requests' 2 s beyond the run, with room for a loaded
  // machine; without the limit, 30 s.
  EXPECT_LT(vComAviso, vSemAviso + 4000 + 8000);
}

TEST_F(TAvisosCliTeste, ConfiguracaoQueNaoFuncionaUmaVezNoLogSemFalhar) {
  Configurar("PASTA_PROMETHEUS=" + C.Banco.Raiz() + "sem-pasta\r\nURL_AVISO=ftp://hc/abc\r\n",
             "SERVIDOR=smtp://localhost:25\r\nDE=a@b.c\r\n");
  const TSaidaProcesso r = Rodar();
  EXPECT_EQ(r.Codigo, 0) << r.Saida.toStdString();
  EXPECT_EQ(C.Coluna("bkp_status"), "OK");
  for (const QString &vLinha :
       {u"[MONITORAMENTO] URL_AVISO deve começar com http:// ou https://"_qs,
        u"[EMAIL] PARA está vazio"_qs,
        u"Arquivo de métricas não gravado: A pasta das métricas não existe"_qs})
    EXPECT_EQ(r.Saida.count(vLinha), 1) << vLinha.toStdString() << "\n" << r.Saida.toStdString();
  EXPECT_FALSE(QFileInfo::exists(C.Banco.Raiz() + "sem-pasta"));
}

// Atomic as the collector needs it: the new text under a temporary name in
// the same folder, flushed, then renamed over the old file, and the folder
// entry flushed after; the old file is never opened for writing.
TEST_F(TAvisosCliTeste, MetricasGravadasAParteETrocadasNumPasso) {
  if (teste::Executar("strace", {"-o", "/dev/null", "true"}).Codigo != 0)
    GTEST_SKIP() << "strace cannot trace here";
  Configurar("PASTA_PROMETHEUS=" + Metricas() + "\r\n");
  ASSERT_EQ(Rodar().Codigo, 0);
  const QString vRastro = C.Banco.Raiz() + "strace.txt";
  const TSaidaProcesso r = teste::Executar(
      "strace",
      {"-f", "-qq", "-y", "-e", "signal=none", "-e",
       "trace=openat,fsync,fdatasync,rename,renameat,renameat2", "-o", vRastro, FPrograma},
      teste::SobStrace(Ambiente()));
  ASSERT_EQ(r.Codigo, 0) << r.Erro.toStdString();
  const QStringList vLinhas = QString::fromUtf8(teste::LerArquivo(vRastro)).split(u'\n');

  const teste::TSubstituicaoNoRastro t = teste::SubstituicaoNoRastro(vLinhas, Prom());
  ASSERT_FALSE(t.Temporario.isEmpty()) << vLinhas.join('\n').toStdString();
  EXPECT_EQ(QFileInfo(t.Temporario).absolutePath() + "/", Metricas());
  EXPECT_TRUE(t.Temporario.endsWith(".tmp")) << t.Temporario.toStdString();
  EXPECT_TRUE(t.DescarregadoAntes) << vLinhas.join('\n').toStdString();
  EXPECT_TRUE(t.PastaDescarregadaDepois) << vLinhas.join('\n').toStdString();
  for (const QString &l : vLinhas) {
    if (l.contains("openat(") && l.contains("\"" + Prom() + "\"")) {
      EXPECT_FALSE(l.contains("O_WRONLY") || l.contains("O_RDWR")) << l.toStdString();
    }
  }
  EXPECT_EQ(QDir(Metricas()).entryList(QDir::Files | QDir::Hidden), QStringList{"orvobackup.prom"});
}

} // namespace
