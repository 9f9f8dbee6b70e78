#pragma once
// What a run came to, from the run to its row, the window, the command
// line's exit status and the status report. The row keeps it as text; the
// two conversions below are the only place where that text is spelled.
#include <QString>

enum class TResultadoCopia {
  rcNenhum, // no row written (the run was refused, or not run yet)
  rcOk,
  rcFalha,
};

// The text written into bkp_status ("" for rcNenhum).
QString TextoDoResultado(TResultadoCopia pResultado);
// A row's bkp_status read back. Rows written by other programs may hold
// other texts: only "FALHA" is a failure, as the suite reads it, and an
// empty text is no outcome.
TResultadoCopia ResultadoDoTexto(const QString &pTexto);
