#include "uHorarios.h"

#include "uDados.h"
#include "uErro.h"
#include "uRegional.h"
#include "uSplit.h"

#include <QRegularExpression>

namespace {
// A time of day in the regional time format: hours and minutes, optionally
// seconds, with the regional time separator.
QTime LerHora(const QString &pItem) {
  const QString vSep = QRegularExpression::escape(QString(regional::SeparadorHora()));
  const QRegularExpression vPadrao("^([0-9]{1,2})" + vSep + "([0-9]{1,2})(?:" + vSep +
                                   "([0-9]{1,2}))?$");
  const auto m = vPadrao.match(pItem);
  QTime vHora;
  if (m.hasMatch())
    vHora = QTime(m.captured(1).toInt(), m.captured(2).toInt(),
                  m.captured(3).isEmpty() ? 0 : m.captured(3).toInt());
  if (!vHora.isValid())
    throw EErro(QString("'%1' is not a valid time").arg(pItem));
  return vHora;
}

// The text a list of lines gives: every line followed by CR LF.
QString TextoEmLinhas(const QString &pValor) {
  if (pValor.isEmpty())
    return QString();
  static const QRegularExpression vQuebra("\r\n|\r|\n");
  QStringList vLinhas = pValor.split(vQuebra);
  if (vLinhas.last().isEmpty())
    vLinhas.removeLast();
  QString r;
  for (const QString &l : vLinhas)
    r += l + "\r\n";
  return r;
}
} // namespace

QList<QTime> LerHorarios(const QString &pValor) {
  const TStringArray vItens = Split(TextoEmLinhas(pValor), ",");
  QList<QTime> vHorarios(vItens.size() + 1, QTime(0, 0));
  if (!vItens.first().isEmpty())
    for (qsizetype i = 0; i < vItens.size(); ++i)
      vHorarios[i] = LerHora(Trim(vItens[i]));
  return vHorarios;
}
