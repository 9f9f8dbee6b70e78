#pragma once
// What both off-site clients hand to libcurl: the once-only global start,
// a response body kept in memory up to a bound, the progress callback that
// turns a stop request into an aborted transfer, and the record of a
// handle's sockets that lets that stop cut its connection. Called from
// inside libcurl: nothing may be thrown through the callbacks.
#include "uCancelamento.h"
#include "uPlataforma.h"

#include <QByteArray>
#include <algorithm>
#include <curl/curl.h>
#include <mutex>
#include <vector>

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

// The sockets libcurl opened for one handle and has not closed yet. Kept
// by the two callbacks Vigiar sets (the connection keeps the closing one for
// its whole life, whatever later requests set), so that a socket is never
// touched after libcurl let go of it and its number went to another file.
// It must outlive the handle (whose cleanup closes the last socket).
struct TConexoes {
  std::vector<curl_socket_t> Abertas;

  void Vigiar(CURL *pCurl) {
    curl_easy_setopt(pCurl, CURLOPT_SOCKOPTFUNCTION, Aberta);
    curl_easy_setopt(pCurl, CURLOPT_SOCKOPTDATA, this);
    curl_easy_setopt(pCurl, CURLOPT_CLOSESOCKETFUNCTION, Fechar);
    curl_easy_setopt(pCurl, CURLOPT_CLOSESOCKETDATA, this);
  }
  void Cortar() const noexcept {
    for (const curl_socket_t s : Abertas)
      plataforma::CortarConexao(qintptr(s));
  }

private:
  static int Aberta(void *pConexoes, curl_socket_t pSocket, curlsocktype pTipo) noexcept {
    // Only a connection's own socket; libcurl closes an accepted one (FTP's
    // active mode, never used here) without the callback.
    if (pTipo != CURLSOCKTYPE_IPCXN)
      return CURL_SOCKOPT_OK;
    try {
      static_cast<TConexoes *>(pConexoes)->Abertas.push_back(pSocket);
      return CURL_SOCKOPT_OK;
    } catch (...) {
      return CURL_SOCKOPT_ERROR;
    }
  }
  static int Fechar(void *pConexoes, curl_socket_t pSocket) noexcept {
    auto &v = static_cast<TConexoes *>(pConexoes)->Abertas;
    v.erase(std::remove(v.begin(), v.end(), pSocket), v.end());
    return plataforma::FecharConexao(qintptr(pSocket)) ? 0 : 1;
  }
};

struct TAndamento {
  const TCancelamento *Cancelamento;
  // Cut at a stop, when given. After an aborted transfer libcurl takes
  // leave of an SSH server (the SFTP file closed, the session ended) and
  // waits a second at most for its answers; a server still taking the
  // upload's queued data over a slow line does not answer within that
  // second, and libcurl 7.88 (Debian 12) then drops the connection without
  // freeing its libssh2 session, some hundred kilobytes per stop (mended
  // upstream in March 2025, curl pull request 16656). On a cut socket each
  // step of that leave-taking fails at once, the session is freed, and the
  // stop does not wait that second.
  const TConexoes *Cortar = nullptr;
};

// libcurl calls it at least once a second, also while nothing moves: the
// stop request is seen within about a second.
inline int Andamento(void *pAndamento, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
  auto *a = static_cast<TAndamento *>(pAndamento);
  if (!a->Cancelamento || !a->Cancelamento->Cancelado())
    return 0;
  if (a->Cortar)
    a->Cortar->Cortar();
  return 1;
}

} // namespace remoto
