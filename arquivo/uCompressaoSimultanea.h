#pragma once
// The archive written while the server still writes the backup file: a
// thread of its own waits until the server has begun to replace the file,
// then compresses it as it grows, waiting at its end until the service has
// ended. Once the service has ended, the finished file is read once more
// (from the cache) on a thread of its own while the compression catches up,
// and its size and CRC-32 compared with what was compressed; only an archive
// of exactly the final file takes the old archive's place.
//
// A stop (the owner dropping it or giving up its wait, or the run's stop
// request: one request, FParada) is seen between blocks, while following the
// file and while re-reading it, so dropping it returns at once and leaves no
// temporary file.
//
// No window and no database: the owner reads the settings and shows the log
// and the progress on its own thread.
#include "uArquivoZip.h"
#include "uArquivosSistema.h"
#include "uCancelamento.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TCompressaoSimultanea {
public:
  enum class TConclusao {
    tcConferido, // the archive holds the final file and is in place
    tcDiferente, // the final file is not what was compressed; nothing replaced
    tcFalhou     // reading or writing failed; nothing replaced
  };

  // Notes what pOrigem is now (the previous backup, or nothing) and starts
  // following it; call before the server begins its backup. The server
  // writes on this computer, so until its backup has ended the compression
  // leaves it one core (the server's backup is the run's longest step, and
  // the compression catches up once it is over). A stop requested through
  // pCancelamento (not owned; may be null) abandons the compression. A
  // non-empty pSenha encrypts the entry (arquivozip::TEntradaZip::Senha).
  // pLerAoGravar reads the archive back as it is written
  // (arquivozip::TEntradaZip::LerAoGravar), and hands what that reading
  // inflates to pSaida when given (shared with its consumer; TEntradaZip::Saida), which is
  // ended on every way out: failed unless the read-back ended it first.
  // Only a tcConferido archive vouches for what pSaida got.
  TCompressaoSimultanea(const QString &pOrigem, const QString &pArquivoZip, int pNivel,
                        const TCancelamento *pCancelamento = nullptr, const QString &pSenha = {},
                        bool pLerAoGravar = true,
                        std::shared_ptr<arquivozip::TFilaFluxo> pSaida = nullptr);
  // A compression still running is abandoned (within a block), and one
  // finished but never handed over by Concluir is removed: the old archive
  // stays and no temporary file is left.
  ~TCompressaoSimultanea();
  TCompressaoSimultanea(const TCompressaoSimultanea &) = delete;
  TCompressaoSimultanea &operator=(const TCompressaoSimultanea &) = delete;

  // The server's backup has ended successfully: the file is complete.
  void ServicoTerminou();
  // Source bytes compressed so far (from any thread).
  qint64 Lidos() const { return FLidos.load(); }
  // Bytes of the final file re-read so far by the closing check.
  qint64 Conferidos() const { return FConferidos.load(); }
  // Waits until the compression has begun (at the latest once the service
  // has ended) and tells how long ago that was.
  std::chrono::steady_clock::duration DesdeOInicio();
  // Waits for the end, calling pProgresso (source bytes, final size) on the
  // calling thread about ten times a second. A tcConferido archive is the
  // caller's from then on. Raises ECancelado once a stop was requested
  // through pCancelamento, and whatever pProgresso raises, which also stops
  // the compression; the archive then stays the object's, to be removed.
  TConclusao Concluir(const std::function<void(qint64, qint64)> &pProgresso);
  // The error text of tcFalhou.
  QString Erro() const { return FErro; }
  // After tcConferido: the final file's size and CRC-32, which the archive's
  // entry holds.
  const arquivozip::TResumoZip &Resumo() const { return FResumo; }

private:
  void Executar();
  void Reler();
  // Ends FSaida, unless it has ended, with pErro (null: a stop).
  void EncerrarSaida(std::exception_ptr pErro = nullptr);

  QString FOrigem;
  QString FArquivoZip;
  int FNivel;
  QString FSenha;
  bool FLerAoGravar;
  std::shared_ptr<arquivozip::TFilaFluxo> FSaida;
  // Set by the owner dropping it or giving up Concluir; follows the run's
  // stop request.
  TCancelamento FParada;
  bool FExistia = false;
  plataforma::TInfoArquivo FAntes;

  std::mutex FMutex;
  std::condition_variable FSinal;
  bool FTerminou = false; // guarded by FMutex
  bool FIniciou = false;  // guarded by FMutex
  bool FAcabou = false;   // guarded by FMutex
  std::chrono::steady_clock::time_point FInicio;
  std::atomic<qint64> FLidos{0};
  std::atomic<qint64> FConferidos{0};
  // The final file's re-read: begun when the service has ended.
  bool FRelido = false; // guarded by FMutex: FFinal or FErroFinal holds it
  arquivozip::TResumoZip FFinal;
  std::exception_ptr FErroFinal;
  std::thread FReleitura;

  TConclusao FConclusao = TConclusao::tcFalhou;
  arquivozip::TResumoZip FResumo;
  bool FEntregue = false; // Concluir handed the archive over: it is the owner's
  QString FErro;
  std::thread FThread;
};
