#pragma once
// Raw Deflate on every core. The source is cut into blocks; each block is
// deflated on a worker thread into a piece that ends non-final on a byte
// boundary, the last one ends the stream, so the pieces written one after the
// other in order form a single Deflate stream that any inflater reads. The
// CRC-32 of the source is combined from the blocks' own.
//
// Two coders make the pieces. libdeflate (where the build has it) deflates a
// whole block at once, about three times faster than zlib at the same level
// and no larger even without a dictionary; its final block is made non-final
// afterwards and the piece checked by inflating it back. zlib, where the
// build has no libdeflate, deflates each block with the last 32 KiB of the
// block before it as its dictionary and ends it with a sync flush.
//
// No window and no Qt: callable from any thread. Memory stays bounded by the
// number of blocks in flight (a few per worker), whatever the source's size.
#include <cstddef>
#include <cstdint>
#include <functional>

class TDeflateParalelo {
public:
  // Fills up to pTamanho bytes and returns how many; 0 means the source is
  // complete. May block (a source that is still being written waits for more).
  using TLer = std::function<std::size_t(unsigned char *pDados, std::size_t pTamanho)>;
  // The compressed stream, piece by piece, in order.
  using TEscrever = std::function<void(const unsigned char *pDados, std::size_t pTamanho)>;
  // Source bytes whose compressed form has been written so far.
  using TAvanco = std::function<void(std::uint64_t pLidos)>;
  // How many workers may deflate at the same time from now on; asked each
  // time a block is handed out. 0, or an empty function: all of them.
  using TLimiteThreads = std::function<unsigned()>;

  struct TResultado {
    std::uint64_t Tamanho = 0;    // source bytes
    std::uint32_t Crc = 0;        // CRC-32 of the source
    std::uint64_t Compactado = 0; // bytes of the Deflate stream
    unsigned MaisSimultaneos = 0; // the most blocks that were deflated at once
  };

  // Larger than the 128 KiB pigz uses: each block's dictionary costs hashing
  // 32 KiB again, which at 512 KiB is a sixteenth of the work instead of a
  // quarter (1 to 4 % faster in 6 of 7 paired runs on the benchmark's file,
  // and a slightly smaller stream).
  static constexpr std::size_t cBloco = std::size_t(512) << 10;
  static constexpr std::size_t cDicionario = std::size_t(32) << 10;

  enum class TMotor { Libdeflate, Zlib };
  // Whether this build has libdeflate.
  static bool TemLibdeflate();
  // The coder of objects made without one: libdeflate where the build has
  // it. The tests and the benchmark set it to compare both; asking for
  // libdeflate in a build without it gives zlib.
  static TMotor MotorPadrao();
  static void DefinirMotorPadrao(TMotor pMotor);

  // pThreads 0: one worker per hardware thread. pNivel as zlib's levels
  // (negative: the default, 6); libdeflate takes the same number.
  explicit TDeflateParalelo(int pNivel, unsigned pThreads = 0);
  TDeflateParalelo(int pNivel, unsigned pThreads, TMotor pMotor);

  // The CRC-32 of zip, continued from pCrc (0 to begin): libdeflate's,
  // several times faster than zlib's, where the build has it.
  static std::uint32_t Crc32(std::uint32_t pCrc, const void *pDados, std::size_t pTamanho);

  unsigned Threads() const { return FThreads; }
  TMotor Motor() const { return FMotor; }

  // Reads the whole source, deflates it and writes the stream. An exception
  // thrown by pLer, pEscrever or pAvanco stops the workers and passes on;
  // nothing is written after it. Raises EErro when the coder fails or a
  // piece does not inflate back to its block. pLimite lets
  // the caller leave cores to another process for a while (the stream is the
  // same whatever the limit).
  TResultado Comprimir(const TLer &pLer, const TEscrever &pEscrever, const TAvanco &pAvanco,
                       const TLimiteThreads &pLimite = {}) const;

private:
  int FNivel;
  unsigned FThreads;
  TMotor FMotor;
};
