#pragma once
// Long blocking work of a run (the server's services, writing and reading
// archives, copying files, HTTP requests) runs on worker threads while the
// thread that waits for it keeps processing its events, so the window, the
// tray and the timers never stall behind it.
//
// The waiting thread keeps everything else: the database connection, the
// window and the run's logic. A worker hands what must happen there (a line
// of the server, a progress step) to NoPrincipal; those calls run on the
// waiting thread in the order they were handed over, never inside one
// another. An exception of a job or of such a call is carried back and
// raised by Esperar; none crosses the event loop.
//
// Jobs learn that they should stop through one request, Parada: the wait's
// own (set once a handed-over call raised, or when the object goes without
// Esperar), hanging on the run's stop request.
#include "uCancelamento.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

class QObject;

class TEsperaTrabalho {
public:
  // pCancelamento: the run's stop request (not owned; may be null); Parada
  // follows it.
  explicit TEsperaTrabalho(const TCancelamento *pCancelamento = nullptr);
  // Waits for jobs still running (after an error between Iniciar and
  // Esperar), telling them to stop; never leaves a thread behind.
  ~TEsperaTrabalho();
  TEsperaTrabalho(const TEsperaTrabalho &) = delete;
  TEsperaTrabalho &operator=(const TEsperaTrabalho &) = delete;

  // Starts pTrabalho on a thread of its own. Several jobs may run at once.
  void Iniciar(std::function<void()> pTrabalho);

  // From any thread: pChamada is to run on the waiting thread, during
  // Esperar. Once the wait was interrupted pChamada is dropped and ECancelado
  // raised, so that the job ends (its error never outranks the one that
  // interrupted the wait). The run's stop request alone refuses nothing: a
  // job that must be followed to its end still hands its calls over.
  void NoPrincipal(std::function<void()> pChamada);

  // What jobs that can stop early check between blocks: set once a call on
  // the waiting thread raised (their result is no longer wanted), when the
  // object goes without Esperar, or by the run's stop request.
  const TCancelamento &Parada() const { return FParada; }

  // Processes events until every job has ended and every handed-over call
  // has run, then raises the first error of either, if any. Called on the
  // thread that made this object, not from inside one of its calls. Without
  // an application object (or off its thread) it blocks instead, still
  // running the handed-over calls.
  void Esperar();

private:
  void Drenar();
  void Avisar(std::unique_lock<std::mutex> &pTrava);
  void Juntar();

  mutable std::mutex FTrava;
  std::condition_variable FMudou;
  std::deque<std::function<void()>> FChamadas;
  std::vector<std::thread> FThreads;
  int FAtivos = 0;
  bool FAvisoPendente = false;
  bool FInterrompida = false; // guarded by FTrava; FParada's own request
  TCancelamento FParada;
  bool FDrenando = false;
  std::exception_ptr FErro;
  QObject *FContexto = nullptr;
};

// Runs pTrabalho on a worker and waits for it as above; its result or its
// exception comes back here.
template <class F> auto EsperarTrabalho(F &&pTrabalho) -> std::invoke_result_t<F &> {
  using R = std::invoke_result_t<F &>;
  TEsperaTrabalho vEspera;
  if constexpr (std::is_void_v<R>) {
    vEspera.Iniciar([&pTrabalho] { pTrabalho(); });
    vEspera.Esperar();
  } else {
    std::optional<R> vResultado;
    vEspera.Iniciar([&pTrabalho, &vResultado] { vResultado.emplace(pTrabalho()); });
    vEspera.Esperar();
    return std::move(*vResultado);
  }
}
