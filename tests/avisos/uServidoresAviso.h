#pragma once
// The monitoring's real counterparts for the tests: an SMTP server (aiosmtpd)
// that records what reaches it, the node exporter with only its textfile
// collector, and promtool's check of a metrics file. Each server is started
// on a loopback port of its own and stopped by its process.
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace teste {

class TServidorSmtp {
public:
  // pStarttls: offers STARTTLS with the tests' throwaway CA's certificate;
  // otherwise none, and AUTH in the clear would be accepted (and recorded).
  TServidorSmtp(bool pStarttls, const QString &pUsuario, const QString &pSenha);
  ~TServidorSmtp();
  TServidorSmtp(const TServidorSmtp &) = delete;
  TServidorSmtp &operator=(const TServidorSmtp &) = delete;

  int Porta() const { return FPorta; }
  // The messages received, as the server's parser decoded them (de, para,
  // tls, autenticado, assunto, cabecalhos, tipo, charset, corpo).
  QList<QJsonObject> Mensagens() const;
  // Every AUTH attempt (mecanismo, usuario, senha_confere, tls).
  QList<QJsonObject> TentativasAuth() const;

private:
  QList<QJsonObject> Ler(const QString &pPrefixo) const;
  QTemporaryDir FPasta;
  QProcess FProcesso;
  int FPorta = 0;
};

class TNodeExporter {
public:
  explicit TNodeExporter(const QString &pPastaTextfile);
  ~TNodeExporter();
  TNodeExporter(const TNodeExporter &) = delete;
  TNodeExporter &operator=(const TNodeExporter &) = delete;
  // Its /metrics page now.
  QString Metricas() const;

private:
  QProcess FProcesso;
  int FPorta = 0;
};

// The value of the sample pSerie (name and labels, as written) in a page of
// metrics; NaN when absent.
double Amostra(const QString &pPagina, const QString &pSerie);

// "promtool check metrics" on pTexto: its exit code and what it said.
int Promtool(const QByteArray &pTexto, QString &pSaida);

} // namespace teste
