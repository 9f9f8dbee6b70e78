// Verification by test restore on archives the test prepares.
#include "uArquivoZip.h"
#include "uArquivosSistema.h"
#include "uBancoTeste.h"
#include "uCenarioBackup.h"
#include "uConfigInstalacao.h"
#include "uCopiaDescompactada.h"
#include "uErro.h"
#include "uExecucaoBackup.h"
#include "uJanelaGravadora.h"
#include "uPassosExecucao.h"
#include "uRegional.h"
#include "uServicoFirebird.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

namespace {

class TRestaurarTeste : public ::testing::Test {
protected:
  void SetUp() override {
    J.Visivel = true;
    // A real backup of the test database, zipped as a run does it.
    TServicoFirebird s;
    s.Usuario = teste::Usuario();
    s.Senha = teste::Senha();
    s.Host = "127.0.0.1";
    s.Backup(C.Banco.Arquivo(), C.Banco.Raiz() + "bom.fbk");
    FBom = Compactar(C.Banco.Raiz() + "bom.fbk", "bom.zip");
  }
  QString Compactar(const QString &pOrigem, const QString &pNome) {
    const QString vZip = C.Destino1() + pNome;
    arquivozip::CompactarArquivo(pOrigem, vZip, "orvo.fbk", 6, {});
    return vZip;
  }
  QString Rascunho() const { return C.Banco.PastaBanco() + "orvo_restaurado.fdb"; }
  QStringList ArquivosDaPastaDoBanco() const {
    return QDir(C.Banco.PastaBanco()).entryList(QDir::Files | QDir::System | QDir::Hidden);
  }

  teste::TCenarioBackup C;
  TJanelaGravadora J;
  TPortalGravador P;
  TExecucaoBackup E{J, P};
  // The run's data as a run would read it now.
  static TDadosExecucao Dados() { return LerDadosExecucao(regional::Agora(), false, nullptr); }
  // The verification's restore step, outside a run, over the run's data.
  bool Restaurar(const QString &pArquivo) {
    TEstadoExecucao vEstado(J, nullptr);
    vEstado.Dados = Dados();
    return passos::Restaurar(vEstado, pArquivo);
  }
  QString FBom;
};

TEST_F(TRestaurarTeste, ArquivoBomRestauraEApagaOBancoDeTesteAnterior) {
  // A scratch database left by an earlier verification is replaced.
  fb::TConexaoFB::CriarBanco("127.0.0.1:" + Rascunho(), teste::Usuario(), teste::Senha());
  ASSERT_TRUE(QFileInfo::exists(Rascunho()));
  EXPECT_TRUE(Restaurar(FBom));
  EXPECT_TRUE(J.Mensagens.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(Rascunho()));
  EXPECT_GT(J.Log.size(), 10);
  EXPECT_EQ(J.Status.last(), J.Log.last());
  // The copy unpacked for the restore is gone; nothing else was written.
  EXPECT_EQ(ArquivosDaPastaDoBanco(), QStringList{"orvo.fdb"});
}

// Owner name and permission bits of a file.
std::pair<QString, unsigned> DonoEModo(const QString &pArquivo) {
  struct stat st {};
  if (::stat(QFile::encodeName(pArquivo).constData(), &st) != 0)
    return {QString(), 0};
  const passwd *p = ::getpwuid(st.st_uid);
  return {p ? QString::fromLocal8Bit(p->pw_name) : QString(), unsigned(st.st_mode & 0777)};
}

TEST_F(TRestaurarTeste, OArquivoDoServidorNuncaEhEscritoNemComArquivoDanificado) {
  // The server's own backup file, as a run leaves it.
  const QString vFbk = C.Banco.PastaBanco() + "orvo.fbk";
  TServicoFirebird s;
  s.Usuario = teste::Usuario();
  s.Senha = teste::Senha();
  s.Host = "127.0.0.1";
  s.Backup(C.Banco.Arquivo(), vFbk);
  const auto vDoServidor = DonoEModo(vFbk);
  ASSERT_EQ(vDoServidor.first, "firebird");
  const QByteArray vConteudo = teste::LerArquivo(vFbk);

  // A good archive of other data, and the same archive damaged inside its
  // compressed data (the unpacking fails on its CRC half-way).
  const QString vOutro = C.Banco.Raiz() + "outro.fbk";
  teste::EscreverArquivo(vOutro, teste::BytesAleatorios(3 << 20));
  const QString vZip = Compactar(vOutro, "danificado.zip");
  QByteArray b = teste::LerArquivo(vZip);
  b[b.size() / 2] = char(b[b.size() / 2] ^ 0x55);
  teste::EscreverArquivo(vZip, b);
  try {
    Restaurar(vZip);
    FAIL() << "a damaged archive was unpacked";
  } catch (const EErro &e) {
    EXPECT_TRUE(e.Mensagem().contains("danificado")) << e.Mensagem().toStdString();
  }
  EXPECT_EQ(teste::LerArquivo(vFbk), vConteudo);
  EXPECT_EQ(DonoEModo(vFbk), vDoServidor);
  EXPECT_EQ(ArquivosDaPastaDoBanco(), (QStringList{"orvo.fbk", "orvo.fdb"}));

  // A good one: restored from its own copy, the server's file untouched, and
  // the server still replaces it with its next backup.
  EXPECT_TRUE(Restaurar(FBom));
  EXPECT_EQ(teste::LerArquivo(vFbk), vConteudo);
  EXPECT_EQ(ArquivosDaPastaDoBanco(), (QStringList{"orvo.fbk", "orvo.fdb"}));
  EXPECT_NO_THROW(s.Backup(C.Banco.Arquivo(), vFbk));
}

TEST_F(TRestaurarTeste, CriacaoExclusivaRecusaLinkOuArquivoPlantado) {
  // Another user's link at the name, pointing at a file the program must
  // never write, and a plain file of that name: both refused, both untouched.
  const QString vAlvo = C.Banco.Raiz() + "alvo.txt";
  teste::EscreverArquivo(vAlvo, "intocado");
  const QString vLink = C.Banco.PastaBanco() + "plantado.fbk";
  ASSERT_TRUE(QFile::link(vAlvo, vLink));
  const QString vArquivo = C.Banco.PastaBanco() + "existente.fbk";
  teste::EscreverArquivo(vArquivo, "antigo");
  const QString vLinkPendente = C.Banco.PastaBanco() + "pendente.fbk";
  ASSERT_TRUE(QFile::link(C.Banco.Raiz() + "ainda-nao-existe", vLinkPendente));
  for (const QString &vNome : {vLink, vArquivo, vLinkPendente})
    EXPECT_THROW(plataforma::CriarArquivoExclusivo(vNome), EErro) << vNome.toStdString();
  EXPECT_EQ(teste::LerArquivo(vAlvo), "intocado");
  EXPECT_EQ(teste::LerArquivo(vArquivo), "antigo");
  EXPECT_FALSE(QFileInfo::exists(C.Banco.Raiz() + "ainda-nao-existe"));
  EXPECT_EQ(QFileInfo(vLink).symLinkTarget(), vAlvo);
  // A free name is created, with the mode asked for whatever the umask.
  const mode_t vUmask = ::umask(077);
  const QString vNovo = C.Banco.PastaBanco() + "novo.fbk";
  {
    auto f = plataforma::CriarArquivoExclusivo(vNovo);
    EXPECT_EQ(f->write("x", 1), 1);
  }
  ::umask(vUmask);
  EXPECT_EQ(DonoEModo(vNovo).second, 0644u);
  EXPECT_EQ(teste::LerArquivo(vNovo), "x");
}

// Another process holding a file as an unpacked copy's owner does (an
// advisory lock on a descriptor of its own) until it is killed.
class TOutroDono {
public:
  explicit TOutroDono(const QString &pArquivo) {
    FProcesso.start("python3", {"-c",
                                "import fcntl, sys, time\n"
                                "f = open(sys.argv[1], 'rb')\n"
                                "fcntl.flock(f, fcntl.LOCK_EX)\n"
                                "print('preso', flush=True)\n"
                                "time.sleep(600)\n",
                                pArquivo});
    FProcesso.waitForReadyRead(30000);
  }
  ~TOutroDono() { Morrer(); }
  bool Preso() { return FProcesso.readAllStandardOutput().startsWith("preso"); }
  void Morrer() {
    FProcesso.kill();
    FProcesso.waitForFinished();
  }

private:
  QProcess FProcesso;
};

TEST_F(TRestaurarTeste, SobraSemDonoVivoEhRemovidaCopiaEmUsoFica) {
  using TUso = TCopiaDescompactada::TUso;
  const QString vPasta = C.Banco.PastaBanco();
  // Left by a verification killed long ago, and a link of such a name.
  const QString vSobra = vPasta + "orvo_descompactado_00000000deadbeef.fbk";
  teste::EscreverArquivo(vSobra, "sobra de uma verificação morta");
  const QString vAlvo = C.Banco.Raiz() + "alvo.txt";
  teste::EscreverArquivo(vAlvo, "intocado");
  const QString vLink = vPasta + "orvo_descompactado_00000000cafecafe.fbk";
  ASSERT_TRUE(QFile::link(vAlvo, vLink));
  // Held by a process alive (a run verifying at the same time), until it is
  // killed.
  const QString vDeOutro = vPasta + "orvo_descompactado_0123456789abcdef.fbk";
  teste::EscreverArquivo(vDeOutro, "em uso por outro processo");
  TOutroDono vOutro(vDeOutro);
  ASSERT_TRUE(vOutro.Preso());
  // Held by this process through a second open of its own.
  const TCopiaDescompactada vEmUso(FBom, vPasta);
  const QByteArray vBom = teste::LerArquivo(vEmUso.Caminho());
  // Names the verification never removes: somebody's file, and the copies of
  // restores asked for by hand, left or held.
  const QString vParecido = vPasta + "orvo_descompactado_notas.fbk";
  teste::EscreverArquivo(vParecido, "de outra pessoa");
  const QString vDaRestauracao = vPasta + "orvo_copia_restauracao_00000000deadbeef.fbk";
  teste::EscreverArquivo(vDaRestauracao, "sobra de uma restauração morta");
  const TCopiaDescompactada vRestaurando(FBom, vPasta, nullptr, TUso::Restauracao);

  EXPECT_TRUE(Restaurar(FBom));
  EXPECT_FALSE(QFileInfo::exists(vSobra));
  EXPECT_FALSE(QFileInfo(vLink).isSymLink());
  EXPECT_EQ(teste::LerArquivo(vAlvo), "intocado");
  EXPECT_EQ(teste::LerArquivo(vDeOutro), "em uso por outro processo");
  EXPECT_EQ(teste::LerArquivo(vEmUso.Caminho()), vBom);
  EXPECT_EQ(teste::LerArquivo(vParecido), "de outra pessoa");
  EXPECT_EQ(teste::LerArquivo(vDaRestauracao), "sobra de uma restauração morta");
  EXPECT_EQ(teste::LerArquivo(vRestaurando.Caminho()), vBom);

  // Its holder killed, the next verification removes it.
  vOutro.Morrer();
  EXPECT_TRUE(Restaurar(FBom));
  EXPECT_FALSE(QFileInfo::exists(vDeOutro));
  EXPECT_EQ(teste::LerArquivo(vEmUso.Caminho()), vBom);
  EXPECT_EQ(teste::LerArquivo(vDaRestauracao), "sobra de uma restauração morta");

  // The restores' own clean-up, as careful.
  EXPECT_EQ(TCopiaDescompactada::RemoverSobras(vPasta, TUso::Restauracao),
            QStringList{vDaRestauracao});
  EXPECT_EQ(teste::LerArquivo(vRestaurando.Caminho()), vBom);
  EXPECT_EQ(teste::LerArquivo(vEmUso.Caminho()), vBom);
}

TEST_F(TRestaurarTeste, BackupDanificadoFalhaComAMensagemDoServidor) {
  const QString vLixo = C.Banco.Raiz() + "lixo.fbk";
  teste::EscreverArquivo(vLixo, teste::BytesAleatorios(200000));
  EXPECT_FALSE(Restaurar(Compactar(vLixo, "lixo.zip")));
  ASSERT_EQ(J.Mensagens.size(), 1);
  EXPECT_FALSE(J.Mensagens[0].isEmpty());
  // Hidden: the same answer, no message.
  J.Visivel = false;
  J.Mensagens.clear();
  EXPECT_FALSE(Restaurar(C.Destino1() + "lixo.zip"));
  EXPECT_TRUE(J.Mensagens.isEmpty());
}

TEST_F(TRestaurarTeste, CaminhoVazioOuArquivoAusente) {
  EXPECT_FALSE(Restaurar(""));
  EXPECT_TRUE(J.Mensagens.isEmpty());
  const QString vAusente = C.Destino1() + "nao-existe.zip";
  EXPECT_THROW(Restaurar(vAusente), EErro);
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
    Restaurar(vZip);
    FAIL() << "the archive was unpacked";
  } catch (const EErro &e) {
    EXPECT_TRUE(e.Mensagem().contains("../exe/orvo.ini")) << e.Mensagem().toStdString();
  }
  EXPECT_EQ(teste::LerArquivo(C.Banco.PastaExecutavel() + "orvo.ini"), vIni);
  EXPECT_EQ(ArquivosDaPastaDoBanco(), QStringList{"orvo.fdb"});
}

TEST_F(TRestaurarTeste, PastaDeRedeRecebeOArquivoEApagaOBancoDeTeste) {
  // The share through which this machine reaches the database folder.
  const QString vRede = C.Banco.Raiz() + "compartilhamento";
  ASSERT_TRUE(QFile::link(C.Banco.PastaBanco(), vRede));
  C.DefinirPastaRede(vRede + "/");
  // The copy is unpacked through the share, where the server finds it under
  // its own name of the folder; a copy in any other folder would not be found.
  EXPECT_TRUE(Restaurar(FBom));
  EXPECT_FALSE(QFileInfo::exists(Rascunho()));
  EXPECT_EQ(ArquivosDaPastaDoBanco(), QStringList{"orvo.fdb"});
}

} // namespace
