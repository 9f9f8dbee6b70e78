#pragma once
// The database's health as the program last saw it: the outcome of the last
// validation and the transaction numbers of the last run, kept in
// "orvobackup.saude" beside orvobackup.ini (never in the suite's tables, so
// that a damaged database cannot hide its own damage). Read by --status, the
// metrics, the e-mail, the tray and the window; written by the runs and by
// --validar, each time replaced whole.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

enum class TDesfechoValidacao {
  dvLimpa,     // the server went through every table and found nothing
  dvErros,     // the server found damage
  dvNaoValidou // it could not (no connection, a table's lock not taken in time)
};

// The database header's transaction numbers and pages.
struct TTransacoesBanco {
  QDateTime Quando; // UTC; invalid: never read
  qint64 MaisAntigaInteressante = 0;
  qint64 MaisAntigaAtiva = 0;
  qint64 MaisAntigaInstantanea = 0;
  qint64 Proxima = 0;
  qint64 IntervaloLimpeza = 0; // the sweep interval; 0: no automatic sweep
  qint64 PaginasUsadas = 0;
  qint64 PaginasLivres = 0;
  // Transactions started since the oldest one still of interest: what a
  // sweep (or the end of a long-open transaction) would win back.
  qint64 Lacuna() const { return qMax<qint64>(0, Proxima - MaisAntigaInteressante); }
};

struct TValidacaoBanco {
  TDesfechoValidacao Desfecho = TDesfechoValidacao::dvNaoValidou;
  QDateTime Quando; // UTC, when it ended
  qint64 Milissegundos = 0;
  // The scratch copy of a verified run or the live database.
  QString Banco;
  // The server's first lines of what it found (errors), or why it could not.
  QStringList Linhas;
};

struct TEstadoSaude {
  std::optional<TValidacaoBanco> Validacao;
  // The end of the last validation that went through (clean or not): one
  // that could not finish leaves it as it was.
  QDateTime UltimaConcluida;
  TTransacoesBanco Transacoes;
  // Records pValidacao as the last one.
  void Registrar(const TValidacaoBanco &pValidacao);
};

namespace saude {

// How many of the server's lines a validation keeps.
constexpr int cLinhasGuardadas = 10;

// "orvobackup.saude" beside orvobackup.ini.
QString ArquivoEstado();
// What the file holds; an empty state when there is none or it cannot be
// read.
TEstadoSaude Ler();
// Replaces the file whole (a temporary file renamed over it). Raises EErro.
void Gravar(const TEstadoSaude &pEstado);
// The file read, changed by pMudar and written back.
void Atualizar(const std::function<void(TEstadoSaude &)> &pMudar);

// "limpa", "erros", "nao_validou": the file's, the metrics' and the JSON's word.
QString NomeDesfecho(TDesfechoValidacao pDesfecho);
// The sentence the report and the window show.
QString TextoValidacao(const std::optional<TValidacaoBanco> &pValidacao);

// [SAUDE] of orvobackup.ini, with their defaults for a value not understood.
int ValidarDias();
int EsperaTravaSegundos();
qint64 LimiteLacuna();

// Whether a validation of the live database is due at pAgora (UTC).
bool ValidacaoDevida(const TEstadoSaude &pEstado, const QDateTime &pAgora);

} // namespace saude
