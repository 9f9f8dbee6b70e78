// Installation settings: the file beside the executable, then Firebird's own
// environment variables.
#include "uBancoTeste.h"
#include "uConfigInstalacao.h"
#include "uPlataforma.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(ConfigInstalacao, ArquivoTemPrecedenciaSobreOAmbiente) {
  QTemporaryDir vPasta;
  plataforma::DefinirPastaExecutavel(vPasta.path());
  qputenv("ISC_USER", "do_ambiente");
  qputenv("ISC_PASSWORD", "senha_ambiente");
  EXPECT_EQ(TConfigInstalacao::UsuarioBanco(), "do_ambiente");
  EXPECT_EQ(TConfigInstalacao::SenhaBanco(), "senha_ambiente");
  EXPECT_EQ(TConfigInstalacao::SenhaRestauracao(), "senha_ambiente");
  teste::EscreverArquivo(vPasta.path() + "/orvobackup.ini",
                         "[banco]\nusuario = orvo\nSENHA=\"s3 cr;t\"\nSENHA_RESTAURACAO=r\n"
                         "[PORTAL]\nHOST=portal.exemplo\n");
  EXPECT_EQ(TConfigInstalacao::UsuarioBanco(), "orvo");
  EXPECT_EQ(TConfigInstalacao::SenhaBanco(), "s3 cr;t");
  EXPECT_EQ(TConfigInstalacao::SenhaRestauracao(), "r");
  EXPECT_EQ(TConfigInstalacao::Valor("PORTAL", "HOST"), "portal.exemplo");
  EXPECT_EQ(TConfigInstalacao::Valor("PORTAL", "IP_EXCLUIDO", "x"), "x");
  qunsetenv("ISC_USER");
  qunsetenv("ISC_PASSWORD");
  plataforma::DefinirPastaExecutavel(QString());
}

} // namespace
