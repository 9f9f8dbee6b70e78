#pragma once
// A real S3 server for the tests: a single-node Ceph cluster (Debian's
// ceph-mon, ceph-osd on memstore, radosgw with the beast frontend) in a
// temporary folder, on loopback ports of its own, without systemd, and a
// gateway user made with radosgw-admin. It starts in a few seconds, so a
// test binary starts one (Compartilhado) and its tests share it, each in
// buckets of its own. Stopped by the daemons' pids.
//
// The tests look at the store with the curl program (--aws-sigv4), not
// with the client under test.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace teste {

struct TRespostaS3 {
  int Codigo = 0; // the HTTP status; 0 when curl could not ask
  QByteArray Corpo;
};

class TServidorS3 {
public:
  TServidorS3();
  ~TServidorS3();
  TServidorS3(const TServidorS3 &) = delete;
  TServidorS3 &operator=(const TServidorS3 &) = delete;

  // The one cluster of this test binary, started on first use and stopped
  // after the last test.
  static TServidorS3 &Compartilhado();

  // False where Ceph is missing or did not start (the reason in Motivo).
  bool Ativo() const { return FAtivo; }
  QString Motivo() const { return FMotivo; }
  int Porta() const { return FPorta; }
  // http://127.0.0.1:<pPorta or Porta()>
  QString Endpoint(int pPorta = 0) const;
  QString ChaveAcesso() const { return "ORVOTESTE"; }
  QString ChaveSecreta() const { return "segredo-de-teste-123"; }

  // A new bucket with a name no other test uses; with Object Lock (and so
  // versioning) when pTrava.
  QString NovoBucket(bool pTrava = true);
  // A [REMOTO_S3] section for orvobackup.ini (CHAVE_SECRETA in digit form).
  QString Secao(const QString &pBucket, int pDias, int pPorta = 0,
                const QString &pPrefixo = QString(), const QString &pSecreta = QString()) const;

  // One signed request with the test user's key: pCaminho is
  // "<bucket>[/<key>][?query]"; pExtra more curl arguments.
  TRespostaS3 Pedir(const QString &pMetodo, const QString &pCaminho,
                    const QStringList &pExtra = {}) const;
  // An object's bytes (empty when it cannot be read).
  QByteArray Baixar(const QString &pBucket, const QString &pChave) const;
  // Keys of the bucket's objects, and the multipart uploads left open.
  QStringList Chaves(const QString &pBucket) const;
  QStringList EnviosAbertos(const QString &pBucket) const;

private:
  bool Iniciar();
  void Parar();
  bool Rodar(const QString &pPrograma, const QStringList &pArgumentos);
  bool Daemon(QProcess &pProcesso, const QString &pPrograma, const QStringList &pArgumentos);
  QTemporaryDir FTemp;
  QString FConf;
  // Stopped in this order: the gateway, the OSD, the monitor.
  QProcess FGateway, FOsd, FMonitor;
  int FPorta = 0;
  int FBuckets = 0;
  bool FAtivo = false;
  QString FMotivo;
};

// The texts of every element named pNome in an XML document.
QStringList ElementosXml(const QByteArray &pXml, const QString &pNome);

} // namespace teste
