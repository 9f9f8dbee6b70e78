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

TEST_F(TIPExternoTeste, PortalBackupChamaABusca) {
  teste::TRespostaTeste r;
  r.Corpo = "IP: 177.8.9.10";
  teste::TServidorTeste vServidor(r);
  Configurar(vServidor.Base() + "/");
  TPortalBackup vPortal;
  EXPECT_EQ(vPortal.GetIPExternoOrvo(), "177.8.9.10");
}

} // namespace
