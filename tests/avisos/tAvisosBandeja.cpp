// The tray program's daily e-mail while the newest good copy is older than
// the warning age: the real `orvobackup` against the real server and a real
// SMTP server, started again to see that the day is remembered.
#include "uBancoTeste.h"
#include "uFerramentasTeste.h"
#include "uServidorTeste.h"
#include "uServidoresAviso.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

#ifndef ORVOBACKUP_EXE
#error "ORVOBACKUP_EXE must name the orvobackup executable"
#endif

namespace {

// "S3nha!" in its digit form with offset 4321.
const QString cSenhaCifrada = "2557532532292572560232532";

using teste::EsperarAte;

class TAvisosBandeja : public ::testing::Test {
protected:
  void SetUp() override {
    FBanco.Executar("INSERT INTO hotel (hot_cnpj, hot_razsoc) VALUES ('12345678000190', "
                    "'Hotel Teste')");
    FBanco.Executar("INSERT INTO versao (ver_codigo, ver_embkp) VALUES (1, 0)");
    // Every run fails: its destination is a file.
    teste::EscreverArquivo(FBanco.Raiz() + "arquivo", "x");
    FBanco.Executar("INSERT INTO cfg (cfg_cambkp, cfg_cambre) VALUES ('" + FBanco.Raiz() +
                    "arquivo/copias/', '')");
    // The newest good copy, three days old.
    FBanco.Executar("INSERT INTO backup (bkp_codigo, bkp_datain, bkp_horain, bkp_dataou, "
                    "bkp_horaou, bkp_arquiv, bkp_status, bkp_maquina) VALUES (1, "
                    "CURRENT_DATE - 3, '03:00:00', CURRENT_DATE - 3, '03:05:00', 'x.zip', 'OK', "
                    "'OUTRO')");
    QDir().mkpath(FBanco.PastaExecutavel() + "debug");
    const QString vDestino = FBanco.PastaExecutavel() + "orvobackup";
    ASSERT_TRUE(QFile::copy(ORVOBACKUP_EXE, vDestino));
    ::chmod(QFile::encodeName(vDestino).constData(), 0755);
  }
  void TearDown() override {
    for (QProcess *p : FProcessos) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(5000);
      }
      delete p;
    }
  }
  QProcess *Iniciar() {
    auto *p = new QProcess;
    FProcessos << p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("QT_QPA_PLATFORM", "offscreen");
    e.insert("ORVOBACKUP_MENSAGENS", "console");
    e.insert("ORVOBACKUP_INTERVALO_VERIFICACAO_MS", "300");
    e.insert("XDG_RUNTIME_DIR", FRuntime.path());
    e.insert("LANG", "pt_BR.UTF-8");
    p->setProcessEnvironment(e);
    p->setWorkingDirectory(FRuntime.path());
    p->start(FBanco.PastaExecutavel() + "orvobackup", {});
    EXPECT_TRUE(p->waitForStarted(10000));
    return p;
  }

  QTemporaryDir FRuntime;
  teste::TBancoTeste FBanco;
  QList<QProcess *> FProcessos;
};

TEST_F(TAvisosBandeja, CopiaAntigaUmEmailPorDiaMesmoDepoisDeReiniciar) {
  teste::TServidorSmtp vSmtp(true, "orvo", "S3nha!");
  FBanco.EscreverConfigInstalacao(
      FBanco.ConfigInstalacaoPadrao() +
      // Not the hourly increments, whose failures would be e-mails too.
      QString("[PORTAL]\r\nOFFSET_CIFRA=4321\r\n[EMAIL]\r\nSERVIDOR=smtp://localhost:%1\r\n"
              "USUARIO=orvo\r\nSENHA=%2\r\nDE=backup@hotel.exemplo\r\nPARA=ti@exemplo.com.br\r\n"
              "CA_CERTIFICADOS=%3\r\n[INCREMENTAL]\r\nINTERVALO_MINUTOS=0\r\n")
          .arg(vSmtp.Porta())
          .arg(cSenhaCifrada, teste::Certificados().CA));

  // The first check runs the overdue backup, which fails and says so; a
  // later check sends the reminder.
  QProcess *p = Iniciar();
  ASSERT_TRUE(EsperarAte([&] { return vSmtp.Mensagens().size() >= 2; }, 120000))
      << p->readAllStandardError().toStdString();
  EXPECT_EQ(FBanco.Inteiro("SELECT COUNT(*) FROM backup WHERE bkp_status = 'FALHA'"), 1);
  const auto vMensagens = vSmtp.Mensagens();
  EXPECT_TRUE(vMensagens[0]["assunto"].toString().startsWith(u"FALHA na cópia de segurança"_qs));
  EXPECT_EQ(vMensagens[1]["assunto"].toString(),
            u"ATENÇÃO: nenhuma cópia de segurança boa há mais de 26 horas - Hotel Teste - CNPJ "
            u"12345678000190"_qs);
  EXPECT_TRUE(vMensagens[1]["corpo"].toString().contains("Computador: "));
  EXPECT_TRUE(vMensagens[1]["tls"].toBool());
  // Many more checks: nothing more today.
  QThread::msleep(3000);
  EXPECT_EQ(p->state(), QProcess::Running);
  EXPECT_EQ(vSmtp.Mensagens().size(), 2);

  // The day is kept beside the error log files.
  EXPECT_EQ(
      teste::LerArquivo(FBanco.PastaExecutavel() + "debug/ultimo_aviso_copia_antiga.txt").trimmed(),
      QDate::currentDate().toString(Qt::ISODate).toLatin1());

  // Started again: the day is remembered.
  ::kill(pid_t(p->processId()), SIGTERM);
  ASSERT_TRUE(p->waitForFinished(15000));
  QProcess *q = Iniciar();
  QThread::msleep(5000);
  EXPECT_EQ(q->state(), QProcess::Running) << q->readAllStandardError().toStdString();
  EXPECT_EQ(vSmtp.Mensagens().size(), 2);
  EXPECT_EQ(FBanco.Inteiro("SELECT COUNT(*) FROM backup"), 2);
}

// Without its database the program ends at start-up, and no run of it will
// come: the monitoring hears of it before the error box, which on an
// unattended computer nobody closes.
TEST_F(TAvisosBandeja, SemBancoNaPartidaAvisaAntesDaCaixaDeErro) {
  teste::TServidorSmtp vSmtp(true, "orvo", "S3nha!");
  teste::TRespostaTeste r;
  r.Tls = true;
  teste::TServidorTeste vServico(r);
  const QString vMetricas = FBanco.Raiz() + "metricas/";
  QDir().mkpath(vMetricas);
  FBanco.EscreverConfigInstalacao(
      FBanco.ConfigInstalacaoPadrao() +
      QString("[PORTAL]\r\nOFFSET_CIFRA=4321\r\n[MONITORAMENTO]\r\nPASTA_PROMETHEUS=%1\r\n"
              "URL_AVISO=%2/hc\r\nCA_CERTIFICADOS=%3\r\n"
              "[EMAIL]\r\nSERVIDOR=smtp://localhost:%4\r\n"
              "USUARIO=orvo\r\nSENHA=%5\r\nDE=backup@hotel.exemplo\r\nPARA=ti@exemplo.com.br\r\n"
              "CA_CERTIFICADOS=%3\r\n")
          .arg(vMetricas, vServico.Base(), teste::Certificados().CA)
          .arg(vSmtp.Porta())
          .arg(cSenhaCifrada));
  FBanco.EscreverOrvoIni("[BD]\r\nCAMBD=" + FBanco.Raiz() + "outro/\r\nNOMSER=127.0.0.1\r\n");

  QProcess *p = Iniciar();
  ASSERT_TRUE(p->waitForFinished(60000));
  EXPECT_EQ(p->exitCode(), 1);
  const QString vErros = QString::fromUtf8(p->readAllStandardError());
  EXPECT_TRUE(vErros.contains("[erro] ")) << vErros.toStdString();
  const auto vPedidos = vServico.Pedidos();
  ASSERT_EQ(vPedidos.size(), 1);
  EXPECT_TRUE(vPedidos[0].startsWith("POST /hc/fail HTTP/1.1\r\n"));
  EXPECT_GT(vPedidos[0].size() - vPedidos[0].indexOf("\r\n\r\n"), 4);
  const QByteArray vProm = teste::LerArquivo(vMetricas + "orvobackup.prom");
  EXPECT_TRUE(vProm.contains("\norvobackup_last_run_success{cnpj=\"\"} 0\n"))
      << vProm.toStdString();
  const auto vMensagens = vSmtp.Mensagens();
  ASSERT_EQ(vMensagens.size(), 1);
  EXPECT_TRUE(vMensagens[0]["assunto"].toString().startsWith(
      u"FALHA na cópia de segurança - empresa e CNPJ desconhecidos - "_qs));
}

} // namespace
