// The list of off-site targets and the network folder's settings: the
// order every run and report follows, the names their records and JSON
// keys keep, and [REMOTO_PASTA] refused with a text that names the key.
#include "uDestinoPasta.h"
#include "uDestinoRemoto.h"
#include "uErro.h"
#include "uFerramentasTeste.h"
#include "uPlataforma.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class TDestinosTeste : public ::testing::Test {
protected:
  void SetUp() override { plataforma::DefinirPastaExecutavel(FPasta.path()); }
  void TearDown() override { plataforma::DefinirPastaExecutavel(QString()); }
  void Ini(const QString &pTexto) {
    teste::EscreverArquivo(FPasta.path() + "/orvobackup.ini", pTexto.toUtf8());
  }
  QTemporaryDir FPasta;
};

TEST_F(TDestinosTeste, OrdemNomesERegistrosDeCadaDestino) {
  Ini("");
  const auto vVazios = remoto::Destinos();
  ASSERT_EQ(vVazios.size(), 3u);
  const char *const cEsperados[][3] = {
      {"remoto", "Cópia remota", "estado_copia_remota.txt"},
      {"remoto_s3", "Cópia remota em armazenamento de objetos", "estado_copia_remota_s3.txt"},
      {"remoto_pasta", "Cópia remota em pasta de rede", "estado_copia_remota_pasta.txt"},
  };
  for (std::size_t i = 0; i < vVazios.size(); ++i) {
    SCOPED_TRACE(cEsperados[i][0]);
    EXPECT_EQ(vVazios[i]->Chave(), QString::fromUtf8(cEsperados[i][0]));
    EXPECT_EQ(vVazios[i]->Titulo(), QString::fromUtf8(cEsperados[i][1]));
    EXPECT_EQ(vVazios[i]->ArquivoEstado(), QString::fromUtf8(cEsperados[i][2]));
    EXPECT_FALSE(vVazios[i]->Configurado());
    EXPECT_FALSE(remoto::LerStatus(*vVazios[i]).Configurada);
  }
  // Every section present but unusable: each is a target whose error is
  // told, and none reads its folder.
  Ini("[REMOTO]\nURL=ftp://x/\n[REMOTO_S3]\nENDPOINT=ftp://x\n[REMOTO_PASTA]\nCAMINHO=relativa\n");
  for (const auto &d : remoto::Destinos()) {
    SCOPED_TRACE(d->Chave().toStdString());
    EXPECT_TRUE(d->Configurado());
    EXPECT_THROW(d->ConferirConfiguracao(), EErro);
    const TStatusRemoto s = remoto::LerStatus(*d);
    EXPECT_TRUE(s.Configurada);
    EXPECT_TRUE(s.Erro.startsWith("Cópia remota mal configurada: ")) << s.Erro.toStdString();
    EXPECT_TRUE(s.Arquivos.isEmpty());
  }
}

TEST_F(TDestinosTeste, LeituraDaSecaoDaPasta) {
  const QString vAbsoluta = FPasta.path() + "/nas/hotel";
  const struct {
    QString Secao;
    QString Erro; // "" when it is read
    QString Pasta;
    int Copias;
  } cCasos[] = {
      {"", "", "", 0},
      {"CAMINHO=nas/hotel\n", "CAMINHO", "", 0},
      {"CAMINHO=" + vAbsoluta + "\nCOPIAS=0\n", "COPIAS", "", 0},
      {"CAMINHO=" + vAbsoluta + "\nCOPIAS=8\n", "COPIAS", "", 0},
      {"CAMINHO=" + vAbsoluta + "\nCOPIAS=sete\n", "COPIAS", "", 0},
      {"CAMINHO=" + vAbsoluta + "\n", "", vAbsoluta + "/", 7},
      {"CAMINHO= " + vAbsoluta + "/ \nCOPIAS=2\n", "", vAbsoluta + "/", 2},
  };
  for (const auto &c : cCasos) {
    SCOPED_TRACE(c.Secao.toStdString());
    Ini("[REMOTO_PASTA]\n" + c.Secao);
    if (!c.Erro.isEmpty()) {
      try {
        remoto::LerConfiguracaoPasta();
        ADD_FAILURE() << "accepted";
      } catch (const EErro &e) {
        EXPECT_TRUE(
            e.Mensagem().startsWith("Cópia remota mal configurada: [REMOTO_PASTA] " + c.Erro))
            << e.Mensagem().toStdString();
      }
      continue;
    }
    const auto v = remoto::LerConfiguracaoPasta();
    ASSERT_EQ(v.has_value(), !c.Pasta.isEmpty());
    if (v) {
      EXPECT_EQ(v->Pasta, c.Pasta);
      EXPECT_EQ(v->Copias, c.Copias);
    }
  }
}

} // namespace
