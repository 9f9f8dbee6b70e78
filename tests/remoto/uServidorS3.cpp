/*
 * Builds a small Ceph cluster out of child processes and talks to its S3 gateway through curl. The
 * constructor checks that the programs exist, then Iniciar writes the configuration, starts the
 * monitor, the OSD and the gateway in that order and creates the user whose keys Pedir signs with.
 * Bucket creation, downloads and listings go through Pedir, and ElementosXml reads the listings.
 * Commands and daemons get the same configuration file, FConf, whose paths lie in FTemp. When the
 * start fails, FMotivo holds the reason and Parar stops what had already started.
 */
#include "uServidorS3.h"

#include "uCrypt.h"
#include "uFerramentasTeste.h"
#include "uServidorSftp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QUuid>
#include <QXmlStreamReader>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/prctl.h>

namespace teste {

namespace {
const char *const cMonitor = "/usr/bin/ceph-mon";
const char *const cOsd = "/usr/bin/ceph-osd";
const char *const cGateway = "/usr/bin/radosgw";

// Ties the shared server's life to the test run. Google Test owns the environment and calls
// TearDown after the last test, so the daemons are stopped while the program is still whole, not
// during static destruction.
class TFimDoServidor : public ::testing::Environment {
public:
  explicit TFimDoServidor(TServidorS3 *pServidor) : FServidor(pServidor) {}
  void TearDown() override {
    delete FServidor;
    FServidor = nullptr;
  }

private:
  TServidorS3 *FServidor;
};
} // namespace

TServidorS3 &TServidorS3::Compartilhado() {
  // A plain pointer has no destructor at exit; the environment registered below does the deleting.
  static TServidorS3 *v = nullptr;
  if (!v) {
    v = new TServidorS3();
    ::testing::AddGlobalTestEnvironment(new TFimDoServidor(v));
  }
  return *v;
}

// A missing program leaves FAtivo false and nothing started. A start that fails halfway is undone
// by Parar, so no lone monitor or OSD keeps running for the rest of the tests.
TServidorS3::TServidorS3() {
  for (const char *p : {cMonitor, cOsd, cGateway, "/usr/bin/radosgw-admin", "/usr/bin/ceph"})
    if (!QFileInfo(p).isExecutable()) {
      FMotivo = QString("%1 is not installed (ceph-mon, ceph-osd, radosgw, ceph-common)").arg(p);
      return;
    }
  FAtivo = Iniciar();
  if (!FAtivo)
    Parar();
}

TServidorS3::~TServidorS3() { Parar(); }

// Runs a command to its end against this cluster: -c FConf goes first, so the tool doesn't read
// the machine's own Ceph configuration. On failure the command and both its outputs go to FMotivo.
bool TServidorS3::Rodar(const QString &pPrograma, const QStringList &pArgumentos) {
  const TSaidaProcesso r = Executar(pPrograma, QStringList{"-c", FConf} + pArgumentos, 60000);
  if (r.Codigo != 0)
    FMotivo = QString("%1 %2 failed: %3 %4").arg(pPrograma, pArgumentos.join(' '), r.Saida, r.Erro);
  return r.Codigo == 0;
}

// True means only that the program was launched, not that it serves yet. Iniciar finds that out by
// asking the gateway.
bool TServidorS3::Daemon(QProcess &pProcesso, const QString &pPrograma,
                         const QStringList &pArgumentos) {
  // The daemons go with the test binary, however it ends.
  pProcesso.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
  pProcesso.setProcessChannelMode(QProcess::MergedChannels);
  pProcesso.setStandardOutputFile(FTemp.path() + "/" + QFileInfo(pPrograma).fileName() + ".out");
  // With -f the daemon stays in the foreground, so the process held by QProcess is the daemon
  // itself and Parar can signal it.
  pProcesso.start(pPrograma, QStringList{"-f", "-c", FConf} + pArgumentos);
  if (!pProcesso.waitForStarted(10000)) {
    FMotivo = pPrograma + " did not start";
    return false;
  }
  return true;
}

bool TServidorS3::Iniciar() {
  const QString r = FTemp.path() + "/";
  for (const char *d : {"mon", "osd", "run", "rgw"})
    QDir().mkpath(r + d);
  FConf = r + "ceph.conf";
  // The same id goes into ceph.conf and into the monitor map; the two must agree, and so must the
  // monitor's port.
  const QString vFsid = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const int vPortaMonitor = TServidorSftp::PortaLivre();
  FPorta = TServidorSftp::PortaLivre();
  // No authentication on loopback; one copy of everything; a monitor that
  // proposes at once (the gateway's start otherwise waits for it about
  // 13 s); free-space alarms that a small test disk does not trip.
  EscreverArquivo(FConf, QString(R"([global]
fsid = %1
mon_host = v2:127.0.0.1:%2
auth_cluster_required = none
auth_service_required = none
auth_client_required = none
keyring = %3keyring
osd_pool_default_size = 1
osd_pool_default_min_size = 1
mon_allow_pool_size_one = true
osd_pool_default_pg_autoscale_mode = off
osd_pool_default_pg_num = 8
osd_pool_default_pgp_num = 8
mon_max_pg_per_osd = 1000
osd_crush_chooseleaf_type = 0
osd_objectstore = memstore
memstore_device_bytes = 2147483648
paxos_propose_interval = 0.05
mon_data_avail_crit = 1
mon_data_avail_warn = 2
run_dir = %3run
admin_socket = %3run/$name.asok
pid_file = %3run/$name.pid
log_file = %3$name.log
[client]
ms_mon_client_mode = crc
[mon.a]
mon_data = %3mon
[osd.0]
osd_data = %3osd
[client.rgw]
rgw_frontends = beast endpoint=127.0.0.1:%4
rgw_data = %3rgw
)")
                             .arg(vFsid)
                             .arg(vPortaMonitor)
                             .arg(r)
                             .arg(FPorta)
                             .toUtf8());
  // The keyring gives the monitor its initial key, and the map tells --mkfs which monitors the
  // cluster has: one, named a, at the address that mon_host gives.
  if (Executar("ceph-authtool", {"--create-keyring", r + "keyring", "--gen-key", "-n", "mon.",
                                 "--cap", "mon", "allow *"})
              .Codigo != 0 ||
      Executar("monmaptool", {"--create", "--fsid", vFsid, "--addv", "a",
                              QString("[v2:127.0.0.1:%1]").arg(vPortaMonitor), r + "monmap"})
              .Codigo != 0) {
    FMotivo = "ceph-authtool or monmaptool failed";
    return false;
  }
  // The order matters, and the chain stops at the first failure with FMotivo already set. The
  // monitor's store must be made before the monitor starts, and osd create needs a running
  // monitor. In a new cluster it hands out id 0, which is the id used by -i 0 and the [osd.0]
  // section.
  if (!Rodar(cMonitor, {"-i", "a", "--mkfs", "--monmap", r + "monmap"}) ||
      !Daemon(FMonitor, cMonitor, {"-i", "a"}) ||
      !Rodar("ceph", {"--connect-timeout", "30", "osd", "create"}) ||
      !Rodar(cOsd, {"-i", "0", "--mkfs"}) || !Daemon(FOsd, cOsd, {"-i", "0"}) ||
      !Daemon(FGateway, cGateway, {"-n", "client.rgw"}))
    return false;
  // The gateway answers once its pools exist.
  QElapsedTimer vTempo;
  vTempo.start();
  // Code 0 means no HTTP reply at all. The user doesn't exist yet, so a refusal is as good a sign
  // of life as a success: any status ends the wait.
  while (Pedir("GET", "").Codigo == 0) {
    if (vTempo.elapsed() > 60000 || FGateway.state() != QProcess::Running) {
      // Only the last 4000 bytes of the gateway's log go into the reason, where a failed start
      // leaves its final messages.
      FMotivo = "radosgw did not answer: " +
                QString::fromUtf8(LerArquivo(r + "client.rgw.log").right(4000));
      return false;
    }
    QThread::msleep(100);
  }
  // Made last, with the same keys that Pedir signs with and Secao writes. Until this succeeds,
  // FAtivo stays false.
  return Rodar("radosgw-admin", {"user", "create", "--uid=orvo", "--display-name=orvo",
                                 "--access-key=" + ChaveAcesso(), "--secret=" + ChaveSecreta()});
}

void TServidorS3::Parar() {
  // Clients go before the services they depend on, so each can still finish its work. A daemon
  // gets 10 s to end by itself and is killed after that. Calling this again finds nothing running
  // and does nothing.
  for (QProcess *p : {&FGateway, &FOsd, &FMonitor}) {
    if (p->state() == QProcess::NotRunning)
      continue;
    p->terminate();
    if (!p->waitForFinished(10000)) {
      p->kill();
      p->waitForFinished(10000);
    }
  }
}

QString TServidorS3::Endpoint(int pPorta) const {
  return QString("http://127.0.0.1:%1").arg(pPorta ? pPorta : FPorta);
}

QString TServidorS3::NovoBucket(bool pTrava) {
  // The counter rises before use: orvo-teste-1, orvo-teste-2 and so on. The name is returned even
  // when the bucket could not be made; the test is then already marked as failed but goes on.
  const QString v = QString("orvo-teste-%1").arg(++FBuckets);
  const TRespostaS3 r =
      Pedir("PUT", v,
            pTrava ? QStringList{"-H", "x-amz-bucket-object-lock-enabled: true"} : QStringList{});
  if (r.Codigo != 200)
    ADD_FAILURE() << "bucket " << v.toStdString() << " not made: " << r.Codigo << " "
                  << r.Corpo.toStdString();
  return v;
}

QString TServidorS3::Secao(const QString &pBucket, int pDias, int pPorta, const QString &pPrefixo,
                           const QString &pSecreta) const {
  // The first arg call fills %1 to %5 in one pass, leaving %6 for pDias. A pSecreta that isn't
  // empty replaces the real key, which lets a test write a section with wrong credentials.
  return QString("[REMOTO_S3]\nENDPOINT=%1\nREGIAO=us-east-1\nBUCKET=%2\nPREFIXO=%3\n"
                 "CHAVE_ACESSO=%4\nCHAVE_SECRETA=%5\nDIAS_RETENCAO=%6\n")
      .arg(Endpoint(pPorta), pBucket, pPrefixo, ChaveAcesso(),
           TCrypt::Encrypt(pSecreta.isEmpty() ? ChaveSecreta() : pSecreta))
      .arg(pDias);
}

// The -w option makes curl print the status on a line of its own after the body, and the last line
// break separates the two. For the output "<a/>\n200", i is 4, the code is 200 and the body is
// "<a/>". Empty output gives i = -1, hence code 0 and an empty body.
TRespostaS3 TServidorS3::Pedir(const QString &pMetodo, const QString &pCaminho,
                               const QStringList &pExtra) const {
  QStringList a{"-sS",
                "-X",
                pMetodo,
                "--aws-sigv4",
                "aws:amz:us-east-1:s3",
                "--user",
                ChaveAcesso() + ":" + ChaveSecreta(),
                "-H",
                "x-amz-content-sha256: UNSIGNED-PAYLOAD",
                "-w",
                "\n%{http_code}"};
  // With -X HEAD alone curl would wait for a body that a HEAD reply never carries; -I tells it
  // there is none.
  if (pMetodo == "HEAD")
    a << "-I";
  const TSaidaProcesso s =
      Executar("curl", a + pExtra + QStringList{Endpoint() + "/" + pCaminho}, 60000);
  const QByteArray vSaida = s.Saida.toUtf8();
  const qsizetype i = vSaida.lastIndexOf('\n');
  return {vSaida.mid(i + 1).trimmed().toInt(), vSaida.left(std::max<qsizetype>(i, 0))};
}

QByteArray TServidorS3::Baixar(const QString &pBucket, const QString &pChave) const {
  // Every download uses this one file, so the old one is removed first and a failed request can't
  // return the previous object's bytes.
  const QString vArquivo = FTemp.path() + "/baixado";
  QFile::remove(vArquivo);
  const TRespostaS3 r = Pedir("GET", pBucket + "/" + pChave, {"-o", vArquivo});
  // curl also saves the body of an error reply with -o, so the file counts only when the status is
  // 200. An empty object and a failed read look the same to the caller.
  return r.Codigo == 200 ? LerArquivo(vArquivo) : QByteArray();
}

QStringList TServidorS3::Chaves(const QString &pBucket) const {
  return ElementosXml(Pedir("GET", pBucket + "?list-type=2").Corpo, "Key");
}

QStringList TServidorS3::EnviosAbertos(const QString &pBucket) const {
  const TRespostaS3 r = Pedir("GET", pBucket + "?uploads=");
  // The failure is returned as an entry, so a test that expects no open uploads fails instead of
  // taking a broken listing for an empty one.
  if (r.Codigo != 200)
    return {"(listing failed: " + QString::number(r.Codigo) + ")"};
  return ElementosXml(r.Corpo, "UploadId");
}

// Compares local names, so the namespace of S3 replies doesn't matter. Malformed XML ends the loop
// through atEnd, and the texts read before the error are returned.
QStringList ElementosXml(const QByteArray &pXml, const QString &pNome) {
  QStringList v;
  QXmlStreamReader x(pXml);
  while (!x.atEnd()) {
    x.readNext();
    if (x.isStartElement() && x.name() == pNome)
      v << x.readElementText(QXmlStreamReader::SkipChildElements);
  }
  return v;
}

} // namespace teste
