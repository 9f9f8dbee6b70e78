#include "uDeflateParalelo.h"

#include "uErro.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <zlib.h>

namespace {

// One block on its way: the dictionary and the source bytes in, the
// compressed piece and the block's CRC out.
struct TBloco {
  std::vector<unsigned char> Dados; // TamanhoDic bytes of dictionary, then the block
  std::size_t TamanhoDic = 0;
  std::size_t Tamanho = 0; // bytes of the block itself
  bool Ultimo = false;
  std::vector<unsigned char> Saida;
  std::size_t TamanhoSaida = 0;
  uLong Crc = 0;
  int Resultado = Z_OK;
  bool Pronto = false; // guarded by the pool's mutex
};

QString TextoZlib(int pCodigo) {
  return QString("Falha ao compactar os dados (zlib: %1).")
      .arg(QString::fromLatin1(zError(pCodigo)));
}

// Deflates one block with a stream of its own worker (reset between blocks).
int Deflacionar(z_stream &z, TBloco &b) {
  if (deflateReset(&z) != Z_OK)
    return Z_STREAM_ERROR;
  if (b.TamanhoDic > 0 && deflateSetDictionary(&z, b.Dados.data(), uInt(b.TamanhoDic)) != Z_OK)
    return Z_STREAM_ERROR;
  unsigned char *vEntrada = b.Dados.data() + b.TamanhoDic;
  b.Crc = crc32(0L, vEntrada, uInt(b.Tamanho));
  // Room for the worst case plus the sync flush's empty stored block.
  const std::size_t vLimite = deflateBound(&z, uLong(b.Tamanho)) + 64;
  if (b.Saida.size() < vLimite)
    b.Saida.resize(vLimite);
  z.next_in = vEntrada;
  z.avail_in = uInt(b.Tamanho);
  std::size_t vFeito = 0;
  for (;;) {
    z.next_out = b.Saida.data() + vFeito;
    z.avail_out = uInt(b.Saida.size() - vFeito);
    const int r = deflate(&z, b.Ultimo ? Z_FINISH : Z_SYNC_FLUSH);
    vFeito = b.Saida.size() - z.avail_out;
    if (b.Ultimo ? r == Z_STREAM_END : (r == Z_OK && z.avail_in == 0 && z.avail_out > 0))
      break;
    if (r != Z_OK && r != Z_BUF_ERROR)
      return r;
    b.Saida.resize(b.Saida.size() * 2);
  }
  b.TamanhoSaida = vFeito;
  return Z_OK;
}

// The worker threads. Each keeps one deflate stream for its whole life. At
// most FLimite of them deflate at a time; the others wait.
class TPool {
public:
  TPool(unsigned pThreads, int pNivel) : FNivel(pNivel), FLimite(pThreads) {
    for (unsigned i = 0; i < pThreads; ++i)
      FThreads.emplace_back([this] { Trabalhar(); });
  }
  TPool(const TPool &) = delete;
  TPool &operator=(const TPool &) = delete;
  // Blocks still queued are dropped; a block being deflated is finished first.
  ~TPool() {
    {
      std::lock_guard l(FMutex);
      FParar = true;
    }
    FTrabalho.notify_all();
    for (std::thread &t : FThreads)
      t.join();
  }

  // pLimite: workers that may deflate at once from now on (0: all).
  void Enviar(TBloco *pBloco, unsigned pLimite) {
    const unsigned vLimite =
        pLimite == 0 ? unsigned(FThreads.size()) : std::min(pLimite, unsigned(FThreads.size()));
    bool vSubiu;
    {
      std::lock_guard l(FMutex);
      vSubiu = vLimite > FLimite;
      FLimite = vLimite;
      FFila.push_back(pBloco);
    }
    if (vSubiu)
      FTrabalho.notify_all();
    else
      FTrabalho.notify_one();
  }
  bool Pronto(const TBloco &pBloco) {
    std::lock_guard l(FMutex);
    return pBloco.Pronto;
  }
  void Esperar(const TBloco &pBloco) {
    std::unique_lock l(FMutex);
    FConcluido.wait(l, [&] { return pBloco.Pronto; });
  }
  unsigned MaisOcupados() {
    std::lock_guard l(FMutex);
    return FMaisOcupados;
  }

private:
  void Trabalhar() {
    z_stream z{};
    const int vInicio = deflateInit2(&z, FNivel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    for (;;) {
      TBloco *b;
      {
        std::unique_lock l(FMutex);
        FTrabalho.wait(l, [&] { return FParar || (!FFila.empty() && FOcupados < FLimite); });
        if (FParar)
          break;
        b = FFila.front();
        FFila.pop_front();
        FMaisOcupados = std::max(FMaisOcupados, ++FOcupados);
      }
      const int r = vInicio == Z_OK ? Deflacionar(z, *b) : vInicio;
      {
        std::lock_guard l(FMutex);
        b->Resultado = r;
        b->Pronto = true;
        --FOcupados;
      }
      FConcluido.notify_all();
      // A worker held back by the limit may take the next block.
      FTrabalho.notify_one();
    }
    if (vInicio == Z_OK)
      deflateEnd(&z);
  }

  int FNivel;
  std::mutex FMutex;
  std::condition_variable FTrabalho;
  std::condition_variable FConcluido;
  std::deque<TBloco *> FFila;
  bool FParar = false;
  unsigned FLimite;           // guarded by FMutex
  unsigned FOcupados = 0;     // guarded by FMutex
  unsigned FMaisOcupados = 0; // guarded by FMutex
  std::vector<std::thread> FThreads;
};

// Reads until the block is full or the source is complete.
std::size_t LerCheio(const TDeflateParalelo::TLer &pLer, unsigned char *pDados,
                     std::size_t pTamanho) {
  std::size_t vLido = 0;
  while (vLido < pTamanho) {
    const std::size_t n = pLer(pDados + vLido, pTamanho - vLido);
    if (n == 0)
      break;
    vLido += n;
  }
  return vLido;
}

} // namespace

TDeflateParalelo::TDeflateParalelo(int pNivel, unsigned pThreads)
    : FNivel(pNivel),
      FThreads(pThreads ? pThreads : std::max(1u, std::thread::hardware_concurrency())) {}

TDeflateParalelo::TResultado TDeflateParalelo::Comprimir(const TLer &pLer,
                                                         const TEscrever &pEscrever,
                                                         const TAvanco &pAvanco,
                                                         const TLimiteThreads &pLimite) const {
  // A few blocks per worker keep every core busy while the writer catches up;
  // the cap bounds the memory on machines with many cores (24 blocks in and
  // out, about 26 MB).
  const std::size_t cEmVoo = std::clamp<std::size_t>(std::size_t(FThreads) * 3, 4, 24);
  std::vector<std::unique_ptr<TBloco>> vLivres;
  std::deque<std::unique_ptr<TBloco>> vEmVoo;
  TResultado vResultado;
  auto Novo = [&] {
    std::unique_ptr<TBloco> b;
    if (vLivres.empty()) {
      b = std::make_unique<TBloco>();
      b->Dados.resize(cDicionario + cBloco);
    } else {
      b = std::move(vLivres.back());
      vLivres.pop_back();
    }
    b->Pronto = false;
    b->Ultimo = false;
    return b;
  };
  // Declared last: stopped and joined before the blocks it works on are freed.
  TPool vPool(FThreads, FNivel);

  auto GravarPrimeiro = [&] {
    std::unique_ptr<TBloco> b = std::move(vEmVoo.front());
    vEmVoo.pop_front();
    if (b->Resultado != Z_OK)
      throw EErro(TextoZlib(b->Resultado));
    pEscrever(b->Saida.data(), b->TamanhoSaida);
    vResultado.Crc = uint32_t(crc32_combine(vResultado.Crc, b->Crc, z_off_t(b->Tamanho)));
    vResultado.Tamanho += b->Tamanho;
    vResultado.Compactado += b->TamanhoSaida;
    vLivres.push_back(std::move(b));
    if (pAvanco)
      pAvanco(vResultado.Tamanho);
  };

  std::unique_ptr<TBloco> vAtual = Novo();
  vAtual->TamanhoDic = 0;
  vAtual->Tamanho = LerCheio(pLer, vAtual->Dados.data(), cBloco);
  for (;;) {
    // Read one block ahead: the block that meets the source's end finishes the stream.
    std::unique_ptr<TBloco> vProximo;
    if (vAtual->Tamanho == cBloco) {
      vProximo = Novo();
      const unsigned char *vFim = vAtual->Dados.data() + vAtual->TamanhoDic + vAtual->Tamanho;
      vProximo->TamanhoDic = cDicionario;
      std::memcpy(vProximo->Dados.data(), vFim - cDicionario, cDicionario);
      vProximo->Tamanho = LerCheio(pLer, vProximo->Dados.data() + cDicionario, cBloco);
    }
    vAtual->Ultimo = !vProximo || vProximo->Tamanho == 0;
    const bool vFim = vAtual->Ultimo;
    vPool.Enviar(vAtual.get(), pLimite ? pLimite() : 0);
    vEmVoo.push_back(std::move(vAtual));
    while (!vEmVoo.empty() && vPool.Pronto(*vEmVoo.front()))
      GravarPrimeiro();
    while (vEmVoo.size() >= cEmVoo) {
      vPool.Esperar(*vEmVoo.front());
      GravarPrimeiro();
    }
    if (vFim)
      break;
    vAtual = std::move(vProximo);
  }
  while (!vEmVoo.empty()) {
    vPool.Esperar(*vEmVoo.front());
    GravarPrimeiro();
  }
  vResultado.MaisSimultaneos = vPool.MaisOcupados();
  return vResultado;
}
