// When the tray's daily reminder is due: the newest good copy's age against
// the warning age, and the day of the last reminder in its state file.
#include "uLembrete.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(Lembrete, DevidoUmaVezPorDiaComCopiaAntiga) {
  const QDateTime vAgora(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC);
  const struct {
    const char *Nome;
    QDateTime UltimoSucesso;
    const char *Marcado; // day in the state file; nullptr: no file
    bool Devido;
  } vCasos[] = {
      {"recente", vAgora.addSecs(-25 * 3600), nullptr, false},
      {"no limite", vAgora.addSecs(-26 * 3600), nullptr, false},
      {"antiga", vAgora.addSecs(-26 * 3600 - 1), nullptr, true},
      {"nenhuma", QDateTime(), nullptr, true},
      {"antiga, avisada ontem", vAgora.addDays(-3), "2026-12-15", true},
      {"antiga, avisada hoje", vAgora.addDays(-3), "2026-12-16", false},
      {"nenhuma, avisada hoje", QDateTime(), "2026-12-16", false},
  };
  QTemporaryDir vPasta;
  const QString vEstado = vPasta.filePath("estado/ultimo.txt");
  for (const auto &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    QFile::remove(vEstado);
    if (c.Marcado)
      lembrete::Marcar(QDate::fromString(c.Marcado, Qt::ISODate), vEstado);
    EXPECT_EQ(lembrete::Devido(c.UltimoSucesso, vAgora, 26, vEstado), c.Devido);
  }
}

} // namespace
