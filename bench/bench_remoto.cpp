// bench_remoto: the off-site copy's upload against curl -T of the same file,
// both over sftp:// to a real sshd on loopback (started here with throwaway
// keys, as the tests do).
//
// Usage: bench_remoto [--mb N] [--rodadas N]
// Uploads an N MB file of random bytes (default 200) in rounds (default 3),
// the two taking turns at going first, and prints each round, the medians
// in MB/s, and the program's throughput as a share of curl's.
#include "uClienteSftp.h"
#include "uConfigRemota.h"
#include "uErro.h"
#include "uFerramentasTeste.h"
#include "uServidorSftp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double Mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication vApp(argc, argv);
  qint64 vMB = 200;
  int vRodadas = 3;
  const QStringList a = vApp.arguments();
  for (int i = 1; i < a.size(); ++i) {
    if (a[i] == "--mb" && i + 1 < a.size()) {
      vMB = a[++i].toLongLong();
    } else if (a[i] == "--rodadas" && i + 1 < a.size()) {
      vRodadas = std::max(1, a[++i].toInt());
    } else {
      std::fprintf(stderr, "usage: bench_remoto [--mb N] [--rodadas N]\n");
      return 2;
    }
  }
  try {
    teste::TServidorSftp s;
    if (!s.Ativo()) {
      std::fprintf(stderr, "%s\n", qUtf8Printable(s.Motivo()));
      return 1;
    }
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
    const TConfigRemota vConfig{s.Url(), s.Chave(), {}, remoto::ImpressaoSha256(s.Impressao())};
    std::printf("file: %.0f MB of random bytes, sshd on 127.0.0.1:%d (internal-sftp)\n",
                vBytes / 1e6, s.Porta());

    auto Programa = [&] {
      QElapsedTimer t;
      t.start();
      TClienteSftp vCliente(vConfig);
      vCliente.Enviar(vArquivo, "orvo_programa.zip");
      return double(t.nsecsElapsed()) / 1e9;
    };
    auto Curl = [&] {
      QElapsedTimer t;
      t.start();
      const teste::TSaidaProcesso r =
          teste::Executar("curl",
                          {"-sS", "--key", s.Chave(), "--hostpubsha256", vConfig.Impressao, "-T",
                           vArquivo, s.Url() + "orvo_curl.zip"},
                          600000);
      if (r.Codigo != 0)
        throw EErro("curl -T failed: " + r.Erro);
      return double(t.nsecsElapsed()) / 1e9;
    };
    std::vector<double> vProgramas, vCurls;
    for (int i = 0; i < vRodadas; ++i) {
      double p = 0, c = 0;
      if (i % 2 == 0) {
        p = Programa();
        c = Curl();
      } else {
        c = Curl();
        p = Programa();
      }
      vProgramas.push_back(vBytes / 1e6 / p);
      vCurls.push_back(vBytes / 1e6 / c);
      std::printf("round %d: program %.2f s (%.1f MB/s), curl -T %.2f s (%.1f MB/s)\n", i + 1, p,
                  vProgramas.back(), c, vCurls.back());
    }
    const double mp = Mediana(vProgramas), mc = Mediana(vCurls);
    std::printf("median: program %.1f MB/s, curl -T %.1f MB/s, program / curl %.2f\n", mp, mc,
                mp / mc);
    return 0;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(MensagemDoErro(e)));
    return 1;
  }
}
