#pragma once
// The configured times of day of the schedule, read from their text.
#include <QList>
#include <QString>
#include <QTime>

// The times in pValor ("BACKUP_AGENDAMENTOS": times in the regional time
// format, separated by commas, possibly over several lines), followed by
// midnight; an empty text gives midnight twice. Raises EErro naming the first
// item that is not a time.
QList<QTime> LerHorarios(const QString &pValor);
