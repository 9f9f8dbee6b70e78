// The public address lookup against a real local HTTP server.
#include "uIPExterno.h"
#include "uPortalBackup.h"
#include "uServidorTeste.h"

#include <gtest/gtest.h>

namespace {

struct TCasoIP {
  const char *Nome;
  int Status;
  QByteArray Tipo;
  QByteArray Corpo;
  QStringList Cabecalhos;
  QString Resultado;
};

class TIPExternoTeste : public ::testing::Test {
protected:
  void Configurar(const QString &pEndereco) {
    FPasta.EscreverConfigInstalacao("[PORTAL]\r\nURL_IP_EXTERNO=" + pEndereco +
                                    "\r\nTEMPO_CONEXAO=2\r\nTEMPO_TOTAL=2\r\n");
  }
  teste::TPastaExecutavelTeste FPasta;
};

TEST_F(TIPExternoTeste, RespostasDoServico) {
  const QList<TCasoIP> vCasos = {
      {"endereço simples",
       200,
       "text/html",
       "<html><head><title>Current IP Check</title></head><body>Current IP Address: "
       "200.150.10.20</body></html>\r\n",
       {},
       "200.150.10.20"},
      {"outros dígitos na página",
       200,
       "text/html",
       "<html><title>IP v2.1</title><body>Seu IP: 189.4.77.3 <b>h1</b></body></html>",
       {},
       "2.1189.4.77.31"},
      {"página sem dígitos", 200, "text/html", "<html><body>sem endereço</body></html>", {}, ""},
      {"página vazia", 200, "text/plain", "", {}, ""},
      {"outro conjunto de caracteres",
       200,
       "text/html; charset=ISO-8859-1",
       "Endere\xE7o: 10.0.0.7",
       {},
       "10.0.0.7"},
      {"204 sem corpo", 204, "", "", {}, ""},
      {"404", 404, "text/html", "<h1>404 Not Found 1.2.3.4</h1>", {}, "ERRO"},
      {"503", 503, "text/html", "Service Unavailable 5.6.7.8", {}, "ERRO"},
      {"500", 500, "text/plain", "1.2.3.4", {}, "ERRO"},
  };
  for (const TCasoIP &c : vCasos) {
    teste::TRespostaTeste r;
    r.Status = c.Status;
    r.Tipo = c.Tipo;
    r.Corpo = c.Corpo;
    r.Cabecalhos = c.Cabecalhos;
    teste::TServidorTeste vServidor(r);
    Configurar(vServidor.Base() + "/");
    EXPECT_EQ(GetIPExternoOrvo(), c.Resultado) << c.Nome;
    const auto vPedidos = vServidor.Pedidos();
    ASSERT_EQ(vPedidos.size(), 1) << c.Nome;
    EXPECT_TRUE(vPedidos[0].startsWith("GET / HTTP/1.1\r\n")) << vPedidos[0].toStdString();
  }
}

TEST_F(TIPExternoTeste, RedirecionamentoNaoESeguido) {
  // The redirection points at a server that would answer with an address.
  teste::TRespostaTeste vDestino;
  vDestino.Corpo = "201.1.2.3";
  teste::TServidorTeste vServidorDestino(vDestino);
  teste::TRespostaTeste vRedireciona;
  vRedireciona.Status = 302;
  vRedireciona.Tipo = "text/html";
  vRedireciona.Corpo = "<a href=\"x\">9.9.9.9</a>";
  vRedireciona.Cabecalhos = {"Location: " + vServidorDestino.Base() + "/"};
  teste::TServidorTeste vServidor(vRedireciona);
  Configurar(vServidor.Base() + "/");
  EXPECT_EQ(GetIPExternoOrvo(), "ERRO");
  EXPECT_EQ(vServidor.Pedidos().size(), 1);
  EXPECT_TRUE(vServidorDestino.Pedidos().isEmpty());
}

TEST_F(TIPExternoTeste, ServicoInalcancavel) {
  teste::TRespostaTeste vParado;
  vParado.Parado = true;
  teste::TServidorTeste vServidorParado(vParado);
  const QStringList vEnderecos = {
      "http://nao-existe.invalid/", QString("http://127.0.0.1:%1/").arg(teste::PortaFechada()),
      vServidorParado.Base() + "/", // cut off by the time limit
      "",                           // not configured
  };
  for (const QString &vEndereco : vEnderecos) {
    Configurar(vEndereco);
    EXPECT_EQ(GetIPExternoOrvo(), "ERRO") << vEndereco.toStdString();
  }
}

TEST_F(TIPExternoTeste, SemEnderecoNenhumPedidoSai) {
  // A recording server is the proxy of every request: a request to any host
  // at all would reach it (the last case shows that it does).
  teste::TRespostaTeste r;
  r.Corpo = "IP: 177.1.1.1";
  teste::TServidorTeste vProxy(r);
  teste::TProxyTeste vComProxy(vProxy.Base());
  struct TCaso {
    QString Endereco;
    QString Resultado;
    int Pedidos;
  };
  const QList<TCaso> vCasos = {
      {"", "ERRO", 0},
      {"http://", "ERRO", 0},
      {"http:///200.1.2.3/", "ERRO", 0},
      {"http://usuario@/ip", "ERRO", 0},
      {"http://eco.invalid/", "177.1.1.1", 1},
  };
  for (const TCaso &c : vCasos) {
    const qsizetype vAntes = vProxy.Pedidos().size();
    Configurar(c.Endereco);
    EXPECT_EQ(GetIPExternoOrvo(), c.Resultado) << c.Endereco.toStdString();
    EXPECT_EQ(vProxy.Pedidos().size() - vAntes, c.Pedidos) << c.Endereco.toStdString();
  }
  EXPECT_TRUE(vProxy.Pedidos().constLast().startsWith("GET http://eco.invalid/ HTTP/1.1\r\n"));
}

TEST_F(TIPExternoTeste, RespostaGrandeOuQuebradaDaErro) {
  constexpr qint64 cLimite = 4096;
  constexpr qint64 cEnorme = qint64(256) * 1024 * 1024;
  struct TCaso {
    const char *Nome;
    qint64 Tamanho;
    bool SemComprimento;
    qint64 CortarApos;
    double Gotejar;
    bool Aceita;
  };
  const QList<TCaso> vCasos = {
      {"exatamente o limite", cLimite, false, -1, 0, true},
      {"um byte além", cLimite + 1, false, -1, 0, false},
      {"um byte além, sem comprimento", cLimite + 1, true, -1, 0, false},
      {"enorme com comprimento", cEnorme, false, -1, 0, false},
      {"enorme sem comprimento", cEnorme, true, -1, 0, false},
      {"conexão fechada no meio", 1000, false, 10, 0, false},
      {"resposta gotejando além do tempo total", 1000, false, -1, 0.4, false},
  };
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    teste::TRespostaTeste r;
    r.Tipo = "text/plain";
    r.Corpo = "1.2.3.4 ";
    r.Tamanho = c.Tamanho;
    r.SemComprimento = c.SemComprimento;
    r.CortarApos = c.CortarApos;
    r.Gotejar = c.Gotejar;
    teste::TServidorTeste vServidor(r);
    Configurar(vServidor.Base() + "/");
    const qint64 vPicoAntes = teste::PicoMemoria();
    const QString vResultado = GetIPExternoOrvo();
    if (c.Aceita)
      EXPECT_EQ(vResultado, QString("1.2.3.4").repeated(cLimite / 8));
    else
      EXPECT_EQ(vResultado, "ERRO");
    // What the process held never came near the size of the answer.
    EXPECT_LT(teste::PicoMemoria() - vPicoAntes, 16 * 1024 * 1024);
    EXPECT_EQ(vServidor.Pedidos().size(), 1);
  }
}

TEST_F(TIPExternoTeste, PortalBackupChamaABusca) {
  teste::TRespostaTeste r;
  r.Corpo = "IP: 177.8.9.10";
  teste::TServidorTeste vServidor(r);
  Configurar(vServidor.Base() + "/");
  TPortalBackup vPortal;
  EXPECT_EQ(vPortal.GetIPExternoOrvo(), "177.8.9.10");
}

} // namespace
