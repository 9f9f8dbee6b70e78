#include "uDeflateParalelo.h"

#include "uErro.h"
#include "uPlataforma.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <zlib.h>
#if ORVO_COM_LIBDEFLATE
#include <libdeflate.h>
#endif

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
  QString Erro;        // empty when the piece is good
  bool Pronto = false; // guarded by the pool's mutex
};

QString TextoZlib(int pCodigo) {
  return QString("Falha ao compactar os dados (zlib: %1).")
      .arg(QString::fromLatin1(zError(pCodigo)));
}

// A worker's coder: deflates one block into its piece. Made and used by one
// worker thread only.
class TCodificador {
public:
  virtual ~TCodificador() = default;
  // Fills b.Saida, b.TamanhoSaida and b.Crc; returns the error's text, or an
  // empty one.
  virtual QString Deflacionar(TBloco &b) = 0;
};

// zlib: one deflate stream for the worker's whole life, reset between blocks.
class TCodificadorZlib : public TCodificador {
public:
  explicit TCodificadorZlib(int pNivel)
      : FInicio(deflateInit2(&z, pNivel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY)) {}
  ~TCodificadorZlib() override {
    if (FInicio == Z_OK)
      deflateEnd(&z);
  }
  TCodificadorZlib(const TCodificadorZlib &) = delete;
  TCodificadorZlib &operator=(const TCodificadorZlib &) = delete;

  QString Deflacionar(TBloco &b) override {
    const int r = FInicio == Z_OK ? DeflacionarZlib(b) : FInicio;
    return r == Z_OK ? QString() : TextoZlib(r);
  }

private:
  int DeflacionarZlib(TBloco &b) {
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

  z_stream z{};
  int FInicio;
};

#if ORVO_COM_LIBDEFLATE
// libdeflate: the whole block at once, without a dictionary. Its output is a
// complete Deflate stream; zlib's inflate walks it block by block (Z_BLOCK)
// to find where its last block begins and ends, and the same pass proves
// that the piece inflates to the block. The last block's BFINAL bit is then
// cleared and, when the piece does not end on a byte boundary, an empty
// stored block appended, as a sync flush ends, so the next piece follows.
class TCodificadorLibdeflate : public TCodificador {
public:
  explicit TCodificadorLibdeflate(int pNivel)
      : FNivel(pNivel < 0 ? 6 : pNivel), FCompressor(libdeflate_alloc_compressor(FNivel)),
        FInicio(inflateInit2(&z, -15)) {}
  ~TCodificadorLibdeflate() override {
    if (FInicio == Z_OK)
      inflateEnd(&z);
    libdeflate_free_compressor(FCompressor);
  }
  TCodificadorLibdeflate(const TCodificadorLibdeflate &) = delete;
  TCodificadorLibdeflate &operator=(const TCodificadorLibdeflate &) = delete;

  QString Deflacionar(TBloco &b) override {
    if (!FCompressor)
      return QString("Falha ao compactar os dados (libdeflate: nível %1 ou memória).").arg(FNivel);
    if (FInicio != Z_OK)
      return TextoZlib(FInicio);
    const unsigned char *vEntrada = b.Dados.data() + b.TamanhoDic;
    b.Crc = libdeflate_crc32(0, vEntrada, b.Tamanho);
    // The worst case, and the empty stored block: a byte of its header that
    // the last byte may not hold, LEN and NLEN.
    const std::size_t cBlocoVazio = 5;
    const std::size_t vLimite =
        libdeflate_deflate_compress_bound(FCompressor, b.Tamanho) + cBlocoVazio;
    if (b.Saida.size() < vLimite)
      b.Saida.resize(vLimite);
    std::size_t n = libdeflate_deflate_compress(FCompressor, vEntrada, b.Tamanho, b.Saida.data(),
                                                b.Saida.size() - cBlocoVazio);
    if (n == 0)
      return "Falha ao compactar os dados (libdeflate).";
    const TFim f = Percorrer(b, vEntrada, n);
    if (!f.Valido)
      return "Falha ao compactar os dados: o bloco compactado não reproduz o original.";
    if (!b.Ultimo) {
      unsigned char &vCabecalho = b.Saida[f.CabecalhoUltimo / 8];
      const unsigned char vBfinal = static_cast<unsigned char>(1u << (f.CabecalhoUltimo % 8));
      // Only the last block says it is the last.
      if (!(vCabecalho & vBfinal))
        return "Falha ao compactar os dados: o último bloco não foi encontrado.";
      vCabecalho &= static_cast<unsigned char>(~vBfinal);
      if (f.BitsLivres > 0) {
        // The stored block's 3 header bits (non-final, type 00) after the
        // last bit used, zeros to the byte boundary, then LEN 0 and NLEN.
        b.Saida[n - 1] &= static_cast<unsigned char>(0xFFu >> f.BitsLivres);
        if (f.BitsLivres < 3)
          b.Saida[n++] = 0x00;
        static constexpr unsigned char cTamanhos[] = {0x00, 0x00, 0xFF, 0xFF};
        std::memcpy(b.Saida.data() + n, cTamanhos, sizeof cTamanhos);
        n += sizeof cTamanhos;
      }
    }
    b.TamanhoSaida = n;
    return {};
  }

private:
  struct TFim {
    bool Valido = false;
    std::uint64_t CabecalhoUltimo = 0; // bit offset of the last block's header
    int BitsLivres = 0;                // unused high bits of the piece's last byte
  };

  // Inflates the piece block by block; valid when it ends with its last
  // block, exactly at its end, having given back exactly the block.
  TFim Percorrer(TBloco &b, const unsigned char *pEntrada, std::size_t pTamanho) {
    TFim f;
    if (inflateReset(&z) != Z_OK)
      return f;
    // One byte more than the block: a piece that gives more is caught.
    if (FVolta.size() < b.Tamanho + 1)
      FVolta.resize(b.Tamanho + 1);
    z.next_in = b.Saida.data();
    z.avail_in = uInt(pTamanho);
    z.next_out = FVolta.data();
    z.avail_out = uInt(b.Tamanho + 1);
    std::uint64_t vCabecalho = 0; // of the block being inflated
    for (;;) {
      const int r = inflate(&z, Z_BLOCK);
      if (r != Z_OK)
        return f;
      if (!(z.data_type & 128)) {
        // Stopped inside a block: the output is full or the input done.
        if (z.avail_out == 0 || z.avail_in == 0)
          return f;
        continue;
      }
      const int vLivres = z.data_type & 7;
      const std::uint64_t vPosicao =
          std::uint64_t(z.next_in - b.Saida.data()) * 8 - std::uint64_t(vLivres);
      if (z.data_type & 64) { // the last block has just ended
        f.CabecalhoUltimo = vCabecalho;
        f.BitsLivres = vLivres;
        break;
      }
      vCabecalho = vPosicao;
    }
    f.Valido = z.avail_in == 0 && z.total_out == b.Tamanho &&
               (b.Tamanho == 0 || std::memcmp(FVolta.data(), pEntrada, b.Tamanho) == 0);
    return f;
  }

  int FNivel;
  libdeflate_compressor *FCompressor;
  z_stream z{};
  int FInicio;
  std::vector<unsigned char> FVolta;
};
#endif

std::unique_ptr<TCodificador> NovoCodificador(TDeflateParalelo::TMotor pMotor, int pNivel) {
#if ORVO_COM_LIBDEFLATE
  if (pMotor == TDeflateParalelo::TMotor::Libdeflate)
    return std::make_unique<TCodificadorLibdeflate>(pNivel);
#else
  (void)pMotor;
#endif
  return std::make_unique<TCodificadorZlib>(pNivel);
}

// The worker threads. Each keeps one deflate stream for its whole life. At
// most FLimite of them deflate at a time; the others wait.
class TPool {
public:
  TPool(unsigned pThreads, int pNivel, TDeflateParalelo::TMotor pMotor)
      : FNivel(pNivel), FMotor(pMotor), FLimite(pThreads) {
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
    plataforma::ThreadEmSegundoPlano();
    const std::unique_ptr<TCodificador> vCodificador = NovoCodificador(FMotor, FNivel);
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
      QString vErro = vCodificador->Deflacionar(*b);
      {
        std::lock_guard l(FMutex);
        b->Erro = std::move(vErro);
        b->Pronto = true;
        --FOcupados;
      }
      FConcluido.notify_all();
      // A worker held back by the limit may take the next block.
      FTrabalho.notify_one();
    }
  }

  int FNivel;
  TDeflateParalelo::TMotor FMotor;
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

namespace {
std::atomic<TDeflateParalelo::TMotor> gMotorPadrao{TDeflateParalelo::TemLibdeflate()
                                                       ? TDeflateParalelo::TMotor::Libdeflate
                                                       : TDeflateParalelo::TMotor::Zlib};
} // namespace

bool TDeflateParalelo::TemLibdeflate() { return ORVO_COM_LIBDEFLATE != 0; }

TDeflateParalelo::TMotor TDeflateParalelo::MotorPadrao() { return gMotorPadrao.load(); }

void TDeflateParalelo::DefinirMotorPadrao(TMotor pMotor) {
  gMotorPadrao.store(TemLibdeflate() ? pMotor : TMotor::Zlib);
}

std::uint32_t TDeflateParalelo::Crc32(std::uint32_t pCrc, const void *pDados,
                                      std::size_t pTamanho) {
#if ORVO_COM_LIBDEFLATE
  return libdeflate_crc32(pCrc, pDados, pTamanho);
#else
  const auto *p = static_cast<const Bytef *>(pDados);
  uLong vCrc = pCrc;
  // zlib takes an unsigned int at a time.
  for (std::size_t n; pTamanho > 0; p += n, pTamanho -= n) {
    n = std::min<std::size_t>(pTamanho, 1u << 30);
    vCrc = crc32(vCrc, p, uInt(n));
  }
  return std::uint32_t(vCrc);
#endif
}

TDeflateParalelo::TDeflateParalelo(int pNivel, unsigned pThreads)
    : TDeflateParalelo(pNivel, pThreads, MotorPadrao()) {}

TDeflateParalelo::TDeflateParalelo(int pNivel, unsigned pThreads, TMotor pMotor)
    : FNivel(pNivel), FThreads(pThreads ? pThreads : plataforma::NucleosDisponiveis()),
      FMotor(TemLibdeflate() ? pMotor : TMotor::Zlib) {}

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
  TPool vPool(FThreads, FNivel, FMotor);

  auto GravarPrimeiro = [&] {
    std::unique_ptr<TBloco> b = std::move(vEmVoo.front());
    vEmVoo.pop_front();
    if (!b->Erro.isEmpty())
      throw EErro(b->Erro);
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
      // libdeflate takes no dictionary.
      vProximo->TamanhoDic = FMotor == TMotor::Zlib ? cDicionario : 0;
      std::memcpy(vProximo->Dados.data(), vFim - vProximo->TamanhoDic, vProximo->TamanhoDic);
      vProximo->Tamanho = LerCheio(pLer, vProximo->Dados.data() + vProximo->TamanhoDic, cBloco);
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
