// A whole run from the command-line front end against the real Firebird
// server, a local HTTPS portal and a local address-echo service: what lands
// in the database, on the portal, on the terminal and in the "debug" folder.
#include "uBancoTeste.h"
#include "uDados.h"
#include "uPlataforma.h"
#include "uServidorTeste.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#ifndef ORVO_CLI
#error "ORVO_CLI must name the orvobackup-cli executable"
#endif

namespace {

// "portal.user" / "S3nha!" in their digit forms with offset 4321.
const QString cUsuarioCifrado = "330043361629269162053387833606";
const QString cSenhaCifrada = "2557532532292572560232532";

struct TSaida {
  int Codigo = -1;
  QString Saida;
  QString Erros;
};

class TExecucaoCliTeste : public ::testing::Test {
protected:
  void SetUp() override {
    FBanco.Executar("INSERT INTO versao (ver_codigo, ver_embkp) VALUES (1, 0)");
    FBanco.Executar("INSERT INTO hotel (hot_cnpj, hot_razsoc) "
                    "VALUES ('12.345.678/0001-90', 'Hotel \"Mar\" Ação')");
    QDir().mkpath(Destino());
    FBanco.Executar("INSERT INTO cfg (cfg_cambkp, cfg_cambre) VALUES (" + QuotedStr(Destino()) +
                    ", '')");
    // The front end reads its settings beside its own executable.
    const QString vCopia = FBanco.PastaExecutavel() + "orvobackup-cli";
    ASSERT_TRUE(QFile::copy(ORVO_CLI, vCopia));
    QFile::setPermissions(vCopia, QFile::permissions(vCopia) | QFileDevice::ExeOwner);
  }

  QString Destino() const { return FBanco.Raiz() + "copias/"; }
  QString Debug() const { return FBanco.PastaExecutavel() + "debug/"; }

  void Configurar(const QString &pPortal, const QString &pEco, const QString &pExcluido) {
    FBanco.EscreverOrvoIni(FBanco.OrvoIniPadrao() + "[BACKUP]\r\nURL=" + pPortal + "\r\n");
    FBanco.EscreverConfigInstalacao(FBanco.ConfigInstalacaoPadrao() +
                                    "[PORTAL]\r\nCA_CERTIFICADOS=" + teste::Certificados().CA +
                                    "\r\nUSUARIO=" + cUsuarioCifrado +
                                    "\r\nSENHA=" + cSenhaCifrada +
                                    "\r\nOFFSET_CIFRA=4321\r\nIP_EXCLUIDO=" + pExcluido +
                                    "\r\nURL_IP_EXTERNO=" + pEco + "\r\nTEMPO_TOTAL=10\r\n");
  }

  TSaida Rodar(const QProcessEnvironment &pAmbiente = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(pAmbiente);
    p.start(FBanco.PastaExecutavel() + "orvobackup-cli", {});
    const bool vTerminou = p.waitForFinished(120000);
    if (!vTerminou) {
      p.kill();
      p.waitForFinished(5000);
    }
    EXPECT_TRUE(vTerminou) << p.readAllStandardError().toStdString();
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
  }

  QString Log(const QString &pArquivo) {
    const QString vCaminho = Debug() + pArquivo;
    return QFile::exists(vCaminho) ? QString::fromLatin1(teste::LerArquivo(vCaminho))
                                   : QString("<ausente>");
  }

  teste::TBancoTeste FBanco;
};

teste::TRespostaTeste Portal() {
  teste::TRespostaTeste r;
  r.Tipo = "application/json; charset=utf-8";
  r.Corpo = "{\"status\":\"registrado\"}";
  r.Tls = true;
  return r;
}

teste::TRespostaTeste Eco(int pStatus, const QByteArray &pCorpo) {
  teste::TRespostaTeste r;
  r.Status = pStatus;
  r.Tipo = "text/html";
  r.Corpo = pCorpo;
  return r;
}

TEST_F(TExecucaoCliTeste, RelatorioChegaDepoisDaLinhaGravada) {
  teste::TServidorTeste vPortal(Portal());
  teste::TServidorTeste vEco(Eco(200, "<html><body>Current IP Address: 200.1.2.3</body></html>"));
  Configurar(vPortal.Base() + "/2.0/api", vEco.Base() + "/", "200.9.9.9");
  QDir().mkpath(Debug());

  const TSaida s = Rodar();
  EXPECT_EQ(s.Codigo, 0) << s.Erros.toStdString();
  ASSERT_EQ(FBanco.Inteiro("SELECT COUNT(*) FROM backup"), 1);
  EXPECT_EQ(FBanco.Texto("SELECT bkp_status FROM backup"), "OK");

  // The report describes the row the run has just written.
  const auto vPedidos = vPortal.Pedidos();
  ASSERT_EQ(vPedidos.size(), 1);
  const QByteArray vPedido = vPedidos[0];
  EXPECT_TRUE(vPedido.startsWith("POST /2.0/api/register_backup HTTP/1.1\r\n"));
  EXPECT_TRUE(vPedido.contains("\r\nAuthorization: Basic cG9ydGFsLnVzZXI6UzNuaGEh\r\n"));
  const QByteArray vCorpo = vPedido.mid(vPedido.indexOf("\r\n\r\n") + 4);
  const QString vMaquina = FBanco.Texto("SELECT bkp_maquina FROM backup");
  const QRegularExpression vEsperado(
      "^\\{\"target\":\"backup\",\"cnpj\":\"12\\.345\\.678/0001-90\","
      "\"fantasia\":\"Hotel \\\\\"Mar\\\\\" Ação\",\"data\":\"\\d{4}/\\d\\d/\\d\\d "
      "\\d\\d:\\d\\d:\\d\\d\",\"computador\":\"" +
      QRegularExpression::escape(vMaquina) + "\",\"status\":\"O\"\\}$");
  EXPECT_TRUE(vEsperado.match(QString::fromUtf8(vCorpo)).hasMatch()) << vCorpo.toStdString();

  // The answer goes to the log and to its file; the address file is not written.
  EXPECT_TRUE(s.Saida.contains("{\"status\":\"registrado\"}\n")) << s.Saida.toStdString();
  const QString vLinha = Log("erro_encaminhar_dados_backup.txt");
  EXPECT_TRUE(QRegularExpression("^\\[[^\\]]+\\] \\{\"status\":\"registrado\"\\}\r\n$")
                  .match(vLinha)
                  .hasMatch())
      << vLinha.toStdString();
  EXPECT_EQ(Log("erro_pegar_ip_externo.txt"), "<ausente>");
  // No credential reached the terminal or the files.
  for (const QString &t : {s.Saida, s.Erros, vLinha})
    EXPECT_FALSE(t.contains("S3nha") || t.contains("cG9ydGFs") || t.contains(cSenhaCifrada));
}

struct TCasoSemRelatorio {
  const char *Nome;
  int StatusEco;
  QByteArray PaginaEco;
  QString Excluido;
  QString FimDaLinha;
};

TEST_F(TExecucaoCliTeste, SemRelatorioGravaALinhaDoEndereco) {
  const QList<TCasoSemRelatorio> vCasos = {
      {"endereço excluído", 200, "IP: 200.9.9.9", "200.9.9.9", "200.9.9.9"},
      {"busca falhou", 503, "Service Unavailable", "200.9.9.9", "ERRO"},
  };
  QDir().mkpath(Debug());
  for (const TCasoSemRelatorio &c : vCasos) {
    QFile::remove(Debug() + "erro_pegar_ip_externo.txt");
    teste::TServidorTeste vPortal(Portal());
    teste::TServidorTeste vEco(Eco(c.StatusEco, c.PaginaEco));
    Configurar(vPortal.Base(), vEco.Base() + "/", c.Excluido);
    const TSaida s = Rodar();
    EXPECT_EQ(s.Codigo, 0) << c.Nome << s.Erros.toStdString();
    EXPECT_TRUE(vPortal.Pedidos().isEmpty()) << c.Nome;
    EXPECT_EQ(vEco.Pedidos().size(), 1) << c.Nome;
    const QString vLinha = Log("erro_pegar_ip_externo.txt");
    // "[" now "]" " " now address: the date and time twice (each read anew, so
    // the second may be a second later), the address glued on.
    const auto m = QRegularExpression("^\\[([^\\]]+)\\] (.+)" +
                                      QRegularExpression::escape(c.FimDaLinha) + "\r\n$")
                       .match(vLinha);
    ASSERT_TRUE(m.hasMatch()) << c.Nome << ": " << vLinha.toStdString();
    EXPECT_EQ(m.captured(2).size(), m.captured(1).size()) << vLinha.toStdString();
    EXPECT_EQ(m.captured(2).left(10), m.captured(1).left(10)) << vLinha.toStdString();
    EXPECT_EQ(Log("erro_encaminhar_dados_backup.txt"), "<ausente>") << c.Nome;
  }
  EXPECT_EQ(FBanco.Inteiro("SELECT COUNT(*) FROM backup"), 2);
}

TEST_F(TExecucaoCliTeste, SemPastaDebugNenhumArquivo) {
  teste::TServidorTeste vPortal(Portal());
  teste::TServidorTeste vEco(Eco(200, "200.1.2.3"));
  Configurar(vPortal.Base(), vEco.Base() + "/", "");
  const TSaida s = Rodar();
  EXPECT_EQ(s.Codigo, 0) << s.Erros.toStdString();
  EXPECT_EQ(vPortal.Pedidos().size(), 1);
  EXPECT_TRUE(s.Saida.contains("{\"status\":\"registrado\"}"));
  EXPECT_FALSE(QFileInfo::exists(Debug()));
}

} // namespace

namespace {

// pVariavel ("http_proxy" or "https_proxy") sends every plain HTTP or every
// HTTPS request of the run through pProxy, so that a request of that kind to
// any host at all would reach that recording server.
QProcessEnvironment ComProxy(const char *pVariavel, const teste::TServidorTeste &pProxy) {
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  for (const char *v : {"no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY", "http_proxy",
                        "https_proxy", "HTTPS_PROXY"})
    e.remove(v);
  e.insert(pVariavel, pProxy.Base());
  return e;
}

struct TCasoNaoConfigurado {
  const char *Nome;
  bool SemPortal; // no HOST and no URL
  bool SemEco;    // no URL_IP_EXTERNO
  QString Arquivo;
  QString Padrao; // the log file's line
};

TEST_F(TExecucaoCliTeste, SemEnderecoNenhumPedidoSai) {
  const QList<TCasoNaoConfigurado> vCasos = {
      {"portal sem HOST nem URL", true, false, "erro_encaminhar_dados_backup.txt",
       u"^\\[[^\\]]+\\] Portal não configurado: [^\r\n]+\r\n$"_qs},
      {"busca sem endereço", false, true, "erro_pegar_ip_externo.txt",
       "^\\[[^\\]]+\\] [^\r\n]+ERRO\r\n$"},
      // The lookup's failure does not hide the portal that is not set up.
      {"nem portal nem busca", true, true, "erro_pegar_ip_externo.txt",
       "^\\[[^\\]]+\\] [^\r\n]+ERRO\r\n$"},
  };
  QDir().mkpath(Debug());
  for (const TCasoNaoConfigurado &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    QDir(Debug()).removeRecursively();
    QDir().mkpath(Debug());
    teste::TServidorTeste vPortal(Portal());
    teste::TServidorTeste vEco(Eco(200, "IP: 200.1.2.3"));
    Configurar(c.SemPortal ? QString() : vPortal.Base(), c.SemEco ? QString() : vEco.Base() + "/",
               "");
    teste::TServidorTeste vRegistro([] {
      teste::TRespostaTeste r;
      r.Corpo = "IP: 177.1.1.1";
      return r;
    }());
    // The portal's requests are HTTPS, the lookup's plain HTTP.
    const TSaida s = Rodar(ComProxy(c.SemPortal ? "https_proxy" : "http_proxy", vRegistro));
    EXPECT_EQ(s.Codigo, 0) << s.Erros.toStdString();
    EXPECT_EQ(FBanco.Inteiro("SELECT COUNT(*) FROM backup WHERE bkp_status = 'OK'"), 1);
    FBanco.Executar("DELETE FROM backup");
    // No request reached the proxy or the portal.
    EXPECT_TRUE(vRegistro.Pedidos().isEmpty()) << vRegistro.Pedidos().value(0).toStdString();
    EXPECT_TRUE(vPortal.Pedidos().isEmpty());
    const QString vLinha = Log(c.Arquivo);
    EXPECT_TRUE(QRegularExpression(c.Padrao).match(vLinha).hasMatch()) << vLinha.toStdString();
    if (c.SemPortal) {
      EXPECT_TRUE(s.Saida.contains(u"Portal não configurado: "_qs)) << s.Saida.toStdString();
    }
  }
}

TEST_F(TExecucaoCliTeste, RespostaComControlesViraUmaLinha) {
  teste::TRespostaTeste r = Portal();
  // Escape sequences (title, colour, 8-bit CSI), a line break that would forge
  // a dated line, a Unicode line separator, a tab and accented letters.
  r.Corpo = "\x1b]0;titulo\x07\x1b[31mvermelho\x1b[0m\tfim\r\n[01/01/2026 00:00:00] forjada"
            "\n\xc2\x9b"
            "2J\xe2\x80\xa8"
            "a\xc3\xa7\xc3\xa3o";
  teste::TServidorTeste vPortal(r);
  teste::TServidorTeste vEco(Eco(200, "IP: 200.1.2.3"));
  Configurar(vPortal.Base(), vEco.Base() + "/", "");
  QDir().mkpath(Debug());
  const TSaida s = Rodar();
  EXPECT_EQ(s.Codigo, 0) << s.Erros.toStdString();
  ASSERT_EQ(vPortal.Pedidos().size(), 1);
  // Every control character but the tab became a blank; the rest is as sent.
  const QString vEsperado =
      u" ]0;titulo  [31mvermelho [0m\tfim  [01/01/2026 00:00:00] forjada  2J ação"_qs;
  EXPECT_TRUE(s.Saida.contains("\n" + vEsperado + "\n")) << s.Saida.toStdString();
  for (QChar c : s.Saida)
    EXPECT_TRUE(c == u'\n' || c == u'\t' || c.category() != QChar::Other_Control)
        << int(c.unicode());
  // One line in the log file, in its code page.
  const QByteArray vArquivo = teste::LerArquivo(Debug() + "erro_encaminhar_dados_backup.txt");
  EXPECT_EQ(vArquivo.count('\n'), 1);
  EXPECT_EQ(vArquivo.count('\r'), 1);
  EXPECT_TRUE(vArquivo.endsWith(
      " ]0;titulo  [31mvermelho [0m\tfim  [01/01/2026 00:00:00] forjada  2J a\xe7\xe3o\r\n"))
      << vArquivo.toStdString();
}

TEST_F(TExecucaoCliTeste, AvisoQuandoAConfiguracaoPodeSerLida) {
  const QString cAviso = u"Atenção: o arquivo \""_qs + FBanco.PastaExecutavel() +
                         u"orvobackup.ini\" guarda senhas e pode ser lido por outros usuários; "
                         u"deixe a leitura só para o dono (chmod 600)."_qs;
  struct TCaso {
    QFileDevice::Permissions Permissoes;
    bool Aviso;
  };
  const auto vDono = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  const QList<TCaso> vCasos = {
      {vDono, false},
      {vDono | QFileDevice::ReadGroup, true},
      {vDono | QFileDevice::ReadOther, true},
      {vDono | QFileDevice::ReadGroup | QFileDevice::ReadOther, true},
      {vDono | QFileDevice::WriteGroup, false},
  };
  Configurar("", "", ""); // no portal, no lookup
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(int(c.Permissoes));
    ASSERT_TRUE(QFile::setPermissions(FBanco.PastaExecutavel() + "orvobackup.ini", c.Permissoes));
    const TSaida s = Rodar();
    // The program kept working.
    EXPECT_EQ(s.Codigo, 0) << s.Erros.toStdString();
    EXPECT_EQ(s.Erros.split(u'\n').count(cAviso), c.Aviso ? 1 : 0) << s.Erros.toStdString();
    EXPECT_EQ(s.Erros.count(u"Atenção: o arquivo"_qs), c.Aviso ? 1 : 0);
    EXPECT_FALSE(s.Saida.contains(u"Atenção"_qs));
  }
}

} // namespace
