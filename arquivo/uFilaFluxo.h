#pragma once
// An entry's inflated bytes on their way from the thread that inflates them
// to a consumer that takes them piece by piece (the server's restore): a few
// blocks at most wait between the two, so that neither waits for the other
// and memory stays bounded.
//
// The producer ends it once: with the entry's verdict (Terminar: whole and
// checked; Falhar: the reason it is not). The first end counts; later ones
// change nothing, so every owner on every way out may end it. The consumer
// may drop out early (Concluir): from then on nothing waits on it and what
// is delivered is dropped, so the producer still reads its entry to the end.
#include "uArquivoZip.h"

#include <QByteArray>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>

class TCancelamento;

namespace arquivozip {

class TFilaFluxo {
public:
  // pBlocos: how many delivered blocks may wait for the consumer. pLeitor
  // (not owned; may be null): the consumer's stop, which ends its wait in Ler.
  explicit TFilaFluxo(std::size_t pBlocos, const TCancelamento *pLeitor = nullptr);
  TFilaFluxo(const TFilaFluxo &) = delete;
  TFilaFluxo &operator=(const TFilaFluxo &) = delete;

  // The producer's side. Entregar waits while the fila is full, and returns
  // at once once the consumer dropped out or the fila was ended (the block
  // is then dropped); false then, true when the block was taken.
  bool Entregar(QByteArray pBloco);
  // The entry is whole: its size and CRC-32 (what the consumer got, if it
  // took everything).
  void Terminar(const TResumoZip &pLido);
  void Falhar(std::exception_ptr pErro);

  // The consumer's side. Up to pTamanho bytes, in order; waits for them. 0
  // once the whole entry was handed over, and 0 at once when pLeitor asks to
  // stop (the consumer sees its stop itself). Raises the producer's failure
  // as soon as it is known.
  std::size_t Ler(unsigned char *pDados, std::size_t pTamanho);
  // The consumer drops out: nothing it did not take waits for it.
  void Largar();
  // The consumer is done, whether or not it took everything: waits for the
  // producer's end and returns its verdict (the entry's size and CRC-32), or
  // raises its failure.
  TResumoZip Concluir();
  // Whether the producer has ended it.
  bool Terminada() const;
  // Whether as many blocks wait as may: the producer waits for the consumer.
  bool Cheia() const;

private:
  void Acabar(std::exception_ptr pErro, const TResumoZip &pLido);

  const std::size_t FBlocos;
  const TCancelamento *FLeitor;
  mutable std::mutex FTrava;
  std::condition_variable FMudou;
  std::deque<QByteArray> FFila;
  qsizetype FPosicao = 0; // in FFila.front()
  bool FFim = false;      // FErro or FLido holds the producer's verdict
  bool FDescartar = false;
  std::exception_ptr FErro;
  TResumoZip FLido;
};

} // namespace arquivozip
