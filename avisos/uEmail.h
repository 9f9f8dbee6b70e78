#pragma once
// The e-mail on failure, over SMTP with TLS always required: STARTTLS on
// smtp:// (a server that does not offer it gets no credentials and no
// message) or TLS from the start on smtps://, the server's certificate
// verified. Settings in [EMAIL] of the installation file.
#include "uFatosExecucao.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

class TEmail {
public:
  // Reads [EMAIL]. Without SERVIDOR the e-mail is off; a setting that
  // cannot work leaves it off and Problema() saying why (never a value).
  TEmail();

  bool Ativo() const { return !FServidor.isEmpty(); }
  const QString &Problema() const { return FProblema; }

  // Sends one message to every PARA address. Raises EErro with the
  // transport's reason. Safe on a worker thread.
  void Enviar(const QString &pAssunto, const QString &pCorpo) const;

  // The whole message (headers and body) as it goes out: UTF-8 text in
  // base64, the subject as RFC 2047 encoded words.
  QByteArray Mensagem(const QString &pAssunto, const QString &pCorpo, const QDateTime &pData) const;

private:
  QString FServidor;
  QString FUsuario;
  QString FSenha;
  QString FDe;
  QStringList FPara;
  QString FArquivoCA;
  QString FProblema;
};

namespace email {
// A header value as RFC 2047 encoded words (UTF-8, base64), folded so that
// no line passes 76 characters; plain ASCII text stays as it is.
QByteArray CodificarCabecalho(const QString &pTexto);
// The address part of "Nome <endereco>" (or the text itself).
QString Endereco(const QString &pTexto);

// The message of a failed run: subject and body.
QString AssuntoFalha(const TFatosExecucao &pFatos);
QString CorpoFalha(const TFatosExecucao &pFatos);
// The tray's daily reminder while the newest good copy is older than
// pHorasAviso hours (pUltimoSucesso invalid: there is none).
QString AssuntoCopiaAntiga(const QString &pEmpresa, const QString &pCNPJ, double pHorasAviso);
QString CorpoCopiaAntiga(const QString &pEmpresa, const QString &pCNPJ, const QString &pComputador,
                         const QDateTime &pUltimoSucesso, double pHorasAviso);
// The message of a validation that found the database damaged: pLinhas are
// the server's first lines of what it found.
QString AssuntoBancoComErros(const QString &pEmpresa, const QString &pCNPJ);
QString CorpoBancoComErros(const QString &pEmpresa, const QString &pCNPJ,
                           const QString &pComputador, const QString &pBanco,
                           const QStringList &pLinhas);
} // namespace email
