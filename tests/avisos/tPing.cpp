// The dead-man's ping against a local HTTPS server with the tests'
// throwaway CA: the requests as they arrive, a certificate that names
// another host refused, settings that cannot work, and a service that never
// answers costing no more than its time limit.
#include "uErro.h"
#include "uPing.h"
#include "uServidorTeste.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

TEST(Ping, EnderecoComSufixo) {
  const struct {
    const char *Url, *Sufixo, *Esperado;
  } vCasos[] = {
      {"https://hc.exemplo/abc", "/start", "https://hc.exemplo/abc/start"},
      {"https://hc.exemplo/abc/", "/fail", "https://hc.exemplo/abc/fail"},
      {"https://hc.exemplo/abc/", "", "https://hc.exemplo/abc/"},
      {"http://hc.exemplo:8000/p/a?rid=1", "/start", "http://hc.exemplo:8000/p/a/start?rid=1"},
      {"https://hc.exemplo", "/fail", "https://hc.exemplo/fail"},
  };
  for (const auto &c : vCasos)
    EXPECT_EQ(TPing::Endereco(c.Url, c.Sufixo), c.Esperado) << c.Url;
}

class TPingTeste : public ::testing::Test {
protected:
  void Configurar(const QString &pMonitoramento) {
    FPasta.EscreverConfigInstalacao("[MONITORAMENTO]\r\n" + pMonitoramento);
  }
  teste::TPastaExecutavelTeste FPasta;
};

teste::TRespostaTeste Servico() {
  teste::TRespostaTeste r;
  r.Tls = true;
  r.Corpo = "OK";
  return r;
}

TEST_F(TPingTeste, PedidosChegamComOCorpo) {
  teste::TServidorTeste vServico(Servico());
  Configurar("URL_AVISO=" + vServico.Base() +
             "/hc/abc\r\nCA_CERTIFICADOS=" + teste::Certificados().CA + "\r\n");
  const TPing vPing;
  ASSERT_TRUE(vPing.Ativo()) << vPing.Problema().toStdString();
  vPing.Enviar("/start");
  vPing.Enviar("/fail", u"Espaço insuficiente na pasta"_qs);
  vPing.Enviar("");
  const auto vPedidos = vServico.Pedidos();
  ASSERT_EQ(vPedidos.size(), 3);
  EXPECT_TRUE(vPedidos[0].startsWith("POST /hc/abc/start HTTP/1.1\r\n"));
  EXPECT_TRUE(vPedidos[0].endsWith("\r\n\r\n"));
  EXPECT_TRUE(vPedidos[1].startsWith("POST /hc/abc/fail HTTP/1.1\r\n"));
  EXPECT_TRUE(vPedidos[1].endsWith(u"\r\n\r\nEspaço insuficiente na pasta"_qs.toUtf8()));
  EXPECT_TRUE(vPedidos[2].startsWith("POST /hc/abc HTTP/1.1\r\n"));
}

TEST_F(TPingTeste, CertificadoDeOutroNomeOuErroDoServicoFalham) {
  struct TCaso {
    const char *Nome;
    teste::TRespostaTeste Resposta;
    const char *Motivo;
    int Pedidos;
  };
  teste::TRespostaTeste vOutroNome = Servico();
  vOutroNome.OutroNome = true;
  teste::TRespostaTeste vErro = Servico();
  vErro.Status = 404;
  const QList<TCaso> vCasos = {
      {"outro nome", vOutroNome, "Aviso de monitoramento não enviado: ", 0},
      {"404", vErro, "Aviso de monitoramento recusado: o serviço respondeu 404.", 1},
  };
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    teste::TServidorTeste vServico(c.Resposta);
    Configurar("URL_AVISO=" + vServico.Base() +
               "/hc\r\nCA_CERTIFICADOS=" + teste::Certificados().CA + "\r\n");
    try {
      TPing().Enviar("/start");
      ADD_FAILURE() << "sent";
    } catch (const EErro &e) {
      EXPECT_TRUE(e.Mensagem().startsWith(QString::fromUtf8(c.Motivo)))
          << e.Mensagem().toStdString();
    }
    EXPECT_EQ(vServico.Pedidos().size(), c.Pedidos);
  }
}

TEST_F(TPingTeste, ConfiguracaoQueNaoFuncionaDizPorque) {
  const struct {
    const char *Config;
    bool Ativo;
    const char *Problema;
  } vCasos[] = {
      {"", false, ""},
      {"URL_AVISO=https://hc.exemplo/abc\r\n", true, ""},
      {"URL_AVISO=ftp://hc.exemplo/abc\r\n", false, "[MONITORAMENTO] URL_AVISO deve começar"},
      {"URL_AVISO=hc.exemplo/abc\r\n", false, "[MONITORAMENTO] URL_AVISO deve começar"},
      {"URL_AVISO=https:///abc\r\n", false, "[MONITORAMENTO] URL_AVISO não tem servidor"},
  };
  for (const auto &c : vCasos) {
    SCOPED_TRACE(c.Config);
    Configurar(c.Config);
    const TPing p;
    EXPECT_EQ(p.Ativo(), c.Ativo);
    EXPECT_EQ(p.Problema().left(QString::fromUtf8(c.Problema).size()),
              QString::fromUtf8(c.Problema));
    EXPECT_EQ(p.Problema().isEmpty(), !*c.Problema);
    // The address may carry a token: never in the text.
    EXPECT_FALSE(p.Problema().contains("hc.exemplo"));
  }
}

TEST_F(TPingTeste, ServicoParadoCustaSoOTempoLimite) {
  teste::TRespostaTeste r = Servico();
  r.Parado = true;
  teste::TServidorTeste vServico(r);
  Configurar("URL_AVISO=" + vServico.Base() +
             "/hc\r\nTEMPO_AVISO=2\r\nCA_CERTIFICADOS=" + teste::Certificados().CA + "\r\n");
  QElapsedTimer t;
  t.start();
  EXPECT_THROW(TPing().Enviar("/start"), EErro);
  // 2 s, with room for a loaded machine; without the limit, 15 s.
  EXPECT_LT(t.elapsed(), 8000);
  EXPECT_GE(t.elapsed(), 1500);
}

} // namespace
