// The reasons in the file errors the user reads come in the computer's
// language, as the system says them, not in Qt's fixed English.
#include "uTextosArquivo.h"

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace {

#ifndef _WIN32
QString DoSistema(int pErro) { return QString::fromLocal8Bit(std::strerror(pErro)); }

// The suite runs under LANG=pt_BR.UTF-8 (scripts/install-deps.sh test
// generates it): there the system's texts are Portuguese and Qt's few fixed
// ones are not.
TEST(TTextosArquivoTeste, MotivoDoSistemaNoIdiomaDoUsuario) {
  ASSERT_EQ(DoSistema(ENOSPC), "Não há espaço disponível no dispositivo")
      << "pt_BR.UTF-8 missing: bash scripts/install-deps.sh test";
  struct TCaso {
    const char *Nome;
    QString Motivo;
    QString Esperado;
  };
  const TCaso vCasos[] = {
      {"disco cheio", qt_error_string(ENOSPC), "Não há espaço disponível no dispositivo"},
      {"permissão", qt_error_string(EACCES), "Permissão negada"},
      {"inexistente", qt_error_string(ENOENT), DoSistema(ENOENT)},
      {"arquivos demais", qt_error_string(EMFILE), DoSistema(EMFILE)},
      // What Qt already takes from the system, and reasons of the program's
      // own, stay as they are.
      {"pasta", qt_error_string(EISDIR), DoSistema(EISDIR)},
      {"texto próprio", "Cabeçalho inválido", "Cabeçalho inválido"},
      {"vazio", "", ""},
  };
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    EXPECT_EQ(textos::MotivoDoSistema(c.Motivo), c.Esperado);
    EXPECT_EQ(textos::FalhaAoLer("a.zip", c.Motivo),
              "Não foi possível ler o arquivo \"a.zip\". " + c.Esperado);
  }
  EXPECT_NE(DoSistema(ENOENT), "No such file or directory");
  EXPECT_NE(DoSistema(EMFILE), "Too many open files");
}

// Real failures of real files, as the layers above report them.
TEST(TTextosArquivoTeste, FalhasDeArquivosReais) {
  QTemporaryDir vPasta;
  ASSERT_TRUE(vPasta.isValid());
  QFile vFalta(vPasta.filePath("falta.fbk"));
  ASSERT_FALSE(vFalta.open(QIODevice::ReadOnly));
  EXPECT_EQ(textos::FalhaAoAbrir(vFalta.fileName(), vFalta.errorString()),
            "Não foi possível abrir o arquivo \"" + vFalta.fileName() + "\". " + DoSistema(ENOENT));

  // /dev/full: every write fails as on a full disk.
  QFile vCheio("/dev/full");
  ASSERT_TRUE(vCheio.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
  ASSERT_EQ(vCheio.write("PK\x03\x04", 4), -1);
  EXPECT_EQ(textos::FalhaAoGravar("/dev/full", vCheio.errorString()),
            "Não foi possível gravar o arquivo \"/dev/full\". "
            "Não há espaço disponível no dispositivo");
}
#endif

} // namespace
