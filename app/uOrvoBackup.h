#pragma once
// The program's outermost life cycle: start-up, the single-instance guard,
// the main window's modal loop and the end.
#include <QString>

class TInstanciaUnica;

// The application's title and the prefix of the single-instance key.
inline const QString APP_MUTEX_ID = QStringLiteral("ORVOBackup");

// Data module, connection, CNPJ, single-instance guard (kept in pGuarda),
// title. The server is waited for when it cannot be reached yet. False when
// another instance for the same company runs (the user was told) or when the
// program was told to end while it waited; raises when the database cannot
// be read.
bool Inicializar(TInstanciaUnica &pGuarda);

// The whole run after the application object exists; returns the exit code.
// Errors that escape start-up are shown in the last-resort error box (code 1).
int ExecutarOrvoBackup();
