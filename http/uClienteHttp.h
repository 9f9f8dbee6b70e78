#pragma once
// One HTTP(S) client on libcurl: the request headers it is given, sane time
// limits, a cap on the answer's size, certificate validation always on (with
// the CA file its user gives, else the system's store), no redirects
// followed. It reads no settings: its users pass theirs in.
#include <QByteArray>
#include <QString>
#include <memory>

struct TRespostaHttp {
  long Status = 0;
  QByteArray ContentType;
  QByteArray Corpo;
  // The body decoded with the charset the answer declares, UTF-8 when none.
  QString Texto() const;
};

class TClienteHttp {
public:
  // pProtocolos: the URL schemes this client may use, as libcurl lists them.
  // pLimiteCorpo: the most bytes of an answer's body that are read; a longer
  // answer is cut off there and the request fails (memory stays bounded
  // whatever the server sends).
  TClienteHttp(const QByteArray &pProtocolos, qsizetype pLimiteCorpo);
  ~TClienteHttp();
  TClienteHttp(const TClienteHttp &) = delete;
  TClienteHttp &operator=(const TClienteHttp &) = delete;

  // Adds a header sent with every request of this client, in call order.
  void DefinirCabecalho(const QByteArray &pNome, const QByteArray &pValor);
  // Replaces the time limits (seconds; 15 to connect and 60 in all unless
  // set) and the CA file (a path; empty, as unless set: the system's store).
  void DefinirTempos(long pConexao, long pTotal);
  void DefinirArquivoCA(const QString &pArquivo);
  // Sends one request. pCorpo == nullptr sends no body. The answer comes
  // back whatever its status; a failure to send raises EErro with the
  // transport's message.
  TRespostaHttp Executar(const QByteArray &pMetodo, const QString &pUrl,
                         const QByteArray *pCorpo = nullptr);

private:
  struct TDados;
  std::unique_ptr<TDados> F;
};

namespace clientehttp {
// A CA_CERTIFICADOS value of any section as a path: relative to the
// executable folder unless absolute; empty stays empty.
QString CaminhoArquivoCA(const QString &pValor);

// The host of an address as the request would name it ("" when the address
// has no "scheme://" or nothing between that and the path): an address
// without one is not sent at all, since libcurl would take a piece of the
// path for a host.
QString Servidor(const QString &pUrl);
// pUrl without its user info ("scheme://user:password@host" gives
// "scheme://host"), whatever else the address looks like.
QString SemInfoUsuario(const QString &pUrl);
// pTexto with every control character but the tab (line breaks included)
// replaced by a blank, so that a text from the network is one harmless line
// in the window, on a terminal and in a log file; nothing else changes.
QString SubstituirControles(const QString &pTexto);
} // namespace clientehttp
