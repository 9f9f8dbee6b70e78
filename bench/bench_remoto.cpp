// bench_remoto: the off-site copies' uploads against curl -T of the same
// file: over sftp:// to a real sshd on loopback (started here with throwaway
// keys, as the tests do), and to the S3 gateway of a single-node Ceph
// cluster (started here as the tests do; curl signs with --aws-sigv4).
//
// Usage: bench_remoto [--mb N] [--rodadas N] [--destino sftp|s3|ambos]
// Uploads an N MB file of random bytes (default 200) in rounds (default 3),
// the two taking turns at going first, and prints each round, the medians
// in MB/s, and the program's throughput as a share of curl's.
#include "uClienteS3.h"
#include "uClienteSftp.h"
#include "uConfigRemota.h"
#include "uErro.h"
#include "uFerramentasTeste.h"
#include "uServidorS3.h"
#include "uServidorSftp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double Mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Rounds of the program's upload and curl's, taking turns at going first.
void Comparar(const char *pTitulo, double pBytes, int pRodadas,
              const std::function<void()> &pPrograma, const std::function<void()> &pCurl) {
  auto Medir = [](const std::function<void()> &f) {
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e9;
  };
  std::vector<double> vProgramas, vCurls;
  for (int i = 0; i < pRodadas; ++i) {
    double p = 0, c = 0;
    if (i % 2 == 0) {
      p = Medir(pPrograma);
      c = Medir(pCurl);
    } else {
      c = Medir(pCurl);
      p = Medir(pPrograma);
    }
    vProgramas.push_back(pBytes / 1e6 / p);
    vCurls.push_back(pBytes / 1e6 / c);
    std::printf("%s round %d: program %.2f s (%.1f MB/s), curl -T %.2f s (%.1f MB/s)\n", pTitulo,
                i + 1, p, vProgramas.back(), c, vCurls.back());
  }
  const double mp = Mediana(vProgramas), mc = Mediana(vCurls);
  std::printf("%s median: program %.1f MB/s, curl -T %.1f MB/s, program / curl %.2f\n", pTitulo, mp,
              mc, mp / mc);
}

void Sftp(const QString &pArquivo, double pBytes, int pRodadas) {
  teste::TServidorSftp s;
  if (!s.Ativo())
    throw EErro(s.Motivo());
  const TConfigRemota vConfig{s.Url(), s.Chave(), {}, remoto::ImpressaoSha256(s.Impressao())};
  std::printf("sftp: sshd on 127.0.0.1:%d (internal-sftp)\n", s.Porta());
  Comparar(
      "sftp", pBytes, pRodadas,
      [&] {
        TClienteSftp vCliente(vConfig);
        vCliente.Enviar(pArquivo, "orvo_programa.zip");
      },
      [&] {
        const teste::TSaidaProcesso r =
            teste::Executar("curl",
                            {"-sS", "--key", s.Chave(), "--hostpubsha256", vConfig.Impressao, "-T",
                             pArquivo, s.Url() + "orvo_curl.zip"},
                            600000);
        if (r.Codigo != 0)
          throw EErro("curl -T failed: " + r.Erro);
      });
}

void S3(const QString &pArquivo, double pBytes, int pRodadas) {
  teste::TServidorS3 s;
  if (!s.Ativo())
    throw EErro(s.Motivo());
  // Without Object Lock, so that each round's object replaces the last in
  // the memory-backed store.
  const QString vBucket = s.NovoBucket(false);
  TConfigS3 vConfig;
  vConfig.Endpoint = s.Endpoint();
  vConfig.Regiao = "us-east-1";
  vConfig.Bucket = vBucket;
  vConfig.ChaveAcesso = s.ChaveAcesso();
  vConfig.ChaveSecreta = s.ChaveSecreta();
  std::printf("s3: radosgw (beast) on 127.0.0.1:%d, memstore; the program in %lld MiB parts, "
              "curl in one PUT\n",
              s.Porta(), TClienteS3::TamanhoParte(qint64(pBytes)) >> 20);
  Comparar(
      "s3", pBytes, pRodadas,
      [&] {
        TClienteS3 vCliente(vConfig);
        vCliente.Enviar(pArquivo, "orvo_programa.zip");
      },
      [&] {
        const teste::TSaidaProcesso r =
            teste::Executar("curl",
                            {"-sS", "-f", "--aws-sigv4", "aws:amz:us-east-1:s3", "--user",
                             s.ChaveAcesso() + ":" + s.ChaveSecreta(), "-H",
                             "x-amz-content-sha256: UNSIGNED-PAYLOAD", "-T", pArquivo,
                             s.Endpoint() + "/" + vBucket + "/orvo_curl.zip"},
                            600000);
        if (r.Codigo != 0)
          throw EErro("curl -T failed: " + r.Erro);
      });
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication vApp(argc, argv);
  qint64 vMB = 200;
  int vRodadas = 3;
  QString vDestino = "ambos";
  const QStringList a = vApp.arguments();
  for (int i = 1; i < a.size(); ++i) {
    if (a[i] == "--mb" && i + 1 < a.size()) {
      vMB = a[++i].toLongLong();
    } else if (a[i] == "--rodadas" && i + 1 < a.size()) {
      vRodadas = std::max(1, a[++i].toInt());
    } else if (a[i] == "--destino" && i + 1 < a.size() &&
               QStringList{"sftp", "s3", "ambos"}.contains(a[i + 1])) {
      vDestino = a[++i];
    } else {
      std::fprintf(stderr,
                   "usage: bench_remoto [--mb N] [--rodadas N] [--destino sftp|s3|ambos]\n");
      return 2;
    }
  }
  try {
    QTemporaryDir vLocal;
    const QString vArquivo = vLocal.path() + "/orvo_bench.zip";
    {
      QFile f(vArquivo);
      if (!f.open(QIODevice::WriteOnly))
        throw EErro("cannot write " + vArquivo);
      for (qint64 i = 0; i < vMB; ++i)
        f.write(teste::BytesAleatorios(1000 * 1000));
    }
    const double vBytes = double(QFile(vArquivo).size());
    std::printf("file: %.0f MB of random bytes\n", vBytes / 1e6);
    if (vDestino != "s3")
      Sftp(vArquivo, vBytes, vRodadas);
    if (vDestino != "sftp")
      S3(vArquivo, vBytes, vRodadas);
    return 0;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(MensagemDoErro(e)));
    return 1;
  }
}
