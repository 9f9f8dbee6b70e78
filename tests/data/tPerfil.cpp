// Settings files read with the profile-file rules.
#include "uBancoTeste.h"
#include "uDados.h"
#include "uPerfil.h"
#include "uPlataforma.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One settings file and what must be read from it; the expected texts are UTF-8 whatever the
// encoding of Conteudo.
struct TCasoIni {
  const char *Nome;
  const char *Conteudo; // nullptr: no file
  const char *CaminhoBD;
  const char *IPServidor;
};

// Found by GoogleTest through the parameter's type, so a failure shows the case's name and not the
// bytes of the structure.
void PrintTo(const TCasoIni &c, std::ostream *os) { *os << c.Nome; }

class TPerfilTeste : public ::testing::TestWithParam<TCasoIni> {};

TEST_P(TPerfilTeste, PegarDadosIni) {
  QTemporaryDir vPasta;
  // orvo.ini is looked up in the executable's folder, so each case gets an empty one.
  plataforma::DefinirPastaExecutavel(vPasta.path());
  const TCasoIni &c = GetParam();
  if (c.Conteudo)
    teste::EscreverArquivo(vPasta.path() + "/orvo.ini", QByteArray(c.Conteudo));
  const TDadosIni r = TdmDados::PegarDadosIni();
  EXPECT_EQ(r.CaminhoBD, QString::fromUtf8(c.CaminhoBD));
  EXPECT_EQ(r.IPServidor, QString::fromUtf8(c.IPServidor));
  plataforma::DefinirPastaExecutavel(QString());
}

// An empty CAMBD stays empty while an empty NOMSER falls back to localhost. Quotes are removed
// only as a matching pair, and the first of two equal keys wins. Bytes are read as Windows-1252
// unless a byte order mark announces UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Casos, TPerfilTeste,
    ::testing::Values(
        TCasoIni{"SemArquivo", nullptr, "c:\\orvo\\", "localhost"},
        TCasoIni{"SemSecao", "[OUTRA]\r\nCAMBD=x\r\n", "c:\\orvo\\", "localhost"},
        TCasoIni{"Completo", "[BD]\r\nCAMBD=d:\\dados\\\r\nNOMSER=srv01\r\n", "d:\\dados\\",
                 "srv01"},
        TCasoIni{"NomserVazio", "[BD]\r\nCAMBD=c:\\x\\\r\nNOMSER=\r\n", "c:\\x\\", "localhost"},
        TCasoIni{"CambdVazio", "[BD]\r\nCAMBD=\r\nNOMSER=srv\r\n", "", "srv"},
        TCasoIni{"SemSeparadorFinal", "[BD]\r\nCAMBD=D:\\dados\r\n", "D:\\dados", "localhost"},
        TCasoIni{"MinusculasEBrancos", "[bd]\n  cambd =  /srv/orvo/  \n nomser\t= 10.0.0.5 \n",
                 "/srv/orvo/", "10.0.0.5"},
        TCasoIni{"Aspas", "[BD]\r\nCAMBD=\"/a b/\"\r\nNOMSER='srv'\r\n", "/a b/", "srv"},
        TCasoIni{"AspasDiferentes", "[BD]\r\nCAMBD=\"/a b/'\r\n", "\"/a b/'", "localhost"},
        TCasoIni{"PrimeiraOcorrencia", "[BD]\r\nNOMSER=um\r\nNOMSER=dois\r\n", "c:\\orvo\\", "um"},
        TCasoIni{"Acentos1252", "[BD]\r\nCAMBD=C:\\C\xF3pias\\\r\n", "C:\\C\xc3\xb3pias\\",
                 "localhost"},
        TCasoIni{"AcentosUtf8", "\xEF\xBB\xBF[BD]\r\nCAMBD=/c\xC3\xB3pias/\r\n", "/c\xc3\xb3pias/",
                 "localhost"}),
    [](const auto &i) { return std::string(i.param.Nome); });

TEST(Perfil, ValorCortadoEm2047Caracteres) {
  QTemporaryDir vPasta;
  const QString vArquivo = vPasta.path() + "/x.ini";
  teste::EscreverArquivo(vArquivo, "[S]\nK=" + QByteArray(3000, 'a') + "\n");
  // Of the 3000 characters in the file 2047 are returned: a longer value is cut without an error.
  EXPECT_EQ(TArquivoPerfil(vArquivo).ReadString("S", "K", "").size(), 2047);
}

} // namespace
