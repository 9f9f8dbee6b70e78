// The unpacked copy of an archive on a real server's backup, without a run.
#include "uArquivoZip.h"
#include "uBancoTeste.h"
#include "uCopiaDescompactada.h"
#include "uServicoFirebird.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class TCopiaDescompactadaTeste : public ::testing::Test {
protected:
  void SetUp() override {
    // A real backup of the test database, zipped as a run does it.
    TServicoFirebird s;
    s.Usuario = teste::Usuario();
    s.Senha = teste::Senha();
    s.Host = "127.0.0.1";
    s.Backup(FBanco.Arquivo(), FBanco.Raiz() + "bom.fbk");
    FBom = FBanco.Raiz() + "bom.zip";
    arquivozip::CompactarArquivo(FBanco.Raiz() + "bom.fbk", FBom, "orvo.fbk", 6, {});
  }
  QStringList ArquivosDaPastaDoBanco() const {
    return QDir(FBanco.PastaBanco()).entryList(QDir::Files | QDir::System | QDir::Hidden);
  }
  // Permission bits of a file.
  static unsigned Modo(const QString &pArquivo) {
    struct stat st {};
    if (::stat(QFile::encodeName(pArquivo).constData(), &st) != 0)
      return 0;
    return unsigned(st.st_mode & 0777);
  }

  teste::TBancoTeste FBanco;
  QString FBom;
};

TEST_F(TCopiaDescompactadaTeste, CopiaDescompactadaEhNovaLegivelPeloServidorEApagada) {
  using TUso = TCopiaDescompactada::TUso;
  const QString vPasta = FBanco.PastaBanco();
  QStringList vCaminhos;
  for (const TUso vUso : {TUso::Verificacao, TUso::Restauracao}) {
    const TUso vOutroUso = vUso == TUso::Verificacao ? TUso::Restauracao : TUso::Verificacao;
    TCopiaDescompactada vCopia(FBom, vPasta, nullptr, vUso);
    vCaminhos << vCopia.Caminho();
    // Each use has names of its own, all of them reserved.
    EXPECT_TRUE(TCopiaDescompactada::NomeDaClasse(vCopia.Nome(), vUso))
        << vCopia.Nome().toStdString();
    EXPECT_FALSE(TCopiaDescompactada::NomeDaClasse(vCopia.Nome(), vOutroUso))
        << vCopia.Nome().toStdString();
    EXPECT_TRUE(TCopiaDescompactada::NomeReservado(vCopia.Nome().toUpper()))
        << vCopia.Nome().toStdString();
    EXPECT_EQ(teste::LerArquivo(vCopia.Caminho()), teste::LerArquivo(FBanco.Raiz() + "bom.fbk"));
    EXPECT_EQ(Modo(vCopia.Caminho()), 0644u);
    // Two copies at once never share a name.
    TCopiaDescompactada vOutra(FBom, vPasta, nullptr, vUso);
    EXPECT_NE(vOutra.Nome(), vCopia.Nome());
  }
  for (const QString &vCaminho : vCaminhos)
    EXPECT_FALSE(QFileInfo::exists(vCaminho)) << vCaminho.toStdString();
  EXPECT_EQ(ArquivosDaPastaDoBanco(), QStringList{"orvo.fdb"});
}

} // namespace
