#include "uEsperaTrabalho.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>

namespace {
// The longest stretch of handed-over calls before other events get their turn.
constexpr qint64 cFatiaMs = 50;
} // namespace

TEsperaTrabalho::TEsperaTrabalho(const TCancelamento *pCancelamento)
    : FParada(pCancelamento), FContexto(new QObject) {}

TEsperaTrabalho::~TEsperaTrabalho() {
  {
    std::lock_guard vTrava(FTrava);
    FInterrompida = true;
    FParada.Cancelar();
    FChamadas.clear();
  }
  Juntar();
  // Also drops a wake-up still queued for it.
  delete FContexto;
}

void TEsperaTrabalho::Juntar() {
  for (std::thread &t : FThreads)
    if (t.joinable())
      t.join();
  FThreads.clear();
}

void TEsperaTrabalho::Iniciar(std::function<void()> pTrabalho) {
  {
    std::lock_guard vTrava(FTrava);
    ++FAtivos;
  }
  try {
    FThreads.emplace_back([this, vTrabalho = std::move(pTrabalho)] {
      std::exception_ptr vErro;
      try {
        vTrabalho();
      } catch (...) {
        vErro = std::current_exception();
      }
      std::unique_lock vTrava(FTrava);
      if (vErro && !FErro)
        FErro = vErro;
      --FAtivos;
      Avisar(vTrava);
    });
  } catch (...) {
    std::lock_guard vTrava(FTrava);
    --FAtivos;
    throw;
  }
}

void TEsperaTrabalho::NoPrincipal(std::function<void()> pChamada) {
  std::unique_lock vTrava(FTrava);
  if (FInterrompida)
    throw ECancelado();
  FChamadas.push_back(std::move(pChamada));
  Avisar(vTrava);
}

// With FTrava held. One wake-up at a time is queued for the waiting thread,
// however many calls are handed over meanwhile.
void TEsperaTrabalho::Avisar(std::unique_lock<std::mutex> &) {
  FMudou.notify_all();
  if (FAvisoPendente)
    return;
  FAvisoPendente = true;
  QMetaObject::invokeMethod(
      FContexto, [this] { Drenar(); }, Qt::QueuedConnection);
}

// On the waiting thread: runs the handed-over calls in order. A call that
// processes events (the run does, every 100 lines of the server) may come
// back here; that inner pass leaves the calls to the outer one, so no call
// starts inside another.
void TEsperaTrabalho::Drenar() {
  if (FDrenando)
    return;
  FDrenando = true;
  QElapsedTimer vTempo;
  vTempo.start();
  std::unique_lock vTrava(FTrava);
  while (!FChamadas.empty() && vTempo.elapsed() < cFatiaMs) {
    std::function<void()> vChamada = std::move(FChamadas.front());
    FChamadas.pop_front();
    vTrava.unlock();
    try {
      vChamada();
      vTrava.lock();
    } catch (...) {
      vTrava.lock();
      if (!FErro)
        FErro = std::current_exception();
      FInterrompida = true;
      FParada.Cancelar();
      FChamadas.clear();
    }
  }
  FDrenando = false;
  // A wake-up taken by an inner pass is renewed here; calls left over after
  // a full slice wait behind the events that came meanwhile.
  FAvisoPendente = false;
  if (!FChamadas.empty())
    Avisar(vTrava);
}

void TEsperaTrabalho::Esperar() {
  const bool vComEventos = QCoreApplication::instance() &&
                           QThread::currentThread() == FContexto->thread() &&
                           QThread::currentThread() == QCoreApplication::instance()->thread();
  for (;;) {
    Drenar();
    {
      std::unique_lock vTrava(FTrava);
      if (FAtivos == 0 && FChamadas.empty())
        break;
      if (!vComEventos) {
        FMudou.wait(vTrava, [this] { return FAtivos == 0 || !FChamadas.empty(); });
        continue;
      }
    }
    // Not a QEventLoop: a quit of the application ends every event loop of
    // the thread, and the work still has to be waited for.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  Juntar();
  std::exception_ptr vErro;
  {
    std::lock_guard vTrava(FTrava);
    vErro = FErro;
    FErro = nullptr;
  }
  if (vErro)
    std::rethrow_exception(vErro);
}
