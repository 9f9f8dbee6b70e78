#pragma once
// Regional formats (the user's locale) and the program's clocks.
//
// Date-times are wall-clock values without a time zone, as the database and
// the user see them: QDateTime with Qt::UTC as a plain container.
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <functional>

namespace regional {

// The process's regional settings; Brazilian Portuguese when it has none.
QLocale Localidade();
QChar SeparadorData();
QChar SeparadorHora();

// The zero date-time, midnight of 30 December 1899.
QDateTime DataHoraZero();
bool EhZero(const QDateTime &pValor);
QDateTime DataHora(const QDate &pData, const QTime &pHora);

// The computer's clock. Tests may replace it; the program never does.
QDateTime Agora();
void DefinirRelogio(std::function<QDateTime()> pRelogio);

// Formatting with the date-time patterns the program uses: yyyy, yy, mm (the
// minutes right after an hour), m, dd, d, dddd, ddd, hh, h, nn, n, ss, s, zzz;
// "/" and ":" give the regional date and time separators; text in quotes is
// copied as it stands.
QString Formatar(const QString &pPadrao, const QDateTime &pValor);

// Regional short date, regional long time.
QString DataCurta(const QDate &pData);
QString HoraLonga(const QTime &pHora);
// "now" of the log lines: short date, a blank, long time (the time is left
// out when it is exactly midnight).
QString DataHoraTexto(const QDateTime &pValor);
QString AgoraTexto();

// Full weekday name of a date in the regional language ("segunda-feira").
QString NomeDiaSemana(const QDate &pData);

} // namespace regional
