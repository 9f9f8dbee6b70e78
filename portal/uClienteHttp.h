#pragma once
// One HTTP(S) client on libcurl: the request headers it is given, sane time
// limits, certificate validation always on (with the CA file of the
// installation when one is set), no redirects followed.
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
  explicit TClienteHttp(const QByteArray &pProtocolos = "http,https");
  ~TClienteHttp();
  TClienteHttp(const TClienteHttp &) = delete;
  TClienteHttp &operator=(const TClienteHttp &) = delete;

  // Adds a header sent with every request of this client, in call order.
  void DefinirCabecalho(const QByteArray &pNome, const QByteArray &pValor);
  // Sends one request. pCorpo == nullptr sends no body. The answer comes
  // back whatever its status; a failure to send raises EErro with the
  // transport's message.
  TRespostaHttp Executar(const QByteArray &pMetodo, const QString &pUrl,
                         const QByteArray *pCorpo = nullptr);

private:
  struct TDados;
  std::unique_ptr<TDados> F;
};

// Installation settings of the clients ([PORTAL] in orvobackup.ini).
namespace clientehttp {
// CA_CERTIFICADOS: a PEM file of trusted authorities, relative to the
// executable folder unless absolute; empty = the system's store.
QString ArquivoCA();
// TEMPO_CONEXAO and TEMPO_TOTAL, in seconds (15 and 60 when not set).
long TempoConexao();
long TempoTotal();
} // namespace clientehttp
