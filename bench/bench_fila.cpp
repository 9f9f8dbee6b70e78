// bench_fila: the fila between the read-back and the server's restore on its
// own, without a server: a producer thread hands over blocks as the
// read-back does, a consumer takes them in the pieces the server's restore
// asks for. For each block size and fila length it prints the throughput,
// the blocks per second and how long the consumer waited per take (median
// and longest): a consumer that sleeps through a hand-over shows there as
// takes of about its 100 ms poll.
//
// Usage: bench_fila [--mb N]   (MiB per measurement; 256 by default)
#include "uFilaFluxo.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using TRelogio = std::chrono::steady_clock;

double Ms(TRelogio::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Medir(qint64 pTotal, int pBloco, std::size_t pBlocos) {
  const QByteArray vBloco(pBloco, 'x');
  const qint64 vQuantos = std::max<qint64>(1, pTotal / pBloco);
  arquivozip::TFilaFluxo vFila(pBlocos);
  const TRelogio::time_point vInicio = TRelogio::now();
  std::thread vProdutor([&] {
    for (qint64 i = 0; i < vQuantos; ++i)
      vFila.Entregar(vBloco);
    vFila.Terminar({vQuantos * pBloco, 0});
  });
  // The server's restore asks for 32 KiB at a time.
  std::vector<unsigned char> vPedaco(32768);
  std::vector<double> vEsperas;
  vEsperas.reserve(std::size_t(vQuantos) * 2);
  qint64 vLidos = 0;
  for (;;) {
    const TRelogio::time_point t = TRelogio::now();
    const std::size_t n = vFila.Ler(vPedaco.data(), vPedaco.size());
    vEsperas.push_back(Ms(TRelogio::now() - t));
    if (n == 0)
      break;
    vLidos += qint64(n);
  }
  vProdutor.join();
  vFila.Concluir();
  const double vSegundos = Ms(TRelogio::now() - vInicio) / 1000;
  std::sort(vEsperas.begin(), vEsperas.end());
  std::printf("  blocks of %7d B, fila of %zu: %8.1f MiB/s %10.0f blocks/s; take waits median "
              "%.3f ms, longest %.1f ms\n",
              pBloco, pBlocos, double(vLidos) / (1 << 20) / vSegundos, double(vQuantos) / vSegundos,
              vEsperas[vEsperas.size() / 2], vEsperas.back());
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication vApp(argc, argv);
  const QStringList a = QCoreApplication::arguments();
  qint64 vMiB = 256;
  const qsizetype i = a.indexOf("--mb");
  if (i > 0 && i + 1 < a.size())
    vMiB = a[i + 1].toLongLong();
  std::printf("bench_fila: %lld MiB per measurement\n", static_cast<long long>(vMiB));
  for (const int vBloco : {4096, 65536, 1 << 20})
    for (const std::size_t vBlocos : {std::size_t(1), std::size_t(4)})
      Medir(vMiB << 20, vBloco, vBlocos);
  return 0;
}
