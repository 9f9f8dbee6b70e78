/*
 * Runs a private sshd as a child process and describes it to the tests as a URL, keys and a
 * configuration section. The constructor makes the keys, authorizes the client ones, then tries
 * ports until sshd accepts a connection. Everything it writes for the server, the log included,
 * lies in FTemp, except the system folder sshd needs when run as root. Ativo follows the process
 * state, so Parar also makes the server inactive.
 */
#include "uServidorSftp.h"

#include "uFerramentasTeste.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace teste {

namespace {
// sshd refuses to start unless it is called by an absolute path.
const char *const cSshd = "/usr/sbin/sshd";

// An empty pSenha makes a key without passphrase. ssh-keygen also writes the public half to
// pArquivo.pub, which the constructor reads later.
bool Gerar(const QString &pArquivo, const QStringList &pTipo, const QString &pSenha) {
  return Executar("ssh-keygen", QStringList{"-q"} + pTipo +
                                    QStringList{"-N", pSenha, "-C", "teste", "-f", pArquivo})
             .Codigo == 0;
}

// Tests the port by really connecting and closing at once, so a successful probe is also a
// connection that sshd sees.
bool Atende(int pPorta) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(pPorta));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool v = ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
  ::close(s);
  return v;
}

QString UsuarioDoSistema() { return QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name); }
} // namespace

// Binding to port 0 lets the kernel choose, and getsockname tells which port it chose. The port is
// free again on return and another process may take it, which is why the constructor makes several
// attempts.
int TServidorSftp::PortaLivre() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
  ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &n);
  ::close(s);
  return ntohs(a.sin_port);
}

TServidorSftp::TServidorSftp(const QString &pConfigExtra) {
  if (!QFileInfo(cSshd).isExecutable()) {
    FMotivo = "sshd is not installed (openssh-server)";
    return;
  }
  const QString r = FTemp.path() + "/";
  QDir().mkpath(Pasta());
  if (!Gerar(r + "servidor_ed25519", {"-t", "ed25519"}, "") ||
      !Gerar(Chave(), {"-t", "ed25519"}, "") ||
      !Gerar(ChaveComSenha(), {"-t", "ed25519"}, "frase secreta") ||
      !Gerar(ChaveRsa(), {"-t", "rsa", "-b", "2048"}, "")) {
    FMotivo = "ssh-keygen failed";
    return;
  }
  QByteArray vAutorizadas;
  // Each .pub file is one line with its line break, so joining them gives a valid authorized_keys.
  for (const QString &k : {Chave(), ChaveComSenha(), ChaveRsa()})
    vAutorizadas += LerArquivo(k + ".pub");
  EscreverArquivo(r + "authorized_keys", vAutorizadas);
  // ssh-keygen prints something like "256 SHA256:abc teste (ED25519)"; field 1, counted from 0, is
  // the fingerprint.
  FImpressao = Executar("ssh-keygen", {"-l", "-E", "sha256", "-f", r + "servidor_ed25519.pub"})
                   .Saida.section(u' ', 1, 1);
  // As root, sshd wants its privilege separation folder.
  if (::getuid() == 0)
    QDir().mkpath("/run/sshd");
  for (int vTentativa = 0; vTentativa < 5 && !Ativo(); ++vTentativa) {
    FPorta = PortaLivre();
    // sshd keeps the first value it reads for a keyword, so pConfigExtra, placed last, can add
    // settings but not override those above it. StrictModes is off because the key files lie in a
    // temporary folder.
    EscreverArquivo(r + "sshd_config",
                    QString("Port %1\nListenAddress 127.0.0.1\nHostKey %2servidor_ed25519\n"
                            "PidFile none\nAuthorizedKeysFile %2authorized_keys\n"
                            "StrictModes no\nPasswordAuthentication no\n"
                            "KbdInteractiveAuthentication no\nUsePAM no\n"
                            "PermitRootLogin prohibit-password\n"
                            "Subsystem sftp internal-sftp\n%3\n")
                        .arg(FPorta)
                        .arg(r, pConfigExtra)
                        .toUtf8());
    FProcesso.setProcessChannelMode(QProcess::MergedChannels);
    FProcesso.setStandardOutputFile(r + "sshd.log");
    // -D keeps sshd in the foreground under QProcess, and -e sends its log to standard error,
    // which lands in the file Registro reads.
    FProcesso.start(cSshd, {"-D", "-e", "-f", r + "sshd_config"});
    if (!FProcesso.waitForStarted(10000))
      continue;
    // Waits up to 100 times 50 ms, about 5 s, for the port to accept. If it doesn't, Parar makes
    // Ativo false and the outer loop goes on with a new port.
    for (int i = 0; i < 100 && Ativo() && !Atende(FPorta); ++i)
      QThread::msleep(50);
    if (!Atende(FPorta))
      Parar();
  }
  if (!Ativo())
    FMotivo = "sshd did not start: " + QString::fromUtf8(LerArquivo(r + "sshd.log"));
}

TServidorSftp::~TServidorSftp() { Parar(); }

// Also open to tests that need the server to vanish. FPorta and the keys keep their values, so Url
// still gives the old address.
void TServidorSftp::Parar() {
  if (FProcesso.state() == QProcess::NotRunning)
    return;
  FProcesso.terminate();
  if (!FProcesso.waitForFinished(10000)) {
    FProcesso.kill();
    FProcesso.waitForFinished(10000);
  }
}

QByteArray TServidorSftp::Registro() const { return LerArquivo(FTemp.path() + "/sshd.log"); }

QString TServidorSftp::Url(int pPorta) const {
  return QString("sftp://%1@127.0.0.1:%2%3")
      .arg(UsuarioDoSistema())
      .arg(pPorta ? pPorta : FPorta)
      .arg(Pasta());
}

// pPorta changes only the URL, for reaching the server through a forwarder; the fingerprint
// remains that of this sshd.
QString TServidorSftp::Secao(int pPorta) const {
  return QString("[REMOTO]\nURL=%1\nCHAVE=%2\nIMPRESSAO_SERVIDOR=%3\n")
      .arg(Url(pPorta), Chave(), Impressao());
}

// Returns bare names without the folder.
QStringList ArquivosDe(const QString &pPasta) {
  return QDir(pPasta).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace teste
