#pragma once
// The three one-line error log files in the folder "debug" beside the
// executable. Logging is on only while that folder exists; the program never
// creates it.
#include <QString>

// tlogVerificarAgendamento: the error of a schedule check that came while
// the error box of an earlier check was still open.
// tlogCopiaRemota: the failure of the last upload to the remote server.
enum class TTipoLog {
  tlogPostIntranet,
  tlogCompressao,
  tlogBackup,
  tlogVerificarAgendamento,
  tlogCopiaRemota
};

// Replaces the file of the given kind with pTexto + CR LF in Windows-1252.
// Does nothing without the folder; raises EErro when the file cannot be written.
void SalvarLog(const QString &pTexto, TTipoLog pTipoLog);
// The same, with the local time before it: "[<date time>] " + pTexto.
void SalvarLogComHora(const QString &pTexto, TTipoLog pTipoLog);

// The file name of a kind ("" for a value outside the enumeration).
QString ArquivoDoLog(TTipoLog pTipoLog);
