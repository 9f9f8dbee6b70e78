#include "uRestauracaoSimultanea.h"

#include "uFilaFluxo.h"
#include "uRestaurarArquivo.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Inflated blocks (1 MiB each) waiting for the server: enough that the
// restore never waits on the inflating, little memory.
constexpr std::size_t cBlocosNaFila = 4;

} // namespace

TRestauracaoSimultanea::TRestauracaoSimultanea(TServicoFirebird pServico, const QString &pBanco,
                                               const QString &pBancoAqui,
                                               const TCancelamento *pCancelamento)
    : FServico(std::move(pServico)), FBanco(pBanco), FBancoAqui(pBancoAqui), FParada(pCancelamento),
      FFila(std::make_shared<arquivozip::TFilaFluxo>(cBlocosNaFila, &FParada)) {
  FServico.OnProgress = [this](const QString &pLinha) {
    {
      const std::lock_guard l(FTrava);
      FLinhas.push_back(pLinha);
    }
    FMudou.notify_all();
  };
  FThread = std::thread([this] { Executar(); });
}

TRestauracaoSimultanea::~TRestauracaoSimultanea() {
  // The fila's next read ends the stream; the restore sees the stop. Ended
  // here too, so that a restore waiting for the read-back's verdict does
  // not wait for an archive nobody writes any more.
  FParada.Cancelar();
  FFila->Falhar(std::make_exception_ptr(ECancelado()));
  if (FThread.joinable())
    FThread.join();
}

void TRestauracaoSimultanea::Executar() {
  std::exception_ptr vErro;
  try {
    RestaurarDaFonte(
        FServico, [this](unsigned char *p, std::size_t n) { return FFila->Ler(p, n); },
        [this] { FFila->Concluir(); }, FBanco, 4096, 4096, true, &FParada, FBancoAqui);
    // Restorable is not yet sound: the copy is validated before it goes.
    try {
      FValidacao = validacao::ValidarCopia(FServico, FBanco);
    } catch (...) {
      if (QFileInfo::exists(FBancoAqui))
        QFile::remove(FBancoAqui);
      throw;
    }
    // Removing a database of the suite's size takes a while: not on the
    // thread that waits.
    if (QFileInfo::exists(FBancoAqui))
      QFile::remove(FBancoAqui);
  } catch (...) {
    vErro = std::current_exception();
  }
  // Whatever came to pass, nothing waits on this consumer any more.
  FFila->Largar();
  {
    const std::lock_guard l(FTrava);
    FErro = vErro;
    FAcabou = true;
  }
  FMudou.notify_all();
}

void TRestauracaoSimultanea::EntregarLinhas(const TLinha &pLinha) {
  std::unique_lock l(FTrava);
  while (!FLinhas.empty()) {
    const QString vLinha = std::move(FLinhas.front());
    FLinhas.pop_front();
    l.unlock();
    pLinha(vLinha);
    l.lock();
  }
}

void TRestauracaoSimultanea::Concluir(const TLinha &pLinha) {
  for (;;) {
    EntregarLinhas(pLinha);
    std::unique_lock l(FTrava);
    FMudou.wait(l, [&] { return FAcabou || !FLinhas.empty(); });
    if (FAcabou && FLinhas.empty())
      break;
  }
  FThread.join();
  if (FErro)
    std::rethrow_exception(FErro);
}
