// The SFTP client against a real sshd: the keys it accepts, the pinned host
// key, replacing a remote file without ever leaving it partial, a full
// remote disk, a stop during a slow upload, and the [REMOTO] settings.
#include "uClienteSftp.h"
#include "uConfigRemota.h"
#include "uCrypt.h"
#include "uEncaminhador.h"
#include "uFerramentasTeste.h"
#include "uPlataforma.h"
#include "uServidorSftp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using teste::TServidorSftp;

TConfigRemota Config(const TServidorSftp &s, const QString &pChave, const QString &pSenha = {},
                     int pPorta = 0) {
  return {s.Url(pPorta), pChave, pSenha, remoto::ImpressaoSha256(s.Impressao())};
}

class TClienteSftpTeste : public ::testing::Test {
protected:
  void SetUp() override {
    if (!S.Ativo())
      GTEST_SKIP() << S.Motivo().toStdString();
  }
  QString Local(const QByteArray &pConteudo) {
    const QString v = FLocal.path() + "/local_" + QString::number(++FContador) + ".zip";
    teste::EscreverArquivo(v, pConteudo);
    return v;
  }
  TServidorSftp S;
  QTemporaryDir FLocal;
  int FContador = 0;
};

// ed25519 with and without a passphrase, and RSA where the server still
// accepts SHA-1 signatures (Debian 12's libssh2 1.10 signs RSA with SHA-1
// only; OpenSSH 8.8 and later refuse that by default).
TEST(TClienteSftpChaves, CadaTipoDeChaveEnviaOArquivoInteiro) {
  TServidorSftp s("PubkeyAcceptedAlgorithms +ssh-rsa");
  if (!s.Ativo())
    GTEST_SKIP() << s.Motivo().toStdString();
  QTemporaryDir vLocal;
  const QByteArray vConteudo = teste::BytesAleatorios(300000);
  teste::EscreverArquivo(vLocal.path() + "/a.zip", vConteudo);
  const struct {
    QString Chave;
    QString Senha;
  } cCasos[] = {{s.Chave(), ""}, {s.ChaveComSenha(), "frase secreta"}, {s.ChaveRsa(), ""}};
  for (const auto &c : cCasos) {
    SCOPED_TRACE(c.Chave.toStdString());
    const QString vNome = "orvo_" + QFileInfo(c.Chave).fileName() + ".zip";
    TClienteSftp vCliente(Config(s, c.Chave, c.Senha));
    vCliente.Enviar(vLocal.path() + "/a.zip", vNome);
    EXPECT_EQ(teste::LerArquivo(s.Pasta() + vNome), vConteudo);
    const auto vRemoto = vCliente.Consultar(vNome);
    ASSERT_TRUE(vRemoto);
    EXPECT_EQ(vRemoto->Tamanho, vConteudo.size());
    EXPECT_LE(qAbs(vRemoto->Modificado.secsTo(QDateTime::currentDateTime())), 60);
  }
  EXPECT_EQ(teste::ArquivosDe(s.Pasta()),
            (QStringList{"orvo_cliente_ed25519.zip", "orvo_cliente_ed25519_senha.zip",
                         "orvo_cliente_rsa.zip"}));
  // A wrong passphrase is refused.
  TClienteSftp vErrado(Config(s, s.ChaveComSenha(), "outra"));
  EXPECT_THROW(vErrado.Enviar(vLocal.path() + "/a.zip", "orvo_x.zip"), EErro);
}

TEST_F(TClienteSftpTeste, ChaveDoServidorDiferenteNadaChega) {
  TConfigRemota vConfig = Config(S, S.Chave());
  // Another server's key: a valid fingerprint that is not this server's.
  TServidorSftp vOutro;
  ASSERT_TRUE(vOutro.Ativo());
  vConfig.Impressao = remoto::ImpressaoSha256(vOutro.Impressao());
  ASSERT_NE(vConfig.Impressao, remoto::ImpressaoSha256(S.Impressao()));
  TClienteSftp vCliente(vConfig);
  try {
    vCliente.Enviar(Local("abc"), "orvo_segunda-feira.zip");
    FAIL() << "an unknown host key was accepted";
  } catch (const EErro &e) {
    EXPECT_TRUE(e.Mensagem().contains("IMPRESSAO_SERVIDOR")) << e.Mensagem().toStdString();
    EXPECT_TRUE(e.Mensagem().contains("fingerprint")) << e.Mensagem().toStdString();
  }
  EXPECT_TRUE(teste::ArquivosDe(S.Pasta()).isEmpty());
}

// Last week's file is replaced by the complete new one; leftovers of cut
// uploads (temporary files, a renamed-aside archive whose replacement had
// completed) go; names that are not the program's stay. A file left aside by
// an upload cut between its renames is put back before anything else.
TEST_F(TClienteSftpTeste, SubstituiEDeixaSoOArquivoNovo) {
  const QString p = S.Pasta();
  teste::EscreverArquivo(p + "orvo_terça-feira.zip", "semana passada");
  teste::EscreverArquivo(p + "orvo_quarta-feira.zip.tmp", "cortado");
  teste::EscreverArquivo(p + "orvo_quinta-feira.zip", "nova");
  teste::EscreverArquivo(p + "orvo_quinta-feira.zip.anterior", "velha");
  teste::EscreverArquivo(p + "outro.txt", "de outra pessoa");
  const QByteArray vNovo = teste::BytesAleatorios(100000);
  TClienteSftp vCliente(Config(S, S.Chave()));
  vCliente.Enviar(Local(vNovo), "orvo_terça-feira.zip");
  EXPECT_EQ(teste::LerArquivo(p + "orvo_terça-feira.zip"), vNovo);
  EXPECT_EQ(teste::ArquivosDe(p),
            (QStringList{"orvo_quinta-feira.zip", "orvo_terça-feira.zip", "outro.txt"}));

  // Cut between the two renames: only "<nome>.anterior" is left. An upload
  // that then fails (its local file is gone) has put it back already.
  ASSERT_TRUE(QFile::rename(p + "orvo_terça-feira.zip", p + "orvo_terça-feira.zip.anterior"));
  EXPECT_THROW(vCliente.Enviar(FLocal.path() + "/nao_existe.zip", "orvo_terça-feira.zip"), EErro);
  EXPECT_EQ(teste::LerArquivo(p + "orvo_terça-feira.zip"), vNovo);

  // A subfolder is made when missing.
  vCliente.Enviar(Local("mensal"), "mensal/orvo_2026-12.zip");
  EXPECT_EQ(teste::LerArquivo(p + "mensal/orvo_2026-12.zip"), "mensal");
  const QList<TArquivoRemoto> vLista = vCliente.Listar("mensal");
  ASSERT_EQ(vLista.size(), 1);
  EXPECT_EQ(vLista[0].Nome, "orvo_2026-12.zip");
  EXPECT_EQ(vLista[0].Tamanho, 6);
}

TEST_F(TClienteSftpTeste, DiscoRemotoCheioMantemOArquivoAnterior) {
  if (::getuid() != 0)
    GTEST_SKIP() << "mounting a small tmpfs needs root";
  const QString p = S.Pasta();
  if (teste::Executar("mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs", p}).Codigo != 0)
    GTEST_SKIP() << "tmpfs cannot be mounted here";
  struct TDesmontar {
    QString P;
    ~TDesmontar() { teste::Executar("umount", {"-l", P}); }
  } vDesmontar{p};
  const QByteArray vAnterior = teste::BytesAleatorios(600000);
  teste::EscreverArquivo(p + "orvo_sexta-feira.zip", vAnterior);
  TClienteSftp vCliente(Config(S, S.Chave()));
  try {
    vCliente.Enviar(Local(teste::BytesAleatorios(700000)), "orvo_sexta-feira.zip");
    FAIL() << "the upload did not fail";
  } catch (const EErro &e) {
    EXPECT_TRUE(e.Mensagem().contains("disco cheio")) << e.Mensagem().toStdString();
  }
  EXPECT_EQ(teste::LerArquivo(p + "orvo_sexta-feira.zip"), vAnterior);
  // The partial upload went with the failure.
  EXPECT_EQ(teste::ArquivosDe(p), QStringList{"orvo_sexta-feira.zip"});
}

// A slow line (a forwarder at 256 KiB/s) and a stop request during the
// upload: it ends within about a second, last week's file untouched. The
// stop cuts the connection while the server still takes queued data; the
// same client, the request withdrawn, then uploads over a new one and clears
// the cut upload's partial file. (Under the sanitizers' run this is also the
// check that a stopped upload leaves nothing of the connection allocated.)
TEST_F(TClienteSftpTeste, PedidoDeParadaDuranteEnvioLento) {
  teste::TEncaminhador vLento(S.Porta(), 256 * 1024);
  const QString p = S.Pasta();
  teste::EscreverArquivo(p + "orvo_sábado.zip", "semana passada");
  TCancelamento vParada;
  std::atomic<qint64> vParadaEm{-1};
  QElapsedTimer vRelogio;
  vRelogio.start();
  std::thread vVigia([&] {
    for (int i = 0; i < 3000; ++i) {
      if (QFileInfo(p + "orvo_sábado.zip.tmp").size() > 100000) {
        vParadaEm = vRelogio.elapsed();
        vParada.Cancelar();
        return;
      }
      ::usleep(10000);
    }
  });
  TClienteSftp vCliente(Config(S, S.Chave(), {}, vLento.Porta()), &vParada);
  EXPECT_THROW(vCliente.Enviar(Local(teste::BytesAleatorios(8 << 20)), "orvo_sábado.zip"),
               ECancelado);
  const qint64 vFim = vRelogio.elapsed();
  vVigia.join();
  ASSERT_GE(vParadaEm, 0) << "the upload was not seen under way";
  EXPECT_LT(vFim - vParadaEm, 3000);
  EXPECT_EQ(teste::LerArquivo(p + "orvo_sábado.zip"), "semana passada");

  vParada.Limpar();
  const QByteArray vNovo = teste::BytesAleatorios(100000);
  vCliente.Enviar(Local(vNovo), "orvo_sábado.zip");
  EXPECT_EQ(teste::LerArquivo(p + "orvo_sábado.zip"), vNovo);
  EXPECT_EQ(teste::ArquivosDe(p), QStringList{"orvo_sábado.zip"});
}

// The server side of a cut upload may go on writing the data that was still
// on its way into the temporary file after the client moved on (the test
// holds that file open and writes as that server process does). The next
// upload writes a file of its own: those late bytes never reach the archive
// it puts in place, even when they come after it is in place.
TEST_F(TClienteSftpTeste, EscritaAtrasadaDeEnvioCortadoNaoAtingeOArquivoNovo) {
  const QString p = S.Pasta();
  QFile vCortado(p + "orvo_domingo.zip.tmp");
  ASSERT_TRUE(vCortado.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
  ASSERT_EQ(vCortado.write(teste::BytesAleatorios(50000)), 50000);
  const QByteArray vNovo = teste::BytesAleatorios(100000);
  TClienteSftp vCliente(Config(S, S.Chave()));
  vCliente.Enviar(Local(vNovo), "orvo_domingo.zip");
  ASSERT_EQ(vCortado.write(teste::BytesAleatorios(30000)), 30000);
  vCortado.close();
  EXPECT_EQ(teste::LerArquivo(p + "orvo_domingo.zip"), vNovo);
  EXPECT_EQ(teste::ArquivosDe(p), QStringList{"orvo_domingo.zip"});
}

// A server that takes the connection and never answers (a listening socket
// that nobody serves), and one that refuses it: each fails within the
// connection's time limit, with a text that says which.
TEST_F(TClienteSftpTeste, ServidorQueNaoRespondeOuRecusaFalhaEmTempoLimitado) {
  const int vMudo = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  ASSERT_EQ(::bind(vMudo, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(vMudo, 4), 0);
  ::getsockname(vMudo, reinterpret_cast<sockaddr *>(&a), &n);
  struct TFechar {
    int s;
    ~TFechar() { ::close(s); }
  } vFechar{vMudo};
  const struct {
    int Porta;
    QString Texto;
    qint64 LimiteMs;
  } cCasos[] = {{ntohs(a.sin_port), "deixou de responder", 40000},
                {TServidorSftp::PortaLivre(), "inalcançável", 5000}};
  for (const auto &c : cCasos) {
    SCOPED_TRACE(c.Texto.toStdString());
    QElapsedTimer vTempo;
    vTempo.start();
    TClienteSftp vCliente(Config(S, S.Chave(), {}, c.Porta));
    try {
      vCliente.Enviar(Local("abc"), "orvo_domingo.zip");
      ADD_FAILURE() << "no failure";
    } catch (const EErro &e) {
      EXPECT_TRUE(e.Mensagem().contains(c.Texto)) << e.Mensagem().toStdString();
    }
    EXPECT_LT(vTempo.elapsed(), c.LimiteMs);
  }
}

TEST(TConfigRemota, LeituraDaSecao) {
  QTemporaryDir vPasta;
  plataforma::DefinirPastaExecutavel(vPasta.path());
  struct TVolta {
    ~TVolta() { plataforma::DefinirPastaExecutavel(QString()); }
  } vVolta;
  const QString cImpressao = "SHA256:GwkOFNppBaBipPuYOJgcgovoqEfmAGXt2PodpJrwwJ8";
  const QString cSenha = TCrypt::Encrypt("frase", 0, 0);
  const struct {
    QString Secao;
    QString Erro; // "" when it is read
  } cCasos[] = {
      {"", ""},
      {"URL=sftp://u@h:22/p\nCHAVE=k\n", "IMPRESSAO_SERVIDOR"},
      {"URL=sftp://u@h:22/p\nCHAVE=k\nIMPRESSAO_SERVIDOR=SHA256:abc\n", "SHA256:<base64>"},
      {"URL=sftp://u@h:22/p\nCHAVE=k\nIMPRESSAO_SERVIDOR=MD5:aa:bb\n", "SHA256:<base64>"},
      {"URL=https://u@h/p\nCHAVE=k\nIMPRESSAO_SERVIDOR=" + cImpressao + "\n", "URL"},
      {"URL=sftp://h/p\nCHAVE=k\nIMPRESSAO_SERVIDOR=" + cImpressao + "\n", "URL"},
      {"URL=sftp://u@h/p\nIMPRESSAO_SERVIDOR=" + cImpressao + "\n", "CHAVE"},
      {"URL=sftp://u@h/p\nCHAVE=k\nSENHA=abc\nIMPRESSAO_SERVIDOR=" + cImpressao + "\n", "SENHA"},
      {"URL=sftp://u@h:2222/p\nCHAVE=k\nSENHA=" + cSenha + "\nIMPRESSAO_SERVIDOR=" + cImpressao +
           "=\n",
       ""},
  };
  for (const auto &c : cCasos) {
    SCOPED_TRACE(c.Secao.toStdString());
    teste::EscreverArquivo(vPasta.path() + "/orvobackup.ini", ("[REMOTO]\n" + c.Secao).toUtf8());
    if (!c.Erro.isEmpty()) {
      try {
        remoto::LerConfiguracao();
        ADD_FAILURE() << "accepted";
      } catch (const EErro &e) {
        EXPECT_TRUE(e.Mensagem().contains(c.Erro)) << e.Mensagem().toStdString();
      }
      continue;
    }
    const std::optional<TConfigRemota> v = remoto::LerConfiguracao();
    if (c.Secao.isEmpty()) {
      EXPECT_FALSE(v);
      continue;
    }
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Url, "sftp://u@h:2222/p/");
    EXPECT_EQ(v->Chave, plataforma::PastaExecutavel() + "k");
    EXPECT_EQ(v->Senha, "frase");
    EXPECT_EQ(v->Impressao, "GwkOFNppBaBipPuYOJgcgovoqEfmAGXt2PodpJrwwJ8");
  }
}

} // namespace
