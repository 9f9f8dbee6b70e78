#pragma once
// Splitting a text at a separator, keeping empty items.
#include <QList>
#include <QString>

using TStringArray = QList<QString>;

// How often substr occurs in str, occurrences not overlapping; 0 when either
// is empty.
int Occurs(const QString &str, const QString &substr);

// Exactly Occurs(str, separator) + 1 items; empty items are kept, nothing is
// trimmed, an empty text gives one empty item.
TStringArray Split(const QString &str, const QString &separator);
