#pragma once
// A request to stop a long piece of work at its next safe point. It is set
// from a signal handler, another thread or the user-interface thread, and
// the work asks for it between its steps and inside its loops (each block of
// data it reads or writes). Setting and asking are single atomic operations,
// safe from a signal handler and from any thread.
//
// A request may hang on a parent: it is stopped when it or its parent is.
// So a wait that gave up, or a compression its owner dropped, stops its
// workers by the same request they check for the run's stop.
#include "uErro.h"

#include <atomic>

// The work stopped on request. Its text is the reason a run records.
class ECancelado : public EErro {
public:
  ECancelado()
      : EErro("Cópia de segurança interrompida: o programa recebeu um pedido de encerramento.") {}
};

class TCancelamento {
public:
  // pPai: not owned, may be null; must outlive this object.
  explicit TCancelamento(const TCancelamento *pPai = nullptr) noexcept : FPai(pPai) {}
  TCancelamento(const TCancelamento &) = delete;
  TCancelamento &operator=(const TCancelamento &) = delete;

  void Cancelar() noexcept { FPedido.store(true, std::memory_order_relaxed); }
  bool Cancelado() const noexcept {
    return FPedido.load(std::memory_order_relaxed) || (FPai && FPai->Cancelado());
  }
  // Withdraws this object's own request (not its parent's).
  void Limpar() noexcept { FPedido.store(false, std::memory_order_relaxed); }
  // Raises ECancelado once a stop was requested.
  void Verificar() const {
    if (Cancelado())
      throw ECancelado();
  }

private:
  static_assert(std::atomic<bool>::is_always_lock_free);
  const TCancelamento *FPai;
  std::atomic<bool> FPedido{false};
};

// For work that may run without anyone able to stop it (pCancelamento null).
inline void VerificarCancelamento(const TCancelamento *pCancelamento) {
  if (pCancelamento)
    pCancelamento->Verificar();
}
