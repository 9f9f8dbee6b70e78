#pragma once
// The tray program's daily reminder by e-mail while the newest good copy is
// older than the warning age: a computer whose runs stopped sends no
// failure e-mail, so this is what tells of it. At most one per calendar day
// of this computer, remembered across restarts in a small state file.
#include <QDate>
#include <QDateTime>
#include <QString>

namespace lembrete {

// The warning age, hours: the same as the status's default.
constexpr double cHorasAviso = 26.0;

// The state file: in the "debug" folder beside the executable when there is
// one (beside the error log files), else in the user's data folder.
QString ArquivoEstado();

// Whether a reminder is due at pAgora (wall-clock): the newest good copy
// (pUltimoSucesso, wall-clock; invalid when there is none) is older than
// pHoras, and pArquivoEstado names no reminder of pAgora's day.
bool Devido(const QDateTime &pUltimoSucesso, const QDateTime &pAgora, double pHoras,
            const QString &pArquivoEstado);

// Records pDia as the day of the last reminder (replacing the file whole).
// Raises EErro when it cannot: the reminder is then not sent, so that a
// file that cannot be written never turns into an e-mail at every check.
void Marcar(const QDate &pDia, const QString &pArquivoEstado);

} // namespace lembrete
