#pragma once
// Real local servers for the portal tests: a python3 HTTP(S) server that
// records the exact bytes of every request it receives, a throwaway CA with a
// server certificate made by openssl at test time, and an "executable
// folder" of the test's own for orvo.ini and orvobackup.ini.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace teste {

// A CA and a certificate for 127.0.0.1 / localhost signed by it, made once
// per test program in a temporary folder; and one signed by the same CA that
// names only another host.
struct TCertificados {
  QString CA;             // PEM of the authority
  QString Servidor;       // PEM of the server certificate
  QString Chave;          // its key
  QString OutroNome;      // PEM of a certificate for "outro.exemplo" only
  QString ChaveOutroNome; // its key
};
const TCertificados &Certificados();

struct TRespostaTeste {
  int Status = 200;
  QByteArray Tipo;        // Content-Type; none when empty
  QByteArray Corpo;       // the answer's body
  QStringList Cabecalhos; // extra header lines
  bool Tls = false;       // HTTPS with Certificados()
  bool OutroNome = false; // HTTPS with the certificate that names another host
  bool Parado = false;    // accepts connections and never answers
  // Hostile and broken answers (see servidor_teste.py): Corpo repeated up to
  // Tamanho bytes; no Content-Length; the connection closed after CortarApos
  // bytes of the body; the body after its first bytes one byte every
  // Gotejar seconds. Negative / zero: not used.
  qint64 Tamanho = -1;
  bool SemComprimento = false;
  qint64 CortarApos = -1;
  double Gotejar = 0;
};

class TServidorTeste {
public:
  explicit TServidorTeste(const TRespostaTeste &pResposta);
  ~TServidorTeste();
  TServidorTeste(const TServidorTeste &) = delete;
  TServidorTeste &operator=(const TServidorTeste &) = delete;

  int Porta() const { return FPorta; }
  // "http(s)://127.0.0.1:<port>"
  QString Base() const;
  // The requests received so far, in order, exactly as they arrived.
  QList<QByteArray> Pedidos() const;

private:
  bool FTls;
  QTemporaryDir FPasta;
  QProcess FProcesso;
  int FPorta = 0;
};

// A port on 127.0.0.1 on which nothing listens.
int PortaFechada();

// The most memory this process has held so far (its peak resident set), in
// bytes.
qint64 PicoMemoria();

// While it lives, libcurl sends every request through pServidor as its
// proxy (http_proxy / https_proxy, no exceptions), so that a request to any
// host at all reaches a recording server.
class TProxyTeste {
public:
  explicit TProxyTeste(const QString &pServidor);
  ~TProxyTeste();
  TProxyTeste(const TProxyTeste &) = delete;
  TProxyTeste &operator=(const TProxyTeste &) = delete;

private:
  QList<QPair<QByteArray, std::optional<QByteArray>>> FAnteriores;
};

// The "executable folder" of a test: orvo.ini and orvobackup.ini live here.
class TPastaExecutavelTeste {
public:
  TPastaExecutavelTeste();
  ~TPastaExecutavelTeste();
  QString Pasta() const; // with closing separator
  void EscreverOrvoIni(const QString &pConteudo);
  void EscreverConfigInstalacao(const QString &pConteudo);

private:
  QTemporaryDir FTemp;
};

} // namespace teste
