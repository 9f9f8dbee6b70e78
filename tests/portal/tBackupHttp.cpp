// The portal client against a real local HTTPS server that records every
// byte it receives.
#include "uBackupHttp.h"
#include "uBancoTeste.h"
#include "uErro.h"
#include "uServidorTeste.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using THttpCommand = TBackupHttp::THttpCommand;

// Collects what the program writes to its diagnostic output.
class TDiagnosticos {
public:
  TDiagnosticos() {
    Linhas().clear();
    FAnterior = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &pTexto) { Linhas() << pTexto; });
  }
  ~TDiagnosticos() { qInstallMessageHandler(FAnterior); }
  static QStringList &Linhas() {
    static QStringList vLinhas;
    return vLinhas;
  }

private:
  QtMessageHandler FAnterior;
};

teste::TRespostaTeste Https(int pStatus, const QByteArray &pTipo = "application/json",
                            const QByteArray &pCorpo = "{}") {
  teste::TRespostaTeste r;
  r.Status = pStatus;
  r.Tipo = pTipo;
  r.Corpo = pCorpo;
  r.Tls = true;
  return r;
}

// The header lines of a recorded request, without the request line.
QList<QByteArray> Cabecalhos(const QByteArray &pPedido) {
  QList<QByteArray> vLinhas = pPedido.left(pPedido.indexOf("\r\n\r\n")).split('\n');
  vLinhas.removeFirst();
  for (QByteArray &l : vLinhas)
    l = l.trimmed();
  return vLinhas;
}

QByteArray Cabecalho(const QByteArray &pPedido, const QByteArray &pNome) {
  for (const QByteArray &l : Cabecalhos(pPedido))
    if (l.toLower().startsWith(pNome.toLower() + ":"))
      return l.mid(pNome.size() + 1).trimmed();
  return {};
}

QByteArray Corpo(const QByteArray &pPedido) { return pPedido.mid(pPedido.indexOf("\r\n\r\n") + 4); }

class TBackupHttpTeste : public ::testing::Test {
protected:
  // orvo.ini points the client at pBase; orvobackup.ini trusts the test CA.
  void Configurar(const QString &pBase, const QString &pExtra = QString()) {
    FPasta.EscreverOrvoIni("[BACKUP]\r\nURL=" + pBase + "\r\n");
    FPasta.EscreverConfigInstalacao("[PORTAL]\r\nHOST=portal.invalid\r\nCA_CERTIFICADOS=" +
                                    teste::Certificados().CA + "\r\n" + pExtra);
  }
  teste::TPastaExecutavelTeste FPasta;
};

TEST_F(TBackupHttpTeste, PostEnviaExatamenteOsBytesEsperados) {
  teste::TServidorTeste vServidor(
      Https(200, "application/json; charset=utf-8", u"{\"ok\":\"ação\"}"_qs.toUtf8()));
  Configurar(vServidor.Base() + "/2.0/api");
  const QString vCorpo = u"{\"fantasia\":\"Hotel Ação\"}"_qs;
  const QString vResposta =
      TBackupHttp::GetInstance()->Post("/register_backup", vCorpo, "usuario", "senha");
  EXPECT_EQ(vResposta, u"{\"ok\":\"ação\"}"_qs);

  const auto vPedidos = vServidor.Pedidos();
  ASSERT_EQ(vPedidos.size(), 1);
  const QByteArray vEsperado = "POST /2.0/api/register_backup HTTP/1.1\r\n"
                               "Host: 127.0.0.1:" +
                               QByteArray::number(vServidor.Porta()) +
                               "\r\n"
                               "Accept: application/json\r\n"
                               "Content-Type: application/json\r\n"
                               "Accept-Charset: utf-8\r\n"
                               "Authorization: Basic dXN1YXJpbzpzZW5oYQ==\r\n"
                               "Content-Length: " +
                               QByteArray::number(vCorpo.toUtf8().size()) + "\r\n\r\n" +
                               vCorpo.toUtf8();
  EXPECT_EQ(vPedidos[0], vEsperado) << vPedidos[0].toStdString();
}

struct TCredenciais {
  QString Usuario;
  QString Senha;
  QByteArray Autorizacao; // expected header value; empty = no header
};

TEST_F(TBackupHttpTeste, AutorizacaoSoComUsuarioESenha) {
  // Expected values made with: printf '%s' 'user:pass' | base64 -w0
  const QList<TCredenciais> vCasos = {
      {"usuario", "", ""},
      {"", "senha", ""},
      {"", "", ""},
      {u"josé"_qs, u"señha€"_qs, "Basic am9zw6k6c2XDsWhh4oKs"},
      {QString(40, u'u'), QString(40, u'p'),
       "Basic "
       "dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dTpwcHBwcHBwcHBwcHBwcHBwcHBw"
       "cHBwcHBwcHBwcHBwcHBwcHBwcHBw"},
  };
  for (const TCredenciais &c : vCasos) {
    teste::TServidorTeste vServidor(Https(200));
    Configurar(vServidor.Base());
    TBackupHttp::GetInstance()->Post("/x", "{}", c.Usuario, c.Senha);
    const auto vPedidos = vServidor.Pedidos();
    ASSERT_EQ(vPedidos.size(), 1);
    const QByteArray vPedido = vPedidos[0];
    EXPECT_EQ(Cabecalho(vPedido, "Authorization"), c.Autorizacao) << vPedido.toStdString();
    // One line: the header section is the fixed set of lines and nothing more.
    EXPECT_EQ(Cabecalhos(vPedido).size(), c.Autorizacao.isEmpty() ? 5 : 6) << vPedido.toStdString();
  }
}

TEST_F(TBackupHttpTeste, RespostasDeErroVoltamComoTexto) {
  struct TCaso {
    int Status;
    QByteArray Tipo;
    QByteArray Corpo;
    QString Texto;
  };
  const QList<TCaso> vCasos = {
      {401, "application/json", "{\"erro\":\"não autorizado\"}",
       u"{\"erro\":\"não autorizado\"}"_qs},
      {500, "text/html; charset=ISO-8859-1", "<h1>Erro interno: falha na conex\xE3o</h1>",
       u"<h1>Erro interno: falha na conexão</h1>"_qs},
      {200, "text/plain", "", ""},
      {404, "", "sem tipo: ação", u"sem tipo: ação"_qs},
  };
  for (const TCaso &c : vCasos) {
    teste::TServidorTeste vServidor(Https(c.Status, c.Tipo, c.Corpo));
    Configurar(vServidor.Base());
    QString vResposta;
    EXPECT_NO_THROW(vResposta = TBackupHttp::GetInstance()->Post("/r", "{}", "u", "p"));
    EXPECT_EQ(vResposta, c.Texto) << c.Status;
  }
}

TEST_F(TBackupHttpTeste, OutrosMetodos) {
  struct TCaso {
    THttpCommand Comando;
    QByteArray Linha;
    bool ComCorpo;
  };
  const QList<TCaso> vCasos = {
      {THttpCommand::hcDelete, "DELETE /api/recurso HTTP/1.1", false},
      {THttpCommand::hcGet, "GET /api/recurso HTTP/1.1", false},
      {THttpCommand::hcPut, "PUT /api/recurso HTTP/1.1", true},
  };
  for (const TCaso &c : vCasos) {
    teste::TServidorTeste vServidor(Https(200, "application/json", "resposta"));
    Configurar(vServidor.Base());
    TBackupHttp vHttp;
    const QString vResposta = vHttp.DoRequest(c.Comando, vHttp.GetUrl("/api/recurso"), "ção");
    EXPECT_EQ(vResposta, "resposta");
    const auto vPedidos = vServidor.Pedidos();
    ASSERT_EQ(vPedidos.size(), 1);
    EXPECT_TRUE(vPedidos[0].startsWith(c.Linha + "\r\n")) << vPedidos[0].toStdString();
    EXPECT_EQ(Cabecalho(vPedidos[0], "Content-Type"), "application/json");
    EXPECT_EQ(Corpo(vPedidos[0]), c.ComCorpo ? QByteArray("\xC3\xA7\xC3\xA3o") : QByteArray());
  }
  EXPECT_EQ(TBackupHttp::GetCommandStr(THttpCommand::hcPost), "POST");
  EXPECT_EQ(TBackupHttp::GetCommandStr(static_cast<THttpCommand>(9)), "");
}

TEST_F(TBackupHttpTeste, CorpoGrandeSaiDeUmaVez) {
  // Over 1 MiB: sent at once, without waiting for "100 Continue".
  teste::TServidorTeste vServidor(Https(200, "text/plain", "recebido"));
  Configurar(vServidor.Base());
  const QString vCorpo = "{\"x\":\"" + QString(1536 * 1024, u'a') + "\"}";
  EXPECT_EQ(TBackupHttp::GetInstance()->Post("/grande", vCorpo, "u", "p"), "recebido");
  const auto vPedidos = vServidor.Pedidos();
  ASSERT_EQ(vPedidos.size(), 1);
  EXPECT_EQ(Cabecalho(vPedidos[0], "Expect"), "");
  EXPECT_EQ(Cabecalho(vPedidos[0], "Content-Length"), QByteArray::number(vCorpo.size()));
  EXPECT_EQ(Corpo(vPedidos[0]), vCorpo.toUtf8());
}

TEST_F(TBackupHttpTeste, EnderecoDoPortal) {
  TBackupHttp vHttp;
  FPasta.EscreverConfigInstalacao("[PORTAL]\r\nHOST=portal.exemplo.com.br\r\n");
  // No orvo.ini, an orvo.ini without the key, and a key with nothing after "=".
  EXPECT_EQ(vHttp.GetUrl("/register_backup"),
            "https://portal.exemplo.com.br/2.0/api/register_backup");
  FPasta.EscreverOrvoIni("[BD]\r\nCAMBD=c:\\orvo\\\r\n");
  EXPECT_EQ(vHttp.GetUrl("/x"), "https://portal.exemplo.com.br/2.0/api/x");
  FPasta.EscreverOrvoIni("[BACKUP]\r\nURL=\r\n");
  EXPECT_EQ(vHttp.GetUrl(""), "https://portal.exemplo.com.br/2.0/api");
  // The resource is appended as it stands.
  FPasta.EscreverOrvoIni("[backup]\r\nurl=https://outro.exemplo/api/\r\n");
  EXPECT_EQ(vHttp.GetUrl("/register_backup"), "https://outro.exemplo/api//register_backup");
  EXPECT_EQ(vHttp.GetUrl(""), "https://outro.exemplo/api/");
}

TEST_F(TBackupHttpTeste, InstanciaViveSoEnquantoAlguemASegura) {
  std::weak_ptr<IBackupHttp> vPrimeira;
  {
    auto a = TBackupHttp::GetInstance();
    auto b = TBackupHttp::GetInstance();
    EXPECT_EQ(a, b);
    vPrimeira = a;
    static_cast<TBackupHttp &>(*a).SetUser("guardado");
  }
  EXPECT_TRUE(vPrimeira.expired());
  auto c = TBackupHttp::GetInstance();
  EXPECT_EQ(static_cast<TBackupHttp &>(*c).User(), ""); // a fresh instance
  EXPECT_EQ(static_cast<TBackupHttp &>(*c).Password(), "");
}

struct TFalha {
  const char *Nome;
  QString Base;
  QString Mensagem; // part of the failure text
};

TEST_F(TBackupHttpTeste, FalhasDeEnvioLevantamErroSemSegredo) {
  teste::TServidorTeste vParado([] {
    teste::TRespostaTeste r;
    r.Parado = true;
    r.Tls = true;
    return r;
  }());
  teste::TRespostaTeste vSemCA = Https(200);
  teste::TServidorTeste vOutroCA(vSemCA);
  const QList<TFalha> vCasos = {
      {"nome que não resolve", "https://nao-existe.invalid/api", "nao-existe.invalid"},
      {"porta fechada", QString("https://127.0.0.1:%1/api").arg(teste::PortaFechada()),
       "Failed to connect"},
      {"servidor parado", vParado.Base() + "/api", "timed out"},
      {"endereço inválido", "nada://x", "nada"},
  };
  for (const TFalha &c : vCasos) {
    Configurar(c.Base, "TEMPO_CONEXAO=2\r\nTEMPO_TOTAL=2\r\n");
    TDiagnosticos vDiagnosticos;
    QElapsedTimer vRelogio;
    vRelogio.start();
    try {
      TBackupHttp::GetInstance()->Post("/register_backup", "{}", "usuario-secreto",
                                       "senha-secreta");
      ADD_FAILURE() << c.Nome << ": no error";
    } catch (const EErro &e) {
      EXPECT_TRUE(e.Mensagem().contains(c.Mensagem, Qt::CaseInsensitive))
          << c.Nome << ": " << e.Mensagem().toStdString();
      EXPECT_FALSE(e.Mensagem().contains("secret")) << c.Nome;
      // DoErrorRequest ran once, before the failure reached the caller.
      ASSERT_EQ(TDiagnosticos::Linhas().size(), 1) << c.Nome;
      EXPECT_EQ(TDiagnosticos::Linhas()[0],
                "Erro: POST " + c.Base + "/register_backup " + e.Mensagem())
          << c.Nome;
      EXPECT_FALSE(TDiagnosticos::Linhas()[0].contains("secret"));
      EXPECT_FALSE(TDiagnosticos::Linhas()[0].contains("Basic"));
    }
  }
}

TEST_F(TBackupHttpTeste, CertificadoNaoConfiavelERecusado) {
  teste::TServidorTeste vServidor(Https(200, "text/plain", "não devia chegar aqui"));
  // No CA setting: the system's store does not know the test CA.
  FPasta.EscreverOrvoIni("[BACKUP]\r\nURL=" + vServidor.Base() + "\r\n");
  FPasta.EscreverConfigInstalacao("[PORTAL]\r\nCA_CERTIFICADOS=\r\n");
  TDiagnosticos vDiagnosticos;
  EXPECT_THROW(TBackupHttp::GetInstance()->Post("/x", "{}", "u", "p"), EErro);
  EXPECT_TRUE(vServidor.Pedidos().isEmpty());
}

TEST_F(TBackupHttpTeste, CertificadoDeOutroNomeERecusado) {
  // The trusted CA signed it, but for another host: only the name check
  // stands between the credentials and this server.
  teste::TRespostaTeste vResposta = Https(200, "text/plain", "não devia chegar aqui");
  vResposta.OutroNome = true;
  teste::TServidorTeste vServidor(vResposta);
  FPasta.EscreverOrvoIni("[BACKUP]\r\nURL=" + vServidor.Base() + "\r\n");
  FPasta.EscreverConfigInstalacao("[PORTAL]\r\nCA_CERTIFICADOS=" + teste::Certificados().CA +
                                  "\r\n");
  TDiagnosticos vDiagnosticos;
  EXPECT_THROW(TBackupHttp::GetInstance()->Post("/x", "{}", "u", "p"), EErro);
  EXPECT_TRUE(vServidor.Pedidos().isEmpty());
  // The same server with its own name's certificate is reached: the refusal
  // above was the name, not the connection.
  teste::TServidorTeste vCerto(Https(200, "text/plain", "ok"));
  FPasta.EscreverOrvoIni("[BACKUP]\r\nURL=" + vCerto.Base() + "\r\n");
  EXPECT_NO_THROW(TBackupHttp::GetInstance()->Post("/x", "{}", "u", "p"));
  EXPECT_EQ(vCerto.Pedidos().size(), 1);
}

TEST_F(TBackupHttpTeste, EnderecoHttpSemTlsNaoRecebeCredenciais) {
  teste::TRespostaTeste vSemTls;
  vSemTls.Corpo = "não devia chegar aqui";
  teste::TServidorTeste vServidor(vSemTls);
  FPasta.EscreverOrvoIni("[BACKUP]\r\nURL=" + vServidor.Base() + "\r\n");
  ASSERT_TRUE(vServidor.Base().startsWith("http://"));
  TDiagnosticos vDiagnosticos;
  EXPECT_THROW(TBackupHttp::GetInstance()->Post("/x", "{}", "usuario", "segredo"), EErro);
  EXPECT_TRUE(vServidor.Pedidos().isEmpty());
}

TEST_F(TBackupHttpTeste, ArquivoCARelativoAPastaDoExecutavel) {
  teste::TServidorTeste vServidor(Https(200, "text/plain", "ok"));
  teste::EscreverArquivo(FPasta.Pasta() + "ca-teste.pem",
                         teste::LerArquivo(teste::Certificados().CA));
  FPasta.EscreverOrvoIni("[BACKUP]\r\nURL=" + vServidor.Base() + "\r\n");
  FPasta.EscreverConfigInstalacao("[PORTAL]\r\nCA_CERTIFICADOS=ca-teste.pem\r\n");
  EXPECT_EQ(TBackupHttp::GetInstance()->Post("/x", "{}", "u", "p"), "ok");
}

} // namespace

namespace {

// Addresses without a host: nothing may leave the machine. A recording
// server acts as the proxy of every request, so a request to any host at all
// would reach it; the last case shows that it does.
TEST_F(TBackupHttpTeste, SemServidorNenhumPedidoSai) {
  teste::TServidorTeste vProxy(teste::TRespostaTeste{});
  teste::TProxyTeste vComProxy(vProxy.Base());
  struct TCaso {
    const char *Nome;
    QString Host; // [PORTAL] HOST
    QString Url;  // [BACKUP] URL
    bool Pedido;  // whether the request goes out
  };
  const QList<TCaso> vCasos = {
      {"sem HOST e sem URL", "", "", false},
      {"URL sem servidor", "portal.invalid", "https:///2.0/api", false},
      {"URL só com porta", "", "https://:443/api", false},
      {"URL só com usuário", "", "https://usuario:segredo@/api", false},
      {"URL sem esquema", "", "portal.invalid/api", false},
      {"HOST configurado", "portal.invalid", "", true},
  };
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    FPasta.EscreverOrvoIni("[BACKUP]\r\nURL=" + c.Url + "\r\n");
    FPasta.EscreverConfigInstalacao("[PORTAL]\r\nHOST=" + c.Host +
                                    "\r\nTEMPO_CONEXAO=2\r\nTEMPO_TOTAL=2\r\n");
    const qsizetype vAntes = vProxy.Pedidos().size();
    TDiagnosticos vDiagnosticos;
    QString vMensagem;
    try {
      TBackupHttp::GetInstance()->Post("/register_backup", "{}", "usuario", "senha");
    } catch (const EErro &e) {
      vMensagem = e.Mensagem();
    }
    EXPECT_EQ(vProxy.Pedidos().size() - vAntes, c.Pedido ? 1 : 0);
    EXPECT_EQ(vMensagem.startsWith(u"Portal não configurado: "_qs), !c.Pedido)
        << vMensagem.toStdString();
    EXPECT_FALSE(vMensagem.contains("segredo"));
    ASSERT_EQ(TDiagnosticos::Linhas().size(), 1);
    EXPECT_FALSE(TDiagnosticos::Linhas()[0].contains("segredo"));
  }
  // The request that went out was meant for the configured host.
  EXPECT_TRUE(vProxy.Pedidos().constLast().startsWith("CONNECT portal.invalid:443 "));
}

teste::TRespostaTeste Hostil(qint64 pTamanho, bool pSemComprimento) {
  teste::TRespostaTeste r = Https(200, "application/json", "{\"a\":\"1.2.3.4\"}");
  r.Tamanho = pTamanho;
  r.SemComprimento = pSemComprimento;
  return r;
}

TEST_F(TBackupHttpTeste, RespostaAlemDoLimiteEInterrompida) {
  constexpr qint64 cLimite = 1024 * 1024;
  constexpr qint64 cEnorme = 256 * cLimite;
  struct TCaso {
    const char *Nome;
    qint64 Tamanho;
    bool SemComprimento;
    bool Aceita;
  };
  const QList<TCaso> vCasos = {
      {"exatamente o limite", cLimite, false, true},
      {"um byte além, sem comprimento", cLimite + 1, true, false},
      {"enorme com comprimento", cEnorme, false, false},
      {"enorme sem comprimento", cEnorme, true, false},
  };
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    teste::TServidorTeste vServidor(Hostil(c.Tamanho, c.SemComprimento));
    Configurar(vServidor.Base());
    TDiagnosticos vDiagnosticos;
    const qint64 vPicoAntes = teste::PicoMemoria();
    try {
      const QString vResposta = TBackupHttp::GetInstance()->Post("/r", "{}", "u", "p");
      EXPECT_TRUE(c.Aceita);
      EXPECT_EQ(vResposta.size(), c.Tamanho);
    } catch (const EErro &e) {
      EXPECT_FALSE(c.Aceita) << e.Mensagem().toStdString();
      EXPECT_EQ(e.Mensagem(), "Resposta interrompida: passa do limite de 1048576 bytes.");
      EXPECT_EQ(TDiagnosticos::Linhas().size(), 1);
    }
    // What the process held never came near the size of the answer.
    EXPECT_LT(teste::PicoMemoria() - vPicoAntes, 32 * cLimite);
  }
}

TEST_F(TBackupHttpTeste, RespostaQuebradaEFalha) {
  struct TCaso {
    const char *Nome;
    qint64 CortarApos;
    double Gotejar;
    QString Padrao; // what the failure says
  };
  const QList<TCaso> vCasos = {
      // The connection closes after 10 of the 1000 bytes announced.
      {"conexão fechada no meio", 10, 0, "transfer closed with 990 bytes remaining"},
      // The first bytes come at once, then one byte every 0.4 s: the total
      // time limit fires with part of the body already received.
      {"resposta gotejando", -1, 0.4,
       "^Operation timed out after \\d+ milliseconds with ([1-9]\\d*) out of 1000 bytes "
       "received$"},
  };
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    teste::TRespostaTeste r = Https(200, "text/plain", "corpo da resposta ");
    r.Tamanho = 1000;
    r.CortarApos = c.CortarApos;
    r.Gotejar = c.Gotejar;
    teste::TServidorTeste vServidor(r);
    Configurar(vServidor.Base(), "TEMPO_CONEXAO=1\r\nTEMPO_TOTAL=2\r\n");
    TDiagnosticos vDiagnosticos;
    try {
      TBackupHttp::GetInstance()->Post("/r", "{}", "u", "p");
      ADD_FAILURE() << "no error";
    } catch (const EErro &e) {
      EXPECT_TRUE(QRegularExpression(c.Padrao).match(e.Mensagem()).hasMatch())
          << e.Mensagem().toStdString();
    }
    EXPECT_EQ(vServidor.Pedidos().size(), 1);
  }
}

TEST_F(TBackupHttpTeste, RedirecionamentoParaHttpNaoESeguido) {
  teste::TRespostaTeste vDestino;
  vDestino.Corpo = "não devia chegar aqui";
  teste::TServidorTeste vServidorDestino(vDestino);
  teste::TRespostaTeste r = Https(302, "text/plain", "movido");
  r.Cabecalhos = {"Location: " + vServidorDestino.Base() + "/register_backup"};
  teste::TServidorTeste vServidor(r);
  Configurar(vServidor.Base());
  // The answer is the redirection's own body, like any other status.
  EXPECT_EQ(TBackupHttp::GetInstance()->Post("/register_backup", "{}", "usuario", "segredo"),
            "movido");
  EXPECT_EQ(vServidor.Pedidos().size(), 1);
  EXPECT_TRUE(vServidorDestino.Pedidos().isEmpty());
}

TEST_F(TBackupHttpTeste, TextoDeErroSemInfoDeUsuario) {
  struct TCaso {
    QString Endereco;
    QString Texto; // the address as the error text shows it
  };
  const QList<TCaso> vCasos = {
      {"https://usr:segredo@portal.exemplo/api", "https://portal.exemplo/api"},
      {"https://usr:segredo@127.0.0.1:99999/api", "https://127.0.0.1:99999/api"},
      {"https://usr:segredo@[::1/api", "https://[::1/api"},
      {"https://usr:se/gr?ed#o@portal.exemplo/api", "https://portal.exemplo/api"},
      {"https://usr:segredo@/api", "https:///api"},
      {"usr:segredo@portal.exemplo/api", "portal.exemplo/api"},
      {"https://usr\r\n:segredo@portal.exemplo/a?b=1", "https://portal.exemplo/a?b=1"},
      {"https://portal.exemplo/a\x1b[31m\r\nb", "https://portal.exemplo/a [31m  b"},
      {"https://portal.exemplo/api", "https://portal.exemplo/api"},
  };
  for (const TCaso &c : vCasos) {
    TDiagnosticos vDiagnosticos;
    const QString vTexto =
        TBackupHttp::DoErrorRequest(THttpCommand::hcPost, c.Endereco, EErro("falha"));
    EXPECT_EQ(vTexto, "Erro: POST " + c.Texto + " falha")
        << c.Endereco.toStdString() << " -> " << vTexto.toStdString();
    EXPECT_EQ(TDiagnosticos::Linhas(), QStringList{vTexto});
  }
  // A request to an address that QUrl rejects: neither the failure nor the
  // diagnostic line carries the user info.
  Configurar("https://usr:segredo@127.0.0.1:99999/api");
  TDiagnosticos vDiagnosticos;
  try {
    TBackupHttp::GetInstance()->Post("/register_backup", "{}", "u", "p");
    ADD_FAILURE() << "no error";
  } catch (const EErro &e) {
    EXPECT_FALSE(e.Mensagem().contains("segredo")) << e.Mensagem().toStdString();
  }
  ASSERT_EQ(TDiagnosticos::Linhas().size(), 1);
  EXPECT_TRUE(TDiagnosticos::Linhas()[0].startsWith(
      "Erro: POST https://127.0.0.1:99999/api/register_backup "))
      << TDiagnosticos::Linhas()[0].toStdString();
}

} // namespace
