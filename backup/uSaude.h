#pragma once
// The live database's health, as the runs and orvobackup-cli --validar look
// after it: the online validation recorded in the program's state file (and
// an e-mail when it found damage), and the header's transaction numbers.
#include "uEstadoSaude.h"
#include "uServicoFirebird.h"

#include <QString>
#include <functional>
#include <optional>

namespace saude {

// The backup's service and the live database's path, from the settings.
struct TBancoEmUso {
  TServicoFirebird Servico;
  QString Banco;
};
TBancoEmUso BancoEmUso();

// Validates the live database now (each table's lock waited for as
// [SAUDE] ESPERA_TRAVA_SEGUNDOS says), records the outcome in the state
// file and, when it found damage, sends the e-mail "O banco de dados tem
// erros". pLinha receives the server's lines, then what could not be done
// (the state not written, the e-mail not sent). Never raises.
TValidacaoBanco ValidarAgora(const std::function<void(const QString &)> &pLinha);

// ValidarAgora when a validation is due by [SAUDE] VALIDAR_DIAS and the
// state file (none yet, the last one too old, or one that could not
// finish); nothing otherwise. For the first check after a run, once the
// run's flag is released: the validation then waits for no table the run
// holds.
std::optional<TValidacaoBanco> ValidarSeDevida(const std::function<void(const QString &)> &pLinha);

// The transaction numbers over the data module's connection, recorded in the
// state file; nothing when they cannot be read. Never raises.
std::optional<TTransacoesBanco> RegistrarTransacoes();

// The line the log gets for a validation's outcome.
QString LinhaDesfecho(const TValidacaoBanco &pValidacao);

} // namespace saude
