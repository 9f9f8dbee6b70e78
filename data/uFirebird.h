#pragma once
// Thin layer over the Firebird client's object interface: one attachment,
// statements that each run in a short transaction committed at once (the
// auto-commit behaviour the program relies on), the first row of a result
// read into plain values.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

#include "uErro.h"

namespace Firebird {
class IMaster;
class IAttachment;
class ITransaction;
class IStatus;
class FbException;
} // namespace Firebird

namespace fb {

Firebird::IMaster *Master();
// The client library shuts every attachment of the process down when the
// process gets SIGINT or SIGTERM. A program that handles those requests
// itself (to end its work in order) calls this once: the library's shutdown
// is then refused for that reason.
void RecusarEncerramentoPorSinal();
// The client library's version: "3.0 (LI-V6.3.11.33637 Firebird 3.0)", its
// interface's number and its own text.
QString VersaoCliente();
// The server's text for a failure of the client library.
QString TextoDoErro(const Firebird::FbException &e);
QString TextoDoStatus(Firebird::IStatus *pStatus);

struct TValor {
  enum class TTipo { Nenhum, Texto, Inteiro, Real, DataHora };
  QString Nome;
  bool Nulo = true;
  TTipo Tipo = TTipo::Nenhum;
  QString Texto;
  QByteArray Bytes; // a text column's bytes as the server handed them
  qint64 Inteiro = 0;
  double Real = 0;
  QDateTime DataHora;
};

struct TResultado {
  bool TemLinha = false;
  QVector<TValor> Campos; // names always present; values only with a row
  quint64 Afetados = 0;   // rows an UPDATE, INSERT or DELETE touched
};

// A row another transaction has locked and that a no-wait statement could not take.
class EConflito : public EErro {
public:
  using EErro::EErro;
};

// The attachment is gone (server restarted or stopped, network cut, the
// connection shut down): nothing on it can be used any more. The connection
// must be dropped and made again. TalvezGravado: the connection died while a
// transaction that changed rows was being committed, so the change may or may
// not be in the database; such work must not simply be done again.
class EConexaoPerdida : public EErro {
public:
  explicit EConexaoPerdida(const QString &pMensagem, bool pTalvezGravado = false)
      : EErro(pMensagem), FTalvezGravado(pTalvezGravado) {}
  bool TalvezGravado() const { return FTalvezGravado; }

private:
  bool FTalvezGravado;
};

// Attaching failed because the server could not be reached at all
// (connection refused, timed out, host unknown): a network error, not a
// refused password nor a missing database.
class EServidorInacessivel : public EErro {
public:
  using EErro::EErro;
};

// Attaching was refused by a server that answered: the account and password
// (Login), the database file that it could not open (Arquivo), or anything
// else (Outro).
class EAnexoRecusado : public EErro {
public:
  enum class TMotivo { Login, Arquivo, Outro };
  EAnexoRecusado(const QString &pMensagem, TMotivo pMotivo) : EErro(pMensagem), FMotivo(pMotivo) {}
  TMotivo Motivo() const { return FMotivo; }

private:
  TMotivo FMotivo;
};

class TConexaoFB {
public:
  TConexaoFB();
  ~TConexaoFB();
  TConexaoFB(const TConexaoFB &) = delete;
  TConexaoFB &operator=(const TConexaoFB &) = delete;

  // pBanco is the attachment string: host + ":" + path, or a path alone.
  // Raises EServidorInacessivel when the server cannot be reached.
  void Conectar(const QString &pBanco, const QString &pUsuario, const QString &pSenha);
  void Desconectar() noexcept;
  bool Conectado() const { return FAnexo != nullptr; }
  Firebird::IAttachment *Anexo() const { return FAnexo; }

  // Runs one statement in a transaction of its own and commits it. A SELECT
  // yields its column names and, when there is one, its first row. Raises
  // EConexaoPerdida when the attachment turns out to be dead.
  TResultado Executar(const QString &pSql);

  // Creates an empty database (WIN1252 by default) and leaves it detached.
  static void CriarBanco(const QString &pBanco, const QString &pUsuario, const QString &pSenha,
                         const QString &pCharset = "WIN1252");

private:
  Firebird::IAttachment *FAnexo = nullptr;
};

// A transaction kept open by its owner (for a row lock that must last), read
// committed; with pSemEspera a locked row raises EConflito at once instead of
// waiting for the other transaction. With pRecusarPendentes it only reads,
// and a row that another live transaction changed and has not committed
// raises EConflito (with pSemEspera) instead of yielding its last committed
// version: a way to see that someone holds a row without taking it. Rolled
// back unless committed. On a dead attachment it raises EConexaoPerdida and
// lets its handle go.
class TTransacaoFB {
public:
  TTransacaoFB(TConexaoFB &pConexao, bool pSemEspera, bool pRecusarPendentes = false);
  ~TTransacaoFB();
  TTransacaoFB(const TTransacaoFB &) = delete;
  TTransacaoFB &operator=(const TTransacaoFB &) = delete;

  TResultado Executar(const QString &pSql);
  void Commit();
  void Rollback() noexcept;
  bool Ativa() const { return FTransacao != nullptr; }

private:
  // Lets the handle go without a word to the server (whose end is gone).
  void Soltar() noexcept;

  Firebird::IAttachment *FAnexo;
  Firebird::ITransaction *FTransacao = nullptr;
  // A statement other than a SELECT ran: a commit whose answer is lost may
  // have written something.
  bool FGravou = false;
};

} // namespace fb
