/*
 * Runs the portal tests' HTTP(S) server as a python3 child process and redirects process-wide
 * settings towards test resources. TServidorTeste turns a TRespostaTeste into script arguments,
 * takes the shared certificates when TLS is wanted, and learns its port from the script's first
 * output line. After that, Base builds the URL and Pedidos reads the request files left in the
 * server's own folder. The proxy and executable-folder guards change state in their constructors
 * and undo it in their destructors, so they must outlive the code they are meant to affect.
 */
#include "uServidorTeste.h"

#include "uBancoTeste.h"
#include "uPlataforma.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

#include <QTcpServer>

#ifdef _WIN32
#include <windows.h>

// After windows.h, whose types it uses.
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#ifndef ORVO_SERVIDOR_TESTE
#error "ORVO_SERVIDOR_TESTE must name servidor_teste.py"
#endif

namespace teste {

namespace {
// Throws with the program's error output unless it ends normally with code 0 within 60 seconds.
// The exit status is checked as well because the exit code means nothing after a crash.
void Executar(const QString &pPrograma, const QStringList &pArgumentos, const QString &pPasta) {
  QProcess p;
  p.setWorkingDirectory(pPasta);
  p.start(pPrograma, pArgumentos);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    throw std::runtime_error((pPrograma + " " + pArgumentos.join(' ') + ": " +
                              QString::fromLocal8Bit(p.readAllStandardError()))
                                 .toStdString());
}

// Works inside folder p, so openssl gets bare file names while the returned paths include the
// folder. The CA comes first, since both later certificates are signed with ca.key.
TCertificados Gerar(const QString &p) {
  // -nodes leaves the private keys unencrypted, so nothing stops to ask for a passphrase.
  const QStringList vEc = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
  Executar("openssl",
           QStringList{"req", "-x509"} + vEc +
               QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                           "/CN=ORVOBackup Teste CA", "-addext",
                           "basicConstraints=critical,CA:TRUE", "-addext",
                           "keyUsage=critical,keyCertSign,cRLSign"},
           p);
  const auto vAssinado = [&](const QString &pNome, const QString &pCN, const QString &pSAN) {
    Executar("openssl",
             QStringList{"req"} + vEc +
                 QStringList{"-keyout", pNome + ".key", "-out", pNome + ".csr", "-subj",
                             "/CN=" + pCN, "-addext", "subjectAltName=" + pSAN},
             p);
    // Signing a request drops its extensions unless they are copied. Without copyall the
    // certificate would lose its subjectAltName, and host name checks would fail even for the
    // right server.
    Executar("openssl",
             {"x509", "-req", "-in", pNome + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
              "-CAcreateserial", "-out", pNome + ".pem", "-days", "2", "-copy_extensions",
              "copyall"},
             p);
  };
  vAssinado("servidor", "127.0.0.1", "IP:127.0.0.1,DNS:localhost");
  vAssinado("outro", "outro.exemplo", "DNS:outro.exemplo");
  return {p + "/ca.pem", p + "/servidor.pem", p + "/servidor.key", p + "/outro.pem",
          p + "/outro.key"};
}
} // namespace

const TCertificados &Certificados() {
  // The folder is declared before the certificates and lasts until the program exits, so the
  // returned paths stay valid for every test. If Gerar throws, the next call tries again.
  static QTemporaryDir vPasta;
  static const TCertificados vCertificados = Gerar(vPasta.path());
  return vCertificados;
}

TServidorTeste::TServidorTeste(const TRespostaTeste &pResposta)
    : FTls(pResposta.Tls || pResposta.OutroNome) {
  QStringList vArgumentos{ORVO_SERVIDOR_TESTE, FPasta.path(), "--status",
                          QString::number(pResposta.Status)};
  if (!pResposta.Tipo.isEmpty())
    vArgumentos << "--tipo" << QString::fromUtf8(pResposta.Tipo);
  if (!pResposta.Corpo.isEmpty()) {
    // The body goes through a file because a command-line argument cannot carry NUL bytes.
    EscreverArquivo(FPasta.path() + "/corpo.bin", pResposta.Corpo);
    vArgumentos << "--corpo" << FPasta.path() + "/corpo.bin";
  }
  for (const QString &vLinha : pResposta.Cabecalhos)
    vArgumentos << "--cabecalho" << vLinha;
  // OutroNome is tested first and so wins when both flags are set.
  if (pResposta.OutroNome)
    vArgumentos << "--tls" << Certificados().OutroNome << Certificados().ChaveOutroNome;
  else if (pResposta.Tls)
    vArgumentos << "--tls" << Certificados().Servidor << Certificados().Chave;
  if (pResposta.Parado)
    vArgumentos << "--parado";
  // Zero is a real value here and is passed on; only a negative size leaves the option out.
  // Gotejar below differs: zero switches it off.
  if (pResposta.Tamanho >= 0)
    vArgumentos << "--tamanho" << QString::number(pResposta.Tamanho);
  if (pResposta.SemComprimento)
    vArgumentos << "--sem-comprimento";
  if (pResposta.CortarApos >= 0)
    vArgumentos << "--cortar" << QString::number(pResposta.CortarApos);
  if (pResposta.Gotejar > 0)
    vArgumentos << "--gotejar" << QString::number(pResposta.Gotejar);
  // The script's errors go straight to the test's own error output, which leaves standard output
  // for the port line.
  FProcesso.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  FProcesso.start("python3", vArgumentos);
  if (!FProcesso.waitForStarted(10000))
    throw std::runtime_error("python3 did not start");
  // One read may bring only part of a line, so this waits until a full line is there. The 10
  // seconds apply to each wait, and a script that exits early also ends up in the exception.
  while (!FProcesso.canReadLine())
    if (!FProcesso.waitForReadyRead(10000))
      throw std::runtime_error("the test server printed no port");
  // toInt gives 0 for text that is not a number, so the check below refuses that too; "8443\n"
  // becomes 8443.
  FPorta = FProcesso.readLine().trimmed().toInt();
  if (FPorta <= 0)
    throw std::runtime_error("the test server printed no port");
}

TServidorTeste::~TServidorTeste() {
  FProcesso.kill();
  // FPasta is destroyed after this body, so waiting here lets the script end before its folder is
  // removed.
  FProcesso.waitForFinished(5000);
}

QString TServidorTeste::Base() const {
  return QString("%1://127.0.0.1:%2").arg(FTls ? "https" : "http").arg(FPorta);
}

QList<QByteArray> TServidorTeste::Pedidos() const {
  QList<QByteArray> vPedidos;
  // Counts up from pedido_1.bin and stops at the first missing number, so the order of the list is
  // the order of the numbering.
  for (int n = 1; QFile::exists(FPasta.path() + QString("/pedido_%1.bin").arg(n)); ++n)
    vPedidos << LerArquivo(FPasta.path() + QString("/pedido_%1.bin").arg(n));
  return vPedidos;
}

int PortaFechada() {
  // A port the system hands out and that is closed again at once.
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}

qint64 PicoMemoria() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS c{};
  c.cb = sizeof c;
  return K32GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c) ? qint64(c.PeakWorkingSetSize)
                                                                    : 0;
#else
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return qint64(r.ru_maxrss) * 1024; // KiB on Linux
#endif
}

namespace {
const QList<QByteArray> cVariaveisProxy = {"http_proxy", "https_proxy", "HTTPS_PROXY", "no_proxy",
                                           "NO_PROXY",   "all_proxy",   "ALL_PROXY"};
}

TProxyTeste::TProxyTeste(const QString &pServidor) {
  for (const QByteArray &v : cVariaveisProxy) {
    // nullopt records a variable that was not set, as distinct from one set to an empty value, so
    // the destructor can restore either state.
    FAnteriores.append({v, qEnvironmentVariableIsSet(v.constData())
                               ? std::optional<QByteArray>(qgetenv(v.constData()))
                               : std::nullopt});
    qunsetenv(v.constData());
  }
  // Must follow the loop, which unsets these same names.
  qputenv("http_proxy", pServidor.toUtf8());
  qputenv("https_proxy", pServidor.toUtf8());
}

TProxyTeste::~TProxyTeste() {
  for (const auto &[vNome, vValor] : FAnteriores) {
    if (vValor)
      qputenv(vNome.constData(), *vValor);
    else
      qunsetenv(vNome.constData());
  }
}

TPastaExecutavelTeste::TPastaExecutavelTeste() { plataforma::DefinirPastaExecutavel(FTemp.path()); }

// Runs before FTemp is destroyed, so the setting stops naming the folder before that folder is
// deleted.
TPastaExecutavelTeste::~TPastaExecutavelTeste() { plataforma::DefinirPastaExecutavel(QString()); }

QString TPastaExecutavelTeste::Pasta() const { return FTemp.path() + "/"; }

void TPastaExecutavelTeste::EscreverOrvoIni(const QString &pConteudo) {
  EscreverArquivo(Pasta() + "orvo.ini", pConteudo.toUtf8());
}

void TPastaExecutavelTeste::EscreverConfigInstalacao(const QString &pConteudo) {
  EscreverArquivo(Pasta() + "orvobackup.ini", pConteudo.toUtf8());
}

} // namespace teste
