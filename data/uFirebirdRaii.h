#pragma once
// Ownership helpers for the Firebird client's interface objects, shared by
// the SQL layer and the services client. Each releases its object on every
// way out unless a successful close, commit or detach already did.
#include "uFirebird.h"

#include <firebird/Interface.h>
#include <utility>

namespace fb {

struct TStatus {
  TStatus() : Status(Master()->getStatus()), Wrapper(Status) {}
  ~TStatus() { Status->dispose(); }
  TStatus(const TStatus &) = delete;
  TStatus &operator=(const TStatus &) = delete;
  Firebird::IStatus *Status;
  Firebird::ThrowStatusWrapper Wrapper;
};

// Reference-counted objects (statements, cursors, blobs, providers...).
template <class T> struct TLiberar {
  T *p = nullptr;
  TLiberar() = default;
  explicit TLiberar(T *pObjeto) : p(pObjeto) {}
  TLiberar(const TLiberar &) = delete;
  TLiberar &operator=(const TLiberar &) = delete;
  ~TLiberar() {
    if (p)
      p->release();
  }
  T *Soltar() { return std::exchange(p, nullptr); }
};

// Parameter-block builders, which are disposed rather than released.
struct TConstrutor {
  Firebird::IXpbBuilder *p = nullptr;
  TConstrutor() = default;
  TConstrutor(const TConstrutor &) = delete;
  TConstrutor &operator=(const TConstrutor &) = delete;
  ~TConstrutor() {
    if (p)
      p->dispose();
  }
};

} // namespace fb
