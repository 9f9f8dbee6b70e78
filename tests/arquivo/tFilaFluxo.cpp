// The fila between the read-back and the server's restore: a block handed
// over wakes the consumer waiting for it at once, not at its next look at
// its stop.
#include "uFerramentasTeste.h"
#include "uFilaFluxo.h"

#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include <zlib.h>

namespace {

using namespace std::chrono_literals;
using TRelogio = std::chrono::steady_clock;

// How often a waiting consumer looks at its stop (uFilaFluxo.cpp): a block
// that reached it only then was handed over without waking it.
constexpr auto cOlharParada = 100ms;

// Many small blocks through a fila of one, the producer a little slower
// than the consumer, so that each block finds the consumer waiting: every
// byte arrives in order, and a block is taken as soon as it is handed over.
// How long each one waited in the fila is compared with the consumer's poll,
// not the whole with any clock.
TEST(TFilaFluxoTeste, BlocoEntregueAcordaOConsumidorQueEspera) {
  constexpr int cBlocos = 40;
  const QByteArray vFonte = teste::BytesAleatorios(cBlocos * 100);
  const auto vCrc = std::uint32_t(
      crc32(0, reinterpret_cast<const Bytef *>(vFonte.constData()), uInt(vFonte.size())));
  arquivozip::TFilaFluxo vFila(1);
  std::vector<TRelogio::time_point> vEntregues(cBlocos);
  std::thread vProdutor([&] {
    for (int i = 0; i < cBlocos; ++i) {
      std::this_thread::sleep_for(2ms);
      vEntregues[std::size_t(i)] = TRelogio::now();
      EXPECT_TRUE(vFila.Entregar(vFonte.mid(i * 100, 100)));
    }
    vFila.Terminar({vFonte.size(), vCrc});
  });
  QByteArray vRecebido;
  std::vector<TRelogio::time_point> vTomados;
  unsigned char b[4096];
  while (const std::size_t n = vFila.Ler(b, sizeof b)) {
    // Each block is taken whole: the buffer is larger.
    vTomados.push_back(TRelogio::now());
    vRecebido.append(reinterpret_cast<const char *>(b), qsizetype(n));
  }
  vProdutor.join();
  const arquivozip::TResumoZip vLido = vFila.Concluir();
  EXPECT_EQ(vLido.Tamanho, vFonte.size());
  EXPECT_EQ(vLido.Crc, vCrc);
  EXPECT_TRUE(vRecebido == vFonte);
  ASSERT_EQ(vTomados.size(), std::size_t(cBlocos));

  // The wait of each block between its hand-over and its take. A loaded
  // machine may hold up a few; half of them reaching half the poll means
  // the consumer slept through the hand-overs.
  std::vector<TRelogio::duration> vEsperas;
  for (std::size_t i = 0; i < vTomados.size(); ++i)
    vEsperas.push_back(vTomados[i] - vEntregues[i]);
  std::nth_element(vEsperas.begin(), vEsperas.begin() + cBlocos / 2, vEsperas.end());
  EXPECT_LT(vEsperas[cBlocos / 2], cOlharParada / 2)
      << "median wait "
      << std::chrono::duration_cast<std::chrono::microseconds>(vEsperas[cBlocos / 2]).count()
      << " µs";
}

} // namespace
