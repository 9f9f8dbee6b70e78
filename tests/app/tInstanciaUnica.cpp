// The single-instance guard inside one process: one holder per key.
#include "uErro.h"
#include "uInstanciaUnica.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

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
#ifndef _WIN32
  // The file lies in the runtime folder, one path element named from the key.
  const QFileInfo f(TInstanciaUnica::ArquivoDaChave("ORVOBackup12.345.678/0001-90"));
  EXPECT_EQ(f.absolutePath(), QFileInfo(vRuntime.path()).absoluteFilePath());
  EXPECT_TRUE(f.exists());
  EXPECT_TRUE(f.fileName().startsWith("ORVOBackup12.345.678%2F0001-90"));
#endif
  qunsetenv("XDG_RUNTIME_DIR");
}

#ifndef _WIN32

// Without a runtime folder the files go to a folder of the user's own in the
// temporary folder: made owner-only, and refused (an error, not "another
// instance") when someone else could have made or opened it.
TEST(TInstanciaUnica, SemPastaDeRuntimeUsaPastaPrivadaDoUsuario) {
  const QByteArray vRuntime = qgetenv("XDG_RUNTIME_DIR");
  const QByteArray vTmp = qgetenv("TMPDIR");
  QTemporaryDir vTemp;
  qunsetenv("XDG_RUNTIME_DIR");
  qputenv("TMPDIR", vTemp.path().toLocal8Bit());
  const QString vPasta = TInstanciaUnica::PastaPrivada();
  const QByteArray vPastaC = QFile::encodeName(vPasta);
  EXPECT_EQ(vPasta, vTemp.path() + "/orvobackup-" + QString::number(::getuid()));
  EXPECT_EQ(TInstanciaUnica::ArquivoDaChave("ORVOBackup1"), vPasta + "/ORVOBackup1.lock");
  {
    TInstanciaUnica a, b;
    ASSERT_TRUE(a.Adquirir("ORVOBackup1"));
    EXPECT_FALSE(b.Adquirir("ORVOBackup1")); // held: no error, just "running"
    struct stat st {};
    ASSERT_EQ(::lstat(vPastaC.constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
  }

  // A folder open to others, a link in its place, a folder of another user.
  TInstanciaUnica c;
  for (const mode_t vModo : {0777, 0770, 0750, 0707, 0701}) {
    ::chmod(vPastaC.constData(), vModo);
    EXPECT_THROW(c.Adquirir("ORVOBackup1"), EErro) << std::oct << vModo;
  }
  QDir(vPasta).removeRecursively();
  const QString vOutra = vTemp.path() + "/outra";
  QDir().mkpath(vOutra);
  ::chmod(QFile::encodeName(vOutra).constData(), 0700);
  ASSERT_TRUE(QFile::link(vOutra, vPasta));
  try {
    c.Adquirir("ORVOBackup1");
    ADD_FAILURE() << "a link was followed";
  } catch (const EErro &e) {
    EXPECT_TRUE(e.Mensagem().contains(vPasta)) << e.Mensagem().toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(vOutra + "/ORVOBackup1.lock"));
  QFile::remove(vPasta);
  if (::getuid() == 0) {
    QDir().mkpath(vPasta);
    ::chmod(vPastaC.constData(), 0700);
    ASSERT_EQ(::chown(vPastaC.constData(), 65534, 65534), 0);
    EXPECT_THROW(c.Adquirir("ORVOBackup1"), EErro);
  }
  EXPECT_FALSE(c.Adquirida());

  qunsetenv("TMPDIR");
  if (!vTmp.isEmpty())
    qputenv("TMPDIR", vTmp);
  if (!vRuntime.isEmpty())
    qputenv("XDG_RUNTIME_DIR", vRuntime);
}
#endif

} // namespace
