// The run report: built from the suite's real database, sent to a real local
// HTTPS server that records the exact bytes it receives.
#include "uBackupAPI.h"
#include "uBancoTeste.h"
#include "uDados.h"
#include "uPortalBackup.h"
#include "uServidorTeste.h"

#include <gtest/gtest.h>

namespace {

// "portal.user" and "S3nha!" in their digit forms with offset 4321.
const QString cUsuarioCifrado = "330043361629269162053387833606";
const QString cSenhaCifrada = "2557532532292572560232532";
const QByteArray cAutorizacao = "Basic cG9ydGFsLnVzZXI6UzNuaGEh";

teste::TRespostaTeste Https(int pStatus, const QByteArray &pCorpo) {
  teste::TRespostaTeste r;
  r.Status = pStatus;
  r.Tipo = "application/json; charset=utf-8";
  r.Corpo = pCorpo;
  r.Tls = true;
  return r;
}

class TBackupAPITeste : public ::testing::Test {
protected:
  void SetUp() override {
    FModulo = std::make_unique<TdmDados>();
    dmDados = FModulo.get();
    dmDados->ConectarNoBanco();
    ASSERT_TRUE(dmDados->FDConnection.Connected());
  }
  void TearDown() override { FModulo.reset(); }

  // Points the report at pBase with the test CA and the credentials.
  void Configurar(const QString &pBase, const QString &pUsuario = cUsuarioCifrado,
                  const QString &pSenha = cSenhaCifrada) {
    FBanco.EscreverOrvoIni(FBanco.OrvoIniPadrao() + "[BACKUP]\r\nURL=" + pBase + "\r\n");
    FBanco.EscreverConfigInstalacao(
        FBanco.ConfigInstalacaoPadrao() + "[PORTAL]\r\nHOST=portal.invalid\r\nCA_CERTIFICADOS=" +
        teste::Certificados().CA + "\r\nUSUARIO=" + pUsuario + "\r\nSENHA=" + pSenha +
        "\r\nOFFSET_CIFRA=4321\r\nTEMPO_TOTAL=5\r\n");
  }

  void Hotel(const QString &pCnpj, const QString &pRazao) {
    FBanco.Executar("INSERT INTO hotel (hot_cnpj, hot_razsoc) VALUES (" + QuotedStr(pCnpj) + ", " +
                    QuotedStr(pRazao) + ")");
  }
  void Backup(int pCodigo, const QString &pData, const QString &pHora, const QString &pMaquina,
              const QString &pStatus) {
    FBanco.Executar(QString("INSERT INTO backup (bkp_codigo, bkp_dataou, bkp_horaou, "
                            "bkp_maquina, bkp_status) VALUES (%1, '%2', '%3', %4, %5)")
                        .arg(pCodigo)
                        .arg(pData, pHora, QuotedStr(pMaquina), QuotedStr(pStatus)));
  }
  void Certificado(const QString &pNome, const QString &pValor) {
    FBanco.Executar("DELETE FROM configuracaovalor WHERE con_nome = " + QuotedStr(pNome));
    FBanco.Executar("INSERT INTO configuracaovalor VALUES (" + QuotedStr(pNome) + ", " +
                    QuotedStr(pValor) + ")");
  }

  teste::TBancoTeste FBanco;
  std::unique_ptr<TdmDados> FModulo;
};

struct TCasoCertificado {
  const char *Nome;
  QString Consumo; // stored value of NFE_CERTIFICADO_VALIDADE
  QString Servico; // stored value of NFSE_CERTIFICADO_VALIDADE
  QByteArray Fim;  // what the document ends with after "status"
};

TEST_F(TBackupAPITeste, RelatorioCompletoByteAByte) {
  Hotel("12.345.678/0001-90", u"Hotel \"Praia\" \\ Ação"_qs);
  Backup(1, "2025-07-20", "08:00:00", "VELHO", "FALHA");
  Backup(2, "2025-07-25", "14:05:09", "SERVIDOR\tSALA", "OK");

  const QList<TCasoCertificado> vCasos = {
      {"sem certificados", "", "", "}"},
      {"só consumo", "12/31/2025", "",
       ",\"validade_certificado_consumo\":\"2025/12/31 00:00:00\"}"},
      {"só serviço", "", "1/5/2026 3:07:00 PM",
       ",\"validade_certificado_servico\":\"2026/01/05 15:07:00\"}"},
      {"os dois", "12/31/2025", "1/5/2026 3:07:00 PM",
       ",\"validade_certificado_consumo\":\"2025/12/31 00:00:00\""
       ",\"validade_certificado_servico\":\"2026/01/05 15:07:00\"}"},
      {"só brancos", "   ", "\r\n\t", "}"},
  };
  for (const TCasoCertificado &c : vCasos) {
    Certificado("NFE_CERTIFICADO_VALIDADE", c.Consumo);
    Certificado("NFSE_CERTIFICADO_VALIDADE", c.Servico);
    teste::TServidorTeste vServidor(
        Https(200, u"{\"mensagem\":\"Backup registrado\"}"_qs.toUtf8()));
    Configurar(vServidor.Base() + "/2.0/api");

    EXPECT_EQ(TRequisicaoBackup::PostIntranetBackup(), "{\"mensagem\":\"Backup registrado\"}")
        << c.Nome;

    const QByteArray vCorpo =
        QByteArray("{\"target\":\"backup\",\"cnpj\":\"12.345.678/0001-90\","
                   "\"fantasia\":\"Hotel \\\"Praia\\\" \\\\ A\xC3\xA7\xC3\xA3o\","
                   "\"data\":\"2025/07/25 14:05:09\","
                   "\"computador\":\"SERVIDOR\\tSALA\",\"status\":\"O\"") +
        c.Fim;
    const QByteArray vEsperado = "POST /2.0/api/register_backup HTTP/1.1\r\n"
                                 "Host: 127.0.0.1:" +
                                 QByteArray::number(vServidor.Porta()) +
                                 "\r\n"
                                 "Accept: application/json\r\n"
                                 "Content-Type: application/json\r\n"
                                 "Accept-Charset: utf-8\r\n"
                                 "Authorization: " +
                                 cAutorizacao +
                                 "\r\nContent-Length: " + QByteArray::number(vCorpo.size()) +
                                 "\r\n\r\n" + vCorpo;
    const auto vPedidos = vServidor.Pedidos();
    ASSERT_EQ(vPedidos.size(), 1) << c.Nome;
    EXPECT_EQ(vPedidos[0], vEsperado) << c.Nome << "\n" << vPedidos[0].toStdString();
  }
}

TEST_F(TBackupAPITeste, CamposVaziosContinuamNoDocumento) {
  Hotel("", "");
  Backup(7, "2026-01-02", "00:00:00", "", "");
  teste::TServidorTeste vServidor(Https(200, ""));
  Configurar(vServidor.Base());
  // An answer without a body gives the empty text.
  EXPECT_EQ(TRequisicaoBackup::PostIntranetBackup(), "");
  const auto vPedidos = vServidor.Pedidos();
  ASSERT_EQ(vPedidos.size(), 1);
  EXPECT_TRUE(vPedidos[0].endsWith("\r\n\r\n{\"target\":\"backup\",\"cnpj\":\"\",\"fantasia\":\"\","
                                   "\"data\":\"2026/01/02 00:00:00\",\"computador\":\"\","
                                   "\"status\":\"F\"}"))
      << vPedidos[0].toStdString();
}

TEST_F(TBackupAPITeste, RecusaDoPortalVoltaComoTexto) {
  Hotel("1", "Hotel");
  Backup(1, "2026-01-02", "10:00:00", "PC", "OK");
  for (int vStatus : {401, 500}) {
    const QByteArray vCorpo = "{\"erro\":\"" + QByteArray::number(vStatus) + " recusado\"}";
    teste::TServidorTeste vServidor(Https(vStatus, vCorpo));
    Configurar(vServidor.Base());
    EXPECT_EQ(TRequisicaoBackup::PostIntranetBackup(), QString::fromUtf8(vCorpo));
    EXPECT_EQ(vServidor.Pedidos().size(), 1);
  }
}

TEST_F(TBackupAPITeste, ErrosViramTextoENadaEEnviado) {
  Hotel("1", "Hotel");
  Backup(1, "2026-01-02", "10:00:00", "PC", "OK");
  teste::TServidorTeste vServidor(Https(200, "{}"));

  // A certificate date the suite stores in a form that cannot be read.
  Certificado("NFE_CERTIFICADO_VALIDADE", "31/12/2025");
  Configurar(vServidor.Base());
  EXPECT_EQ(TRequisicaoBackup::PostIntranetBackup(), "'31/12/2025' is not a valid date and time");
  Certificado("NFE_CERTIFICADO_VALIDADE", "");

  // A credential that is not a digit form.
  Configurar(vServidor.Base(), cUsuarioCifrado, "2557532532abcde");
  EXPECT_EQ(TRequisicaoBackup::PostIntranetBackup(),
            u"Texto cifrado inválido: o grupo 3 não é um número."_qs);

  // An offset that is not a number.
  Configurar(vServidor.Base());
  FBanco.EscreverConfigInstalacao(FBanco.ConfigInstalacaoPadrao() +
                                  "[PORTAL]\r\nOFFSET_CIFRA=quatro\r\nUSUARIO=" + cUsuarioCifrado +
                                  "\r\nSENHA=" + cSenhaCifrada + "\r\n");
  EXPECT_TRUE(TRequisicaoBackup::PostIntranetBackup().contains("OFFSET_CIFRA"));

  EXPECT_TRUE(vServidor.Pedidos().isEmpty());
}

TEST_F(TBackupAPITeste, CredencialVaziaNaoViraCabecalhoDeBrancos) {
  // A credential the installation left empty is sent as no credential at
  // all: no "Authorization" header (deciphering the empty text would give
  // 35 blanks).
  Hotel("1", "Hotel");
  Backup(1, "2026-01-02", "10:00:00", "PC", "OK");
  const QList<QPair<QString, QString>> vCasos = {
      {"", ""}, {cUsuarioCifrado, ""}, {"", cSenhaCifrada}};
  for (const auto &[vUsuario, vSenha] : vCasos) {
    teste::TServidorTeste vServidor(Https(200, "registrado"));
    Configurar(vServidor.Base(), vUsuario, vSenha);
    EXPECT_EQ(TRequisicaoBackup::PostIntranetBackup(), "registrado");
    const auto vPedidos = vServidor.Pedidos();
    ASSERT_EQ(vPedidos.size(), 1);
    EXPECT_FALSE(vPedidos[0].contains("Authorization")) << vPedidos[0].toStdString();
  }
}

TEST_F(TBackupAPITeste, RespostaComControlesViraUmaLinha) {
  Hotel("1", "Hotel");
  Backup(1, "2026-01-02", "10:00:00", "PC", "OK");
  teste::TServidorTeste vServidor(
      Https(500, "{\"erro\":\r\n\"\x1b[2Jfalha" + QByteArray(1, '\0') + "\x7f\tinterna\"}\n"));
  Configurar(vServidor.Base());
  EXPECT_EQ(TRequisicaoBackup::PostIntranetBackup(), "{\"erro\":  \" [2Jfalha  \tinterna\"} ");
}

TEST_F(TBackupAPITeste, PortalInalcancavelDaOTextoDaFalha) {
  Hotel("1", "Hotel");
  Backup(1, "2026-01-02", "10:00:00", "PC", "OK");
  const QList<QString> vBases = {"https://nao-existe.invalid/2.0/api",
                                 QString("https://127.0.0.1:%1").arg(teste::PortaFechada())};
  for (const QString &vBase : vBases) {
    Configurar(vBase);
    const QString vResultado = TRequisicaoBackup::PostIntranetBackup();
    EXPECT_FALSE(vResultado.isEmpty()) << vBase.toStdString();
    EXPECT_TRUE(vResultado.contains("resolve") || vResultado.contains("connect"))
        << vResultado.toStdString();
    EXPECT_FALSE(vResultado.contains("portal.user"));
    EXPECT_FALSE(vResultado.contains("S3nha"));
    EXPECT_FALSE(vResultado.contains("cG9ydGFs"));
  }
}

TEST_F(TBackupAPITeste, SemBancoDaTextoDoErro) {
  Configurar("https://127.0.0.1:1");
  FModulo.reset(); // no data module at all
  EXPECT_FALSE(TRequisicaoBackup::PostIntranetBackup().isEmpty());
}

TEST_F(TBackupAPITeste, PortalBackupChamaORelatorio) {
  Hotel("99", "Via TPortalBackup");
  Backup(1, "2026-01-02", "10:00:00", "PC", "OK");
  teste::TServidorTeste vServidor(Https(200, "registrado"));
  Configurar(vServidor.Base());
  TPortalBackup vPortal;
  EXPECT_EQ(vPortal.PostIntranetBackup(), "registrado");
  ASSERT_EQ(vServidor.Pedidos().size(), 1);
  EXPECT_TRUE(vServidor.Pedidos()[0].contains("\"fantasia\":\"Via TPortalBackup\""));
}

} // namespace
