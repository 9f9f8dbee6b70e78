#pragma once
// The dead-man's ping: a request to [MONITORAMENTO] URL_AVISO + "/start" when
// a run starts, to the address itself when it ends well and to "/fail" when
// it fails, with the reason's first line as the body. A service that hears
// no end in time raises the alarm itself.
#include <QString>

class TPing {
public:
  // Reads the settings. An address that cannot work leaves the ping off and
  // Problema() saying why (without the address, which may carry a token).
  TPing();

  bool Ativo() const { return !FUrl.isEmpty(); }
  const QString &Problema() const { return FProblema; }

  // One request: pSufixo ("/start", "/fail" or "") after the address, before
  // its query; pCorpo as plain UTF-8 text. Short time limits, the answer
  // bounded and ignored. Raises EErro when it was not delivered or the
  // service answered with an error status. Safe on a worker thread.
  void Enviar(const QString &pSufixo, const QString &pCorpo = {}) const;

  // The address with pSufixo in its place (exposed for the tests).
  static QString Endereco(const QString &pUrl, const QString &pSufixo);

private:
  QString FUrl;
  QString FProblema;
  QString FArquivoCA;
  long FTempoTotal = 10;
};
