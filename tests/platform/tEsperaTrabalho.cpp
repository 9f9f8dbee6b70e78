// Waiting for work on a worker thread: the result and the error come back,
// the waiting thread keeps processing its events, and the calls a worker
// hands over run there in order, never inside one another.
#include "uErro.h"
#include "uEsperaTrabalho.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Waits (on a worker) until pCondicao holds; false after a generous limit.
template <class F> bool AguardarAte(F pCondicao) {
  for (int i = 0; i < 2000; ++i) {
    if (pCondicao())
      return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

TEST(EsperaTrabalho, DevolveOResultadoEAExcecaoDoTrabalho) {
  EXPECT_EQ(EsperarTrabalho([] { return QString("pronto"); }), "pronto");
  QThread *vThread = nullptr;
  EsperarTrabalho([&] { vThread = QThread::currentThread(); });
  EXPECT_NE(vThread, QThread::currentThread());

  // The error keeps its type and its text.
  try {
    EsperarTrabalho([]() -> int { throw EErro("Disco cheio."); });
    FAIL() << "no exception";
  } catch (const EErro &e) {
    EXPECT_EQ(e.Mensagem(), "Disco cheio.");
  }
  EXPECT_THROW(EsperarTrabalho([] { throw std::bad_alloc(); }), std::bad_alloc);
}

TEST(EsperaTrabalho, EventosSaoProcessadosEnquantoEspera) {
  // The job ends only after the waiting thread has handled a timer tick: a
  // wait that blocked would never see one.
  std::atomic<int> vTiques{0};
  QTimer vTimer;
  QObject::connect(&vTimer, &QTimer::timeout, [&] { ++vTiques; });
  vTimer.start(5);
  const bool vViu = EsperarTrabalho([&] { return AguardarAte([&] { return vTiques >= 3; }); });
  EXPECT_TRUE(vViu);
}

TEST(EsperaTrabalho, ChamadasEntreguesEmOrdemNaThreadQueEsperaSemAninhar) {
  constexpr int cTotal = 3000;
  std::vector<int> vOrdem;
  bool vDentro = false;
  bool vAninhou = false;
  bool vOutraThread = false;
  TEsperaTrabalho e;
  e.Iniciar([&] {
    for (int i = 0; i < cTotal; ++i)
      e.NoPrincipal([&, i] {
        vAninhou = vAninhou || vDentro;
        vOutraThread = vOutraThread || QThread::currentThread() != qApp->thread();
        vDentro = true;
        vOrdem.push_back(i);
        // As the run does every 100 lines of the server.
        if (i % 100 == 99)
          QCoreApplication::processEvents();
        vDentro = false;
      });
  });
  e.Esperar();
  ASSERT_EQ(int(vOrdem.size()), cTotal);
  for (int i = 0; i < cTotal; ++i)
    ASSERT_EQ(vOrdem[size_t(i)], i);
  EXPECT_FALSE(vAninhou);
  EXPECT_FALSE(vOutraThread);
}

TEST(EsperaTrabalho, ChamadasQueFicaramNaFilaQuandoOTrabalhoAcabaRodamAntesDoFim) {
  // The job hands over two calls and ends while the first is still running
  // (longer than the wait's slice of calls between events): the second, the
  // phase's last line, still runs before the wait returns.
  std::atomic<int> vEntregues{0};
  bool vUltima = false;
  TEsperaTrabalho e;
  e.Iniciar([&] {
    e.NoPrincipal([&] {
      AguardarAte([&] { return vEntregues == 2; });
      std::this_thread::sleep_for(200ms); // the job has ended by now
    });
    ++vEntregues;
    e.NoPrincipal([&] { vUltima = true; });
    ++vEntregues;
  });
  // The first call waits in the queue before the wait begins, so that the
  // wait's first slice is the one it overruns.
  ASSERT_TRUE(AguardarAte([&] { return vEntregues >= 1; }));
  e.Esperar();
  EXPECT_TRUE(vUltima);
}

TEST(EsperaTrabalho, ErroNumaChamadaInterrompeEChegaAQuemEspera) {
  TEsperaTrabalho e;
  int vExecutadas = 0;
  std::atomic<bool> vRecusada{false};
  e.Iniciar([&] {
    e.NoPrincipal([&] {
      ++vExecutadas;
      throw EErro("Falha na janela.");
    });
    // The job learns that its result is no longer wanted.
    AguardarAte([&] { return e.Parada().Cancelado(); });
    try {
      e.NoPrincipal([&] { ++vExecutadas; });
    } catch (const ECancelado &) {
      vRecusada = true;
    }
  });
  try {
    e.Esperar();
    FAIL() << "no exception";
  } catch (const EErro &x) {
    EXPECT_EQ(x.Mensagem(), "Falha na janela.");
  }
  EXPECT_EQ(vExecutadas, 1);
  EXPECT_TRUE(vRecusada);
}

TEST(EsperaTrabalho, DoisTrabalhosAoMesmoTempoEOPrimeiroErro) {
  // One job waits for the other: they run at once, as the writer and the
  // server's output will.
  std::promise<int> vPromessa;
  auto vFuturo = vPromessa.get_future();
  int vRecebido = 0;
  TEsperaTrabalho e;
  e.Iniciar([&] { vRecebido = vFuturo.get(); });
  e.Iniciar([&] { vPromessa.set_value(42); });
  e.Esperar();
  EXPECT_EQ(vRecebido, 42);

  TEsperaTrabalho f;
  f.Iniciar([] { throw EErro("primeiro"); });
  f.Iniciar([] {});
  EXPECT_THROW(f.Esperar(), EErro);
}

TEST(EsperaTrabalho, DestruirSemEsperarAvisaEJuntaOTrabalho) {
  std::atomic<bool> vViuInterrupcao{false};
  {
    TEsperaTrabalho e;
    e.Iniciar([&] { vViuInterrupcao = AguardarAte([&] { return e.Parada().Cancelado(); }); });
  }
  EXPECT_TRUE(vViuInterrupcao);
}

// The run's stop request reaches the jobs through the wait's one request, but
// refuses no hand-over (the server's output is followed to its end); an
// interrupted wait stops its jobs by that same request and leaves the run's
// own request alone.
TEST(EsperaTrabalho, ParadaSegueOPedidoDaExecucaoEAInterrupcao) {
  TCancelamento vExecucao;
  {
    TEsperaTrabalho e(&vExecucao);
    std::atomic<bool> vViuParada{false};
    int vEntregues = 0;
    e.Iniciar([&] {
      vViuParada = AguardarAte([&] { return e.Parada().Cancelado(); });
      e.NoPrincipal([&] { ++vEntregues; });
    });
    EXPECT_FALSE(e.Parada().Cancelado());
    vExecucao.Cancelar();
    e.Esperar();
    EXPECT_TRUE(vViuParada);
    EXPECT_EQ(vEntregues, 1);
  }
  vExecucao.Limpar();
  {
    TEsperaTrabalho e(&vExecucao);
    std::atomic<bool> vViuParada{false};
    e.Iniciar([&] {
      e.NoPrincipal([] { throw EErro("Falha na janela."); });
      vViuParada = AguardarAte([&] { return e.Parada().Cancelado(); });
    });
    EXPECT_THROW(e.Esperar(), EErro);
    EXPECT_TRUE(vViuParada);
    EXPECT_FALSE(vExecucao.Cancelado());
  }
}

} // namespace
