#pragma once
// The zip container of the backup run: writing an archive with one Deflate
// entry streamed from a file (uEscritaZip.cpp, on every core), and unpacking
// an archive into a folder without ever writing outside it (libzip).
#include <QString>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>

class QFileDevice;
class TCancelamento;

namespace arquivozip {

class TFilaFluxo;

// Source bytes read so far and the source's size.
using TProgressoZip = std::function<void(qint64 pLidos, qint64 pTamanho)>;

// zlib's default compression level (libzip's own default is 9).
constexpr int cNivelPadrao = 6;

// The entry's bytes: fills up to pTamanho bytes and returns how many; 0 means
// the source is complete. May block while the source is still being written.
using TLerFonte = std::function<std::size_t(unsigned char *pDados, std::size_t pTamanho)>;

struct TEntradaZip {
  QString Nome;               // name inside the archive
  std::time_t Modificado = 0; // the source's modification time
  std::uint32_t ModoUnix = 0; // the source's mode; 0 where there is none
  qint64 Tamanho = -1;        // the source's size when known beforehand, -1 otherwise
  // A source still being written when its entry begins: the entry takes the
  // time and mode of this file as it is once the source is complete.
  QString ArquivoFinal;
  // Not empty: the entry is encrypted with this password (WinZip AES-256,
  // AE-2; the password's UTF-8 bytes), and the archive, its name and sizes
  // aside, is unreadable without it.
  QString Senha;
  // The archive is read back while it is written (TLeituraAoGravar): the
  // entry must inflate to exactly what was compressed, and the summary then
  // names the stored bytes that were read.
  bool LerAoGravar = false;
  // With LerAoGravar, not null: what the entry inflates to, as it is read
  // back, goes there too (TLeituraAoGravar). Not owned.
  TFilaFluxo *Saida = nullptr;
};

// What was compressed: the source's size and CRC-32.
struct TResumoZip {
  qint64 Tamanho = 0;
  std::uint32_t Crc = 0;
  // Where the archive was read back as it was written: the place of the
  // entry's stored data in the file (-1: not read back), its length and
  // CRC-32, which inflated to the size and CRC above.
  qint64 InicioCompactado = -1;
  qint64 TamanhoCompactado = 0;
  std::uint32_t CrcCompactado = 0;
};

// The read-back's verdict: raises EErro naming the archive when what the
// entry inflated to (pLido) is not pEsperado's size and CRC-32.
void CompararLido(const QString &pArquivoZip, const QString &pNomeEntrada, const TResumoZip &pLido,
                  const TResumoZip &pEsperado);

// Size and CRC-32 of a file as it is now, read by its name. pAntesDoBloco,
// when given, is called before each block with the bytes read so far; it
// raises to stop the reading.
TResumoZip ResumoDoArquivo(const QString &pArquivo,
                           const std::function<void(qint64 pLidos)> &pAntesDoBloco = {});

// Reads pArquivoZip back from disk, by its name, whole: it must hold one
// entry, pNomeEntrada, that inflates to exactly pEsperado (the size and
// CRC-32 of the source the writer read). Raises EErro naming the file when
// it does not (it cannot be opened or inflated, holds other entries, or
// inflates to other bytes); a stop requested through pCancelamento is honoured
// after each block (ECancelado). An encrypted entry is decrypted with pSenha
// and its HMAC checked.
// When pEsperado says the archive was read back as it was written, only
// what that reading cannot vouch for is read: the archive's directory and
// headers (one entry, pNomeEntrada, of pEsperado's sizes, its data where it
// was read) and the stored data's CRC-32, so that any change to the file
// since then fails as a damaged archive does.
void LerDeVolta(const QString &pArquivoZip, const QString &pNomeEntrada,
                const TResumoZip &pEsperado, const TCancelamento *pCancelamento = nullptr,
                const QString &pSenha = {});

// A cheap check that pArquivoZip can be opened and read, for reports that
// look at every archive on disk: its central directory (checked against the
// local headers), the one entry pNomeEntrada, and the first block of that
// entry inflated. Does not read the whole entry, so damage further in goes
// unseen (LerDeVolta sees it). Raises EErro naming the file when it fails.
// An encrypted entry is decrypted with pSenha (a wrong one fails); without
// a password its first block is read as it is stored.
void ConferirAbertura(const QString &pArquivoZip, const QString &pNomeEntrada,
                      const QString &pSenha = {});

// Accepts (true) or refuses the archive once it is complete and flushed,
// before it takes the target's place.
using TConferir = std::function<bool(const TResumoZip &pResumo)>;

// How many cores the compression may use from now on; 0: all of them.
// Asked as the compression goes.
using TLimiteThreads = std::function<unsigned()>;

// Writes pArquivoZip anew with one Deflate entry holding what pLer delivers,
// deflated on every core (zlib, level pNivel). The archive is written under a
// temporary name beside the target, flushed to disk and renamed over the
// target at the end, so an existing archive stays intact until the new one is
// complete and a failure leaves no temporary file. When pConferir refuses it,
// the new archive is dropped and the target left as it was. Zip64 fields are
// written when the size is unknown beforehand or close to 4 GiB. pProgresso is
// called as the source is compressed (about once per MiB and at the end, with
// the known size, or with the bytes so far when it is unknown); an exception
// it throws, or one from pLer, ends the writing (that is how a run that is
// cancelled stops it). pLimite, when given, caps the cores in use. Callable
// from any thread. Raises EErro.
TResumoZip CompactarFonte(const TLerFonte &pLer, const TEntradaZip &pEntrada,
                          const QString &pArquivoZip, int pNivel, const TProgressoZip &pProgresso,
                          const TConferir &pConferir = {}, const TLimiteThreads &pLimite = {});

// CompactarFonte of the file pOrigem, with its modification time and mode.
// A stop requested through pCancelamento is honoured before each block is
// read (ECancelado). pSenha and pLerAoGravar as TEntradaZip's Senha and
// LerAoGravar.
TResumoZip CompactarArquivo(const QString &pOrigem, const QString &pArquivoZip,
                            const QString &pNomeEntrada, int pNivel,
                            const TProgressoZip &pProgresso,
                            const TCancelamento *pCancelamento = nullptr,
                            const QString &pSenha = {}, bool pLerAoGravar = false);

// Unpacks every entry of pArquivoZip into pPasta (which ends with a
// separator), creating the folders that entry names contain and replacing
// files of the same name. An entry whose name is absolute or holds ".." is
// refused before anything is written. Data is checked against the stored
// CRC. The files are left readable and writable by every user, since the
// database server (a user of its own) reads them and replaces them with its
// next backup. A stop requested through pCancelamento is honoured after each
// block (ECancelado). Encrypted entries are decrypted with pSenha. Raises
// EErro.
void ExtrairTudo(const QString &pArquivoZip, const QString &pPasta,
                 const TCancelamento *pCancelamento = nullptr, const QString &pSenha = {});

// Unpacks the entry pNomeEntrada of pArquivoZip into pSaida, a file open for
// writing whose name is pNomeSaida (for messages), and flushes it. Data is
// checked against the stored CRC. An archive with an entry whose name is
// absolute or holds "..", or without pNomeEntrada, is refused before
// anything is written. A stop requested through pCancelamento is honoured
// after each block (ECancelado). Raises EErro.
// With pEsperado the unpacking is also the archive's read-back (LerDeVolta):
// the archive must hold that one entry and it must inflate to pEsperado
// (its size and the CRC-32 of what came out: an encrypted entry keeps no
// CRC of its own).
// An encrypted entry is decrypted with pSenha; a wrong password, or data
// whose HMAC does not match, fails.
void ExtrairEntrada(const QString &pArquivoZip, const QString &pNomeEntrada, QFileDevice &pSaida,
                    const QString &pNomeSaida, const TCancelamento *pCancelamento = nullptr,
                    const TResumoZip *pEsperado = nullptr, const QString &pSenha = {});

// The entry pNomeEntrada of pArquivoZip as a stream for a consumer that
// takes it piece by piece (the server's restore): inflated on a thread of its
// own a few MiB ahead of the consumer, so that neither waits for the other.
// The archive is opened, its names checked and the entry opened (decrypted
// with pSenha) by the constructor, which raises as ExtrairEntrada does. At
// the end of the entry its size is checked against the size the archive
// declares and, with pEsperado, the archive must hold that one entry and it
// must inflate to pEsperado (the read-back, as LerDeVolta); the stored CRC
// (or, for an encrypted entry, its HMAC) is checked in any case. A stop
// requested through pCancelamento is honoured after each block
// (ECancelado).
class TEntradaEmFluxo {
public:
  TEntradaEmFluxo(const QString &pArquivoZip, const QString &pNomeEntrada,
                  const TCancelamento *pCancelamento = nullptr,
                  const TResumoZip *pEsperado = nullptr, const QString &pSenha = {});
  // Stops the inflating thread and waits for it.
  ~TEntradaEmFluxo();
  TEntradaEmFluxo(const TEntradaEmFluxo &) = delete;
  TEntradaEmFluxo &operator=(const TEntradaEmFluxo &) = delete;

  // Up to pTamanho bytes of the entry, in order; 0 once the whole entry was
  // handed over and passed the checks above. Raises their failure (EErro
  // naming the archive) as soon as it is known, so that the consumer stops.
  std::size_t Ler(unsigned char *pDados, std::size_t pTamanho);
  // For when the consumer is done, whether or not it took everything: reads
  // the rest of the entry to its end (what the consumer did not take is
  // dropped), waits for the checks and returns the size and CRC-32 of the
  // whole entry; raises their failure.
  TResumoZip Concluir();

private:
  struct TEstado;
  std::unique_ptr<TEstado> F;
};

// Whether the entry pNomeEntrada of pArquivoZip is encrypted; false when the
// archive cannot be opened or has no such entry (its readers then say why).
bool EntradaCifrada(const QString &pArquivoZip, const QString &pNomeEntrada);

// Whether an entry name stays inside the folder it is unpacked into.
bool NomeSeguro(const QString &pNome);

} // namespace arquivozip
