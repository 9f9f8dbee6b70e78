#pragma once
// What both off-site clients hand to libcurl: the once-only global start,
// a response body kept in memory up to a bound, and the progress callback
// that turns a stop request into an aborted transfer. Called from inside
// libcurl: nothing may be thrown through the callbacks.
#include "uCancelamento.h"

#include <QByteArray>
#include <curl/curl.h>
#include <mutex>

#include "uErro.h"

namespace remoto {

// curl_global_init once per process; pFalha is the user's text when it fails.
inline void IniciarCurl(const char *pFalha) {
  static std::once_flag vUmaVez;
  std::call_once(vUmaVez, [pFalha] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      throw EErro(pFalha);
  });
}

// Appends to the QByteArray given as CURLOPT_WRITEDATA; a body beyond
// cLimite bytes ends the transfer (a hostile or broken server's answer never
// becomes an allocation of its choosing).
template <qsizetype cLimite>
size_t Juntar(char *pDados, size_t pTamanho, size_t pQuantidade, void *pDestino) noexcept {
  auto *vCorpo = static_cast<QByteArray *>(pDestino);
  const size_t n = pTamanho * pQuantidade;
  if (vCorpo->size() + qsizetype(n) > cLimite)
    return 0;
  try {
    vCorpo->append(pDados, qsizetype(n));
    return n;
  } catch (...) {
    return 0;
  }
}

struct TAndamento {
  const TCancelamento *Cancelamento;
};

// libcurl calls it at least once a second, also while nothing moves: the
// stop request is seen within about a second.
inline int Andamento(void *pAndamento, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
  auto *a = static_cast<TAndamento *>(pAndamento);
  return a->Cancelamento && a->Cancelamento->Cancelado() ? 1 : 0;
}

} // namespace remoto
