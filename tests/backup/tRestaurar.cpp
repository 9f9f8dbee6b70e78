// Verification by test restore on archives the test prepares.
#include "uArquivoZip.h"
#include "uBancoTeste.h"
#include "uCenarioBackup.h"
#include "uConfigInstalacao.h"
#include "uErro.h"
#include "uExecucaoBackup.h"
#include "uJanelaGravadora.h"
#include "uServicoFirebird.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

namespace {

class TRestaurarTeste : public ::testing::Test {
protected:
  void SetUp() override {
    J.Visivel = true;
    FDados = TdmDados::PegarDadosIni();
    // A real backup of the test database, zipped as a run does it.
    TServicoFirebird s;
    s.Usuario = teste::Usuario();
    s.Senha = teste::Senha();
    s.Host = "127.0.0.1";
    s.Backup(C.Banco.Arquivo(), C.Banco.Raiz() + "db/bom.fbk");
    FBom = Compactar(C.Banco.Raiz() + "db/bom.fbk", "bom.zip");
  }
  QString Compactar(const QString &pOrigem, const QString &pNome) {
    const QString vZip = C.Destino1() + pNome;
    arquivozip::CompactarArquivo(pOrigem, vZip, "orvo.fbk", 6, {});
    return vZip;
  }
  QString Rascunho() const { return C.Banco.PastaBanco() + "orvo_restaurado.fdb"; }

  teste::TCenarioBackup C;
  TJanelaGravadora J;
  TPortalGravador P;
  TExecucaoBackup E{J, P};
  TDadosIni FDados;
  QString FBom;
};

TEST_F(TRestaurarTeste, ArquivoBomRestauraEApagaOBancoDeTesteAnterior) {
  // A scratch database left by an earlier verification is replaced.
  fb::TConexaoFB::CriarBanco("127.0.0.1:" + Rascunho(), teste::Usuario(), teste::Senha());
  ASSERT_TRUE(QFileInfo::exists(Rascunho()));
  EXPECT_TRUE(E.Restaurar(FBom, FDados));
  EXPECT_TRUE(J.Mensagens.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(Rascunho()));
  EXPECT_GT(J.Log.size(), 10);
  EXPECT_EQ(J.Status.last(), J.Log.last());
  // The unpacked copy replaced the server's file and stays.
  EXPECT_EQ(teste::LerArquivo(C.Banco.PastaBanco() + "orvo.fbk"),
            teste::LerArquivo(C.Banco.Raiz() + "db/bom.fbk"));
}

// Owner name and permission bits of a file.
std::pair<QString, unsigned> DonoEModo(const QString &pArquivo) {
  struct stat st {};
  if (::stat(QFile::encodeName(pArquivo).constData(), &st) != 0)
    return {QString(), 0};
  const passwd *p = ::getpwuid(st.st_uid);
  return {p ? QString::fromLocal8Bit(p->pw_name) : QString(), unsigned(st.st_mode & 0777)};
}

TEST_F(TRestaurarTeste, CopiaExtraidaNaoFicaAbertaATodosEOServidorAindaASubstitui) {
  const QString vFbk = C.Banco.PastaBanco() + "orvo.fbk";
  // No file there yet: the new one is not writable by anyone but its owner.
  EXPECT_TRUE(E.Restaurar(FBom, FDados));
  EXPECT_EQ(DonoEModo(vFbk).second, 0644u);
  // The server's own backup file is rewritten in place: it stays the
  // server's, with the server's mode, and the next backup replaces it.
  ASSERT_TRUE(QFile::remove(vFbk));
  TServicoFirebird s;
  s.Usuario = teste::Usuario();
  s.Senha = teste::Senha();
  s.Host = "127.0.0.1";
  s.Backup(C.Banco.Arquivo(), vFbk);
  const auto vDoServidor = DonoEModo(vFbk);
  ASSERT_EQ(vDoServidor.first, "firebird");
  EXPECT_TRUE(E.Restaurar(FBom, FDados));
  EXPECT_EQ(DonoEModo(vFbk), vDoServidor);
  EXPECT_EQ(teste::LerArquivo(vFbk), teste::LerArquivo(C.Banco.Raiz() + "db/bom.fbk"));
  EXPECT_NO_THROW(s.Backup(C.Banco.Arquivo(), vFbk));
}

TEST_F(TRestaurarTeste, BackupDanificadoFalhaComAMensagemDoServidor) {
  const QString vLixo = C.Banco.Raiz() + "lixo.fbk";
  teste::EscreverArquivo(vLixo, teste::BytesAleatorios(200000));
  EXPECT_FALSE(E.Restaurar(Compactar(vLixo, "lixo.zip"), FDados));
  ASSERT_EQ(J.Mensagens.size(), 1);
  EXPECT_FALSE(J.Mensagens[0].isEmpty());
  // Hidden: the same answer, no message.
  J.Visivel = false;
  J.Mensagens.clear();
  EXPECT_FALSE(E.Restaurar(C.Destino1() + "lixo.zip", FDados));
  EXPECT_TRUE(J.Mensagens.isEmpty());
}

TEST_F(TRestaurarTeste, CaminhoVazioOuArquivoAusente) {
  EXPECT_FALSE(E.Restaurar("", FDados));
  EXPECT_TRUE(J.Mensagens.isEmpty());
  const QString vAusente = C.Destino1() + "nao-existe.zip";
  EXPECT_THROW(E.Restaurar(vAusente, FDados), EErro);
  EXPECT_EQ(J.Mensagens, QStringList{"Arquivo " + vAusente + " não existe."});
}

TEST_F(TRestaurarTeste, ArquivoComEntradaParaForaEhRecusado) {
  const QString vZip = C.Destino1() + "forjado.zip";
  ASSERT_EQ(teste::Executar("python3", {"-c",
                                        "import sys, zipfile\n"
                                        "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                        "z.writestr('orvo.fbk', b'x')\n"
                                        "z.writestr('../exe/orvo.ini', b'[BD]')\n"
                                        "z.close()\n",
                                        vZip})
                .Codigo,
            0);
  const QByteArray vIni = teste::LerArquivo(C.Banco.PastaExecutavel() + "orvo.ini");
  try {
    E.Restaurar(vZip, FDados);
    FAIL() << "the archive was unpacked";
  } catch (const EErro &e) {
    EXPECT_TRUE(e.Mensagem().contains("../exe/orvo.ini")) << e.Mensagem().toStdString();
  }
  EXPECT_EQ(teste::LerArquivo(C.Banco.PastaExecutavel() + "orvo.ini"), vIni);
  EXPECT_FALSE(QFileInfo::exists(C.Banco.PastaBanco() + "orvo.fbk"));
}

TEST_F(TRestaurarTeste, PastaDeRedeRecebeOArquivoEApagaOBancoDeTeste) {
  // The share through which this machine reaches the database folder.
  const QString vRede = C.Banco.Raiz() + "compartilhamento";
  ASSERT_TRUE(QFile::link(C.Banco.PastaBanco(), vRede));
  C.DefinirPastaRede(vRede + "/");
  EXPECT_TRUE(E.Restaurar(FBom, FDados));
  EXPECT_FALSE(QFileInfo::exists(Rascunho()));
  EXPECT_EQ(teste::LerArquivo(vRede + "/orvo.fbk"),
            teste::LerArquivo(C.Banco.Raiz() + "db/bom.fbk"));
}

} // namespace
