#pragma once
// The commands of orvobackup-cli. Each returns the process's exit status.

class QString;
class TCancelamento;
struct TLimitesIdade;

// The backup run, with pVerificar the test restore after it. 0 when the
// recorded outcome is "OK"; 2 when another run holds the run flag; 1
// otherwise. The last line of standard output of a good run is
// "Arquivo: <path>".
int CopiaCli(bool pVerificar);

// Connects the data module on demand, with Ctrl+C, SIGTERM and SIGHUP (or
// their Windows forms) turned into requests on pCancelamento, also after the
// database client's first attachment has installed its own handlers.
// pMostrarFalha: a failure to connect is told here (false: the command's next
// step meets it and tells it, once).
void ConectarComPedidosDesviados(TCancelamento &pCancelamento, bool pMostrarFalha = true);

// --restaurar: pArquivoZip into the new database pDestino. 0 when restored;
// 1 otherwise (existing target, damaged archive, the server refused).
int RestaurarCli(const char *pArquivoZip, const char *pDestino);

// --status: the verdict on the copies as a monitoring plugin gives it (the
// plugin line and the report, or with pJson one JSON object, on standard
// output); the exit status is the state: 0 OK, 1 WARNING, 2 CRITICAL (also
// when the database cannot be read), 3 UNKNOWN (an internal error).
int StatusCli(const TLimitesIdade &pLimites, bool pJson);
// The UNKNOWN answer, for wrong options: pMotivo in the plugin line (or the
// JSON object); returns 3.
int StatusDesconhecido(const QString &pMotivo, const TLimitesIdade &pLimites, bool pJson);

// --validar: the live database validated online now (uValidarCli.cpp). 0
// when it is clean; 2 when the server found errors; 1 when it could not
// validate (no connection, a table's lock not taken in time).
int ValidarCli();
// After a recorded run: the online validation when it is due, its outcome
// on standard error (standard output stays the run's).
void ValidarSeDevidaCli();
// --incremental: one page-level increment now. 0 when it was proven; 2 when
// another run holds the run flag; 1 otherwise. The last line of standard
// output of a proven one is "Arquivo: <path>".
int IncrementalCli();

// --restaurar-ate: the state of the newest proven increment not after
// pMomento ("AAAA-MM-DD HH:MM[:SS]") rebuilt into the new database pDestino.
// 0 when rebuilt; 1 otherwise (no increment covers it, existing target).
int RestaurarAteCli(const char *pMomento, const char *pDestino);

// --restaurar of an increment's archive (its name as the increments are
// named): rebuilt with its level 0, found by itself, into pDestino. 0 when
// rebuilt; 1 otherwise.
bool EhArquivoDeIncremento(const char *pArquivoZip);
int RestaurarIncrementoCli(const char *pArquivoZip, const char *pDestino);
