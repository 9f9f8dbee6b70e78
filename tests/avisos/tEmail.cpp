// The e-mail against a real SMTP server (aiosmtpd): STARTTLS and AUTH
// required, the subject and body as a mail reader decodes them; a server
// without STARTTLS, or with a certificate nobody vouches for, gets neither
// credentials nor a message.
#include "uEmail.h"
#include "uErro.h"
#include "uFerramentasTeste.h"
#include "uServidorTeste.h"
#include "uServidoresAviso.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

// "S3nha!" in its digit form with offset 4321.
const QString cSenhaCifrada = "2557532532292572560232532";

// pTexto as Python's e-mail package reads a header value.
QString DecodificarCabecalho(const QByteArray &pTexto) {
  QProcess p;
  p.start("/usr/bin/python3",
          {"-c", "import sys,email.header as h;sys.stdout.write(str(h.make_header("
                 "h.decode_header(sys.stdin.read()))))"});
  p.waitForStarted();
  p.write(pTexto);
  p.closeWriteChannel();
  p.waitForFinished();
  return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(Email, CabecalhoCodificadoVoltaAoTextoEmLinhasCurtas) {
  const QStringList vTextos = {
      "FALHA na copia",
      u"FALHA na cópia de segurança - Hotel Ação - CNPJ 12.345.678/0001-90"_qs,
      u"Pousada \"Ç\" "_qs.repeated(12) + u"🏨 fim"_qs,
  };
  for (const QString &t : vTextos) {
    SCOPED_TRACE(t.toStdString());
    const QByteArray vCodificado = email::CodificarCabecalho(t);
    EXPECT_EQ(DecodificarCabecalho(vCodificado), t);
    for (const QByteArray &vLinha : vCodificado.split('\n'))
      EXPECT_LE(vLinha.size(), 76 - int(sizeof("Subject: ")));
    for (char c : vCodificado)
      EXPECT_TRUE(c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7f)) << int(c);
  }
}

class TEmailTeste : public ::testing::Test {
protected:
  void Configurar(int pPorta, const QString &pExtra = {}, bool pComCA = true) {
    FPasta.EscreverConfigInstalacao(
        QString("[PORTAL]\r\nOFFSET_CIFRA=4321\r\n[EMAIL]\r\nSERVIDOR=smtp://localhost:%1\r\n"
                "USUARIO=orvo\r\nSENHA=%2\r\nDE=ORVOBackup <backup@hotel.exemplo>\r\n"
                "PARA=ti@exemplo.com.br; gerente@hotel.exemplo\r\n")
            .arg(pPorta)
            .arg(cSenhaCifrada) +
        (pComCA ? "CA_CERTIFICADOS=" + teste::Certificados().CA + "\r\n" : QString()) + pExtra);
  }
  teste::TPastaExecutavelTeste FPasta;
};

TEST_F(TEmailTeste, MensagemChegaPorStarttlsComAutenticacao) {
  teste::TServidorSmtp vServidor(true, "orvo", "S3nha!");
  Configurar(vServidor.Porta());
  const TEmail vEmail;
  ASSERT_TRUE(vEmail.Ativo()) << vEmail.Problema().toStdString();
  const QString vAssunto = u"FALHA na cópia de segurança - Hotel Ação - CNPJ 1"_qs;
  const QString vCorpo = u"A cópia falhou.\nMotivo: disco cheio ção\n"_qs;
  vEmail.Enviar(vAssunto, vCorpo);

  const auto vMensagens = vServidor.Mensagens();
  ASSERT_EQ(vMensagens.size(), 1);
  const QJsonObject m = vMensagens[0];
  EXPECT_EQ(m["assunto"].toString(), vAssunto);
  // The reader turns the body's CR LF back into line breaks.
  EXPECT_EQ(m["corpo"].toString().replace("\r\n", "\n"), vCorpo);
  EXPECT_EQ(m["charset"].toString(), "utf-8");
  EXPECT_EQ(m["tipo"].toString(), "text/plain");
  EXPECT_TRUE(m["tls"].toBool());
  EXPECT_EQ(m["autenticado"].toBool(), true);
  EXPECT_EQ(m["de"].toString(), "backup@hotel.exemplo");
  EXPECT_EQ(m["para"].toArray().toVariantList(),
            (QVariantList{"ti@exemplo.com.br", "gerente@hotel.exemplo"}));
  EXPECT_TRUE(m["cabecalhos"].toString().contains("\r\nSubject: =?UTF-8?B?"));
  const auto vAuth = vServidor.TentativasAuth();
  ASSERT_EQ(vAuth.size(), 1);
  EXPECT_TRUE(vAuth[0]["tls"].toBool());
  EXPECT_TRUE(vAuth[0]["senha_confere"].toBool());
}

TEST_F(TEmailTeste, SemTlsConfiavelNadaSai) {
  struct TCaso {
    const char *Nome;
    bool Starttls;
    bool ComCA;
    QString Motivo;
  };
  const QList<TCaso> vCasos = {
      {"sem STARTTLS", false, true, u"o servidor não oferece STARTTLS"_qs},
      {"certificado sem autoridade conhecida", true, false, "E-mail não enviado: "},
  };
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    teste::TServidorSmtp vServidor(c.Starttls, "orvo", "S3nha!");
    Configurar(vServidor.Porta(), {}, c.ComCA);
    const TEmail vEmail;
    ASSERT_TRUE(vEmail.Ativo());
    try {
      vEmail.Enviar("Assunto", "Corpo");
      ADD_FAILURE() << "sent";
    } catch (const EErro &e) {
      EXPECT_TRUE(e.Mensagem().contains(c.Motivo)) << e.Mensagem().toStdString();
      EXPECT_FALSE(e.Mensagem().contains("S3nha"));
    }
    EXPECT_TRUE(vServidor.TentativasAuth().isEmpty());
    EXPECT_TRUE(vServidor.Mensagens().isEmpty());
  }
}

TEST_F(TEmailTeste, ConfiguracaoQueNaoFuncionaDizPorQue) {
  struct TCaso {
    QString Config;
    QString Problema; // empty: off without a word, or on
    bool Ativo;
  };
  const QString vBase = "[PORTAL]\r\nOFFSET_CIFRA=4321\r\n[EMAIL]\r\n";
  const QList<TCaso> vCasos = {
      {vBase, "", false},
      {vBase + "SERVIDOR=smtp://h:587\r\nDE=a@b.c\r\nPARA=d@e.f\r\n", "", true},
      {vBase + "SERVIDOR=smtps://h:465\r\nDE=a@b.c\r\nPARA=d@e.f, g@h.i\r\n", "", true},
      {vBase + "SERVIDOR=http://h\r\nDE=a@b.c\r\nPARA=d@e.f\r\n", "[EMAIL] SERVIDOR", false},
      {vBase + "SERVIDOR=smtp://h:587\r\nDE=a@b.c\r\n", "[EMAIL] PARA", false},
      {vBase + "SERVIDOR=smtp://h:587\r\nDE=a@b.c\r\nPARA=sem-arroba\r\n", "[EMAIL] PARA", false},
      {vBase + "SERVIDOR=smtp://h:587\r\nPARA=d@e.f\r\n", "[EMAIL] DE", false},
      {vBase + "SERVIDOR=smtp://h:587\r\nDE=a@b.c\r\nPARA=d@e.f\r\nSENHA=texto-puro\r\n",
       "[EMAIL] SENHA", false},
  };
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Config.toStdString());
    FPasta.EscreverConfigInstalacao(c.Config);
    const TEmail e;
    EXPECT_EQ(e.Ativo(), c.Ativo);
    EXPECT_EQ(e.Problema().left(c.Problema.size()), c.Problema);
    EXPECT_EQ(e.Problema().isEmpty(), c.Problema.isEmpty());
    EXPECT_FALSE(e.Problema().contains("texto-puro"));
  }
}

} // namespace
