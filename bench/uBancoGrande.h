#pragma once
// A database of a realistic size for the benchmarks: a table of a hotel's
// stays on the local Firebird server, filled until the server's backup of
// the database reaches a given size.
#include <QString>

namespace bench {

// ISC_USER (SYSDBA when not set) and ISC_PASSWORD.
QString Usuario();
QString Senha();

// Creates the table "hospedagem" in the existing database pBanco (a path on
// 127.0.0.1) and fills it until the server's backup of the database into
// pBackup is at least pAlvo bytes; the backup is left in pBackup.
void EncherAteBackup(const QString &pBanco, const QString &pBackup, qint64 pAlvo);

} // namespace bench
