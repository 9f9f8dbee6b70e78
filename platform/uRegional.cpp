/*
 * Turns dates and times into text and supplies the current moment, with names and separators taken
 * from one source, Localidade, asked anew at each call. Agora packs the local wall-clock reading
 * into a UTC container through DataHora, and the log texts are built from it by DataHoraTexto.
 * Formatar is a separate path: it walks a pattern letter by letter and does not use the locale's
 * own formats except for separators and day names. The replaceable clock is the state shared
 * between calls.
 */
#include "uRegional.h"

namespace regional {

namespace {
// An empty function means the computer's clock is used.
std::function<QDateTime()> &Relogio() {
  static std::function<QDateTime()> vRelogio;
  return vRelogio;
}

// Finds the separator by reading a locale format: "dd/MM/yyyy" gives "/", the first character that
// is neither letter nor blank. Quoted text is skipped, since its punctuation is literal; a format
// without a separator gives pPadrao.
QChar PrimeiroSeparador(const QString &pFormato, QChar pPadrao) {
  bool vEmAspas = false;
  for (QChar c : pFormato) {
    if (c == u'\'') {
      vEmAspas = !vEmAspas;
      continue;
    }
    if (!vEmAspas && !c.isLetter() && !c.isSpace())
      return c;
  }
  return pPadrao;
}

// Length of the run of c starting at i, ignoring the text's case; c itself must come in lower
// case.
int Contar(const QString &s, int i, QChar c) {
  int n = 0;
  while (i + n < s.size() && s[i + n].toLower() == c)
    ++n;
  return n;
}
} // namespace

QLocale Localidade() {
  // A process without regional settings (the C or POSIX locale, as a
  // scheduled task often gets) uses those the system is made for, so that
  // archive names and dates stay the Brazilian ones.
  const QLocale vLocal;
  return vLocal.language() == QLocale::C ? QLocale(QLocale::Portuguese, QLocale::Brazil) : vLocal;
}

QChar SeparadorData() {
  return PrimeiroSeparador(Localidade().dateFormat(QLocale::ShortFormat), u'/');
}

QChar SeparadorHora() {
  return PrimeiroSeparador(Localidade().timeFormat(QLocale::LongFormat), u':');
}

QDateTime DataHoraZero() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC); }

// The comparison is between instants, so pValor should be a UTC container as DataHora makes; an
// invalid value counts as zero too.
bool EhZero(const QDateTime &pValor) { return !pValor.isValid() || pValor == DataHoraZero(); }

QDateTime DataHora(const QDate &pData, const QTime &pHora) {
  return QDateTime(pData, pHora, Qt::UTC);
}

QDateTime Agora() {
  if (Relogio())
    return Relogio()();
  // One reading serves both date and time, so midnight cannot fall between them.
  QDateTime vLocal = QDateTime::currentDateTime();
  return DataHora(vLocal.date(), vLocal.time());
}

void DefinirRelogio(std::function<QDateTime()> pRelogio) { Relogio() = std::move(pRelogio); }

// With Brazilian separators, "dd/mm/yyyy hh:mm" for 5 March 2024, 14:07, gives "05/03/2024 14:07":
// the first mm is the month, and hh sets the flag that makes the second one minutes.
QString Formatar(const QString &pPadrao, const QDateTime &pValor) {
  const QDate d = pValor.date();
  const QTime t = pValor.time();
  const QLocale vLocal = Localidade();
  QString r;
  bool vDepoisDeHora = false;
  for (int i = 0; i < pPadrao.size();) {
    const QChar c = pPadrao[i].toLower();
    if (pPadrao[i] == u'"' || pPadrao[i] == u'\'') {
      // Without a closing quote the rest of the pattern is copied and the loop ends.
      int j = pPadrao.indexOf(pPadrao[i], i + 1);
      if (j < 0)
        j = pPadrao.size();
      r += pPadrao.mid(i + 1, j - i - 1);
      i = j + 1;
      continue;
    }
    int n = Contar(pPadrao, i, c);
    if (c == u'y') {
      r += n <= 2 ? QString::number(d.year() % 100).rightJustified(2, u'0')
                  : QString::number(d.year()).rightJustified(4, u'0');
    } else if (c == u'm') {
      if (vDepoisDeHora) {
        r += n >= 2 ? QString::number(t.minute()).rightJustified(2, u'0')
                    : QString::number(t.minute());
        vDepoisDeHora = false;
      } else {
        r += n >= 2 ? QString::number(d.month()).rightJustified(2, u'0')
                    : QString::number(d.month());
      }
      n = qMin(n, 2);
    } else if (c == u'd') {
      if (n >= 4)
        r += vLocal.dayName(d.dayOfWeek(), QLocale::LongFormat), n = 4;
      else if (n == 3)
        r += vLocal.dayName(d.dayOfWeek(), QLocale::ShortFormat);
      else
        r += n == 2 ? QString::number(d.day()).rightJustified(2, u'0') : QString::number(d.day());
    } else if (c == u'h') {
      // The cap also limits how far i advances, so letters beyond two start a new field.
      n = qMin(n, 2);
      r += n == 2 ? QString::number(t.hour()).rightJustified(2, u'0') : QString::number(t.hour());
      vDepoisDeHora = true;
    } else if (c == u'n') {
      n = qMin(n, 2);
      r += n == 2 ? QString::number(t.minute()).rightJustified(2, u'0')
                  : QString::number(t.minute());
    } else if (c == u's') {
      n = qMin(n, 2);
      r += n == 2 ? QString::number(t.second()).rightJustified(2, u'0')
                  : QString::number(t.second());
    } else if (c == u'z') {
      n = qMin(n, 3);
      r += n == 3 ? QString::number(t.msec()).rightJustified(3, u'0') : QString::number(t.msec());
    } else if (pPadrao[i] == u'/') {
      r += SeparadorData();
      n = 1;
    } else if (pPadrao[i] == u':') {
      r += SeparadorHora();
      n = 1;
    } else {
      r += pPadrao[i];
      n = 1;
    }
    i += n;
  }
  return r;
}

QString DataCurta(const QDate &pData) { return Localidade().toString(pData, QLocale::ShortFormat); }

QString HoraLonga(const QTime &pHora) {
  // The locale's long format names the time zone; the program's texts never did.
  QString vFormato = Localidade().timeFormat(QLocale::LongFormat);
  // "HH:mm:ss t" becomes "HH:mm:ss " here, and the trimming below drops the blank left behind.
  vFormato.remove(u't');
  return Localidade().toString(pHora, vFormato.trimmed());
}

QString DataHoraTexto(const QDateTime &pValor) {
  QString r = DataCurta(pValor.date());
  if (pValor.time() != QTime(0, 0))
    r += u' ' + HoraLonga(pValor.time());
  return r;
}

QString AgoraTexto() { return DataHoraTexto(Agora()); }

QString NomeDiaSemana(const QDate &pData) {
  return Localidade().dayName(pData.dayOfWeek(), QLocale::LongFormat);
}

} // namespace regional
