#pragma once
// The read-back of an archive done while its writer still writes it: a
// thread of its own reads the archive's file (by its name, through a handle
// of its own) as far as the writer says it has written, and inflates (and
// decrypts) the one entry's data as it arrives. When the writer is done it
// says where the entry's data ends; the reader takes the rest, and the entry
// must then have inflated to exactly what the writer compressed, its
// Deflate stream ending where the data ends (and, encrypted, its
// authentication code matching).
//
// What was read is then named by its place in the file, its length and its
// CRC-32 (TResumoZip's ...Compactado fields), so that the check before the
// archive takes the old one's place (LerDeVolta) reads only those stored
// bytes again, and the archive's directory, instead of inflating everything
// a second time.
//
// What the entry inflates to may also go, as it is read, to a consumer
// (TFilaFluxo: the server's restore of a verified run), which then gets the
// entry while the archive is still being written. The fila is ended with
// the reading: Terminar once the entry inflated whole and its stream ended
// where its data ends; Falhar when the reading failed or was dropped. Whether
// the entry inflated to exactly what was compressed is Concluir's verdict,
// which the consumer's owner must wait for before it trusts what it got.
#include "uArquivoZip.h"

#include <QString>
#include <memory>

namespace arquivozip {

class TFilaFluxo;

class TLeituraAoGravar {
public:
  // Opens pArquivo, the file the writer has just created (pNomeZip names the
  // archive in messages; pNomeEntrada, its entry), and starts reading. An
  // encrypted entry is decrypted with pSenha. pSaida (not owned; may be
  // null) gets the inflated bytes. Raises EErro when the file cannot be
  // opened.
  TLeituraAoGravar(const QString &pArquivo, const QString &pNomeZip, const QString &pNomeEntrada,
                   const QString &pSenha, TFilaFluxo *pSaida = nullptr);
  // Stops the reading (within a block) and waits for it; pSaida, unless
  // already ended, fails with ECancelado.
  ~TLeituraAoGravar();
  TLeituraAoGravar(const TLeituraAoGravar &) = delete;
  TLeituraAoGravar &operator=(const TLeituraAoGravar &) = delete;

  // The writer has the file's first pGravados bytes in place: the local
  // header and as much of the entry's data (never anything after it).
  // Callable from any thread.
  void Gravados(qint64 pGravados);
  // The writer has finished the file: the entry's data ends at pFimDados.
  // Waits for the reader to reach that end, checks that the entry inflated
  // to pEsperado (the size and CRC-32 of what was compressed) and fills
  // pEsperado's ...Compactado fields. Raises the reader's failure (EErro
  // naming the archive).
  void Concluir(qint64 pFimDados, TResumoZip &pEsperado);

private:
  struct TEstado;
  std::unique_ptr<TEstado> F;
};

} // namespace arquivozip
