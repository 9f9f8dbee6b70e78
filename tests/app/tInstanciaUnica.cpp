// The single-instance guard inside one process: one holder per key.
#include "uInstanciaUnica.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(TInstanciaUnica, UmDonoPorChaveLiberadoAoFim) {
  QTemporaryDir vRuntime;
  qputenv("XDG_RUNTIME_DIR", vRuntime.path().toLocal8Bit());
  {
    TInstanciaUnica a, b, c;
    ASSERT_TRUE(a.Adquirir("ORVOBackup12.345.678/0001-90"));
    EXPECT_TRUE(a.Adquirida());
    EXPECT_FALSE(b.Adquirir("ORVOBackup12.345.678/0001-90"));
    EXPECT_FALSE(b.Adquirida());
    EXPECT_TRUE(c.Adquirir("ORVOBackup98765432000110"));
    a.Liberar();
    EXPECT_TRUE(b.Adquirir("ORVOBackup12.345.678/0001-90"));
  }
  TInstanciaUnica d;
  EXPECT_TRUE(d.Adquirir("ORVOBackup12.345.678/0001-90"));
  // The file lies in the runtime folder, one path element named from the key.
  const QFileInfo f(TInstanciaUnica::ArquivoDaChave("ORVOBackup12.345.678/0001-90"));
  EXPECT_EQ(f.absolutePath(), QFileInfo(vRuntime.path()).absoluteFilePath());
  EXPECT_TRUE(f.exists());
  EXPECT_TRUE(f.fileName().startsWith("ORVOBackup12.345.678%2F0001-90"));
  qunsetenv("XDG_RUNTIME_DIR");
}

TEST(TInstanciaUnica, SemPastaDeRuntimeUsaTmpComOUsuario) {
  const QByteArray vAntes = qgetenv("XDG_RUNTIME_DIR");
  qunsetenv("XDG_RUNTIME_DIR");
  const QString vArquivo = TInstanciaUnica::ArquivoDaChave("ORVOBackup1");
  EXPECT_TRUE(vArquivo.startsWith("/tmp/ORVOBackup1."));
  EXPECT_TRUE(vArquivo.endsWith(".lock"));
  if (!vAntes.isEmpty())
    qputenv("XDG_RUNTIME_DIR", vAntes);
}

} // namespace
