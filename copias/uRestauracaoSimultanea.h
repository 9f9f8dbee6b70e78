#pragma once
// The test restore of a verified run, begun before its archive is finished:
// a thread of its own feeds the server's restore of the scratch database
// with what the archive's read-back (TLeituraAoGravar, following the archive
// as it is written) inflates, through the fila this object hands out. So the
// server's backup, the compression and the test restore overlap.
//
// The restore proves something only of the archive whose read-back fed it
// and only once that read-back's verdict is in (the compression's
// tcConferido): Concluir gives the restore's own verdict, which the run
// takes together with that one. The scratch database is gone whenever the
// restore thread has ended: deleted after a restore that succeeded, and by
// the restore itself after one that failed or stopped.
//
// The server's lines are kept until the owner waits for the restore's end
// (Concluir), so that they follow the archive's own lines in the log.
#include "uServicoFirebird.h"
#include "uValidacao.h"

#include "uCancelamento.h"

#include <QString>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace arquivozip {
class TFilaFluxo;
}

class TRestauracaoSimultanea {
public:
  using TLinha = std::function<void(const QString &)>;

  // Starts the restore by pServico into pBanco (a path as the server sees
  // it, written over: the scratch database; pBancoAqui, the same file as
  // this computer reaches it), which waits for the fila's bytes. A stop
  // requested through pCancelamento (not owned; may be null) ends it.
  TRestauracaoSimultanea(TServicoFirebird pServico, const QString &pBanco,
                         const QString &pBancoAqui, const TCancelamento *pCancelamento);
  // Not concluded: the stream is ended and the server's restore followed to
  // its end for a few seconds at most; no scratch database is left.
  ~TRestauracaoSimultanea();
  TRestauracaoSimultanea(const TRestauracaoSimultanea &) = delete;
  TRestauracaoSimultanea &operator=(const TRestauracaoSimultanea &) = delete;

  // Where the read-back puts the inflated entry (TEntradaZip::Saida).
  const std::shared_ptr<arquivozip::TFilaFluxo> &Fila() const { return FFila; }
  // Waits for the restore's end, handing the server's lines to pLinha as
  // they come. Returns when the restore completed; raises the failure of
  // the read-back that fed it (EErro), the server's (EServidorFalhou, see
  // RestaurarDoArquivo) or ECancelado.
  void Concluir(const TLinha &pLinha);
  // After Concluir: the full validation of the restored database, made
  // before it was deleted.
  const std::optional<TValidacaoBanco> &Validacao() const { return FValidacao; }

private:
  void Executar();
  // The server's lines that came so far, each to pLinha, on this thread.
  void EntregarLinhas(const TLinha &pLinha);

  TServicoFirebird FServico;
  QString FBanco;
  QString FBancoAqui;
  TCancelamento FParada;
  std::shared_ptr<arquivozip::TFilaFluxo> FFila;

  std::optional<TValidacaoBanco> FValidacao;
  std::mutex FTrava;
  std::condition_variable FMudou;
  std::deque<QString> FLinhas; // guarded by FTrava
  bool FAcabou = false;        // guarded by FTrava: FErro holds the verdict
  std::exception_ptr FErro;
  std::thread FThread;
};
