// The e-mail of a failed increment through orvobackup-cli, received by a
// real SMTP server (aiosmtpd, STARTTLS): one message naming the reason for a
// failed one, none for a proven one, and the metrics file's increment series.
#include "uCenarioBackup.h"
#include "uFerramentasTeste.h"
#include "uServidorTeste.h"
#include "uServidoresAviso.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// "S3nha!" in its digit form with offset 4321.
const QString cSenhaCifrada = "2557532532292572560232532";

TEST(TIncrementalAviso, IncrementoQueFalhaMandaUmEmailOVerificadoNenhum) {
  teste::TCenarioBackup C;
  const QString vPrograma = C.Banco.PastaExecutavel() + "orvobackup-cli";
  ASSERT_TRUE(QFile::copy(ORVO_CLI, vPrograma));
  teste::TServidorSmtp vSmtp(true, "orvo", "S3nha!");
  QDir().mkpath(C.Banco.Raiz() + "metricas");
  C.Banco.EscreverConfigInstalacao(
      C.Banco.ConfigInstalacaoPadrao() + "[PORTAL]\r\nOFFSET_CIFRA=4321\r\n[MONITORAMENTO]\r\n" +
      "PASTA_PROMETHEUS=" + C.Banco.Raiz() + "metricas\r\n[EMAIL]\r\n" +
      QString("SERVIDOR=smtp://localhost:%1\r\nUSUARIO=orvo\r\nSENHA=%2\r\n"
              "DE=ORVOBackup <backup@hotel.exemplo>\r\nPARA=ti@exemplo.com.br\r\n"
              "CA_CERTIFICADOS=%3\r\n")
          .arg(vSmtp.Porta())
          .arg(cSenhaCifrada, teste::Certificados().CA));
  const QString vProm = C.Banco.Raiz() + "metricas/orvobackup.prom";

  teste::TSaidaProcesso r = teste::Executar(vPrograma, {"--incremental"});
  ASSERT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
  EXPECT_TRUE(vSmtp.Mensagens().isEmpty());
  EXPECT_TRUE(QString::fromUtf8(teste::LerArquivo(vProm))
                  .contains(QRegularExpression("\norvobackup_incremento_sucesso\\{[^}]*\\} 1\n")));

  const QString vAusente = C.Banco.Raiz() + "nao-existe/";
  C.DefinirDestinos(vAusente, "");
  QThread::msleep(1100);
  r = teste::Executar(vPrograma, {"--incremental"});
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_FALSE(QFileInfo::exists(vAusente));
  ASSERT_TRUE(teste::EsperarAte([&] { return !vSmtp.Mensagens().isEmpty(); }, 10000));
  const auto vMensagens = vSmtp.Mensagens();
  ASSERT_EQ(vMensagens.size(), 1);
  EXPECT_TRUE(vMensagens[0]["tls"].toBool());
  EXPECT_TRUE(vMensagens[0]["assunto"].toString().startsWith("ORVOBackup: falha no incremento"))
      << vMensagens[0]["assunto"].toString().toStdString();
  EXPECT_TRUE(
      vMensagens[0]["corpo"].toString().contains("Pasta de destino inacessível: " + vAusente))
      << vMensagens[0]["corpo"].toString().toStdString();
  EXPECT_TRUE(QString::fromUtf8(teste::LerArquivo(vProm))
                  .contains(QRegularExpression("\norvobackup_incremento_sucesso\\{[^}]*\\} 0\n")));
  EXPECT_EQ(C.Linhas(), 0);
}

} // namespace
