#include "uFilaFluxo.h"

#include "uCancelamento.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace arquivozip {

namespace {

// How often a consumer waiting for bytes looks at its stop.
constexpr auto cOlharParada = std::chrono::milliseconds(100);

} // namespace

TFilaFluxo::TFilaFluxo(std::size_t pBlocos, const TCancelamento *pLeitor)
    : FBlocos(std::max<std::size_t>(pBlocos, 1)), FLeitor(pLeitor) {}

bool TFilaFluxo::Entregar(QByteArray pBloco) {
  std::unique_lock l(FTrava);
  FMudou.wait(l, [&] { return FFila.size() < FBlocos || FDescartar || FFim; });
  if (FDescartar || FFim || pBloco.isEmpty())
    return !FDescartar && !FFim;
  FFila.push_back(std::move(pBloco));
  l.unlock();
  FMudou.notify_all();
  return true;
}

void TFilaFluxo::Acabar(std::exception_ptr pErro, const TResumoZip &pLido) {
  {
    const std::lock_guard l(FTrava);
    if (FFim)
      return;
    FFim = true;
    FErro = pErro;
    FLido = pLido;
  }
  FMudou.notify_all();
}

void TFilaFluxo::Terminar(const TResumoZip &pLido) { Acabar(nullptr, pLido); }

void TFilaFluxo::Falhar(std::exception_ptr pErro) { Acabar(pErro, {}); }

std::size_t TFilaFluxo::Ler(unsigned char *pDados, std::size_t pTamanho) {
  std::unique_lock l(FTrava);
  for (;;) {
    if (FLeitor && FLeitor->Cancelado())
      return 0;
    if (FErro)
      std::rethrow_exception(FErro);
    if (!FFila.empty() || FFim)
      break;
    FMudou.wait_for(l, cOlharParada);
  }
  if (FFila.empty())
    return 0;
  const QByteArray &vBloco = FFila.front();
  const std::size_t n = std::min(pTamanho, std::size_t(vBloco.size() - FPosicao));
  std::memcpy(pDados, vBloco.constData() + FPosicao, n);
  FPosicao += qsizetype(n);
  if (FPosicao == vBloco.size()) {
    FFila.pop_front();
    FPosicao = 0;
    l.unlock();
    FMudou.notify_all();
  }
  return n;
}

void TFilaFluxo::Largar() {
  {
    const std::lock_guard l(FTrava);
    FDescartar = true;
    FFila.clear();
  }
  FMudou.notify_all();
}

TResumoZip TFilaFluxo::Concluir() {
  Largar();
  std::unique_lock l(FTrava);
  FMudou.wait(l, [&] { return FFim; });
  if (FErro)
    std::rethrow_exception(FErro);
  return FLido;
}

bool TFilaFluxo::Terminada() const {
  const std::lock_guard l(FTrava);
  return FFim;
}

bool TFilaFluxo::Cheia() const {
  const std::lock_guard l(FTrava);
  return FFila.size() >= FBlocos;
}

} // namespace arquivozip
