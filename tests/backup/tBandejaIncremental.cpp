// The real tray program makes increments by itself: once its schedule's
// first check has run the overdue backup, a later check finds an increment
// due and makes a level 0, and, an interval on, a level 1 against it; none of
// them adds a row to `backup`.
#include "uCenarioBackup.h"
#include "uFerramentasTeste.h"
#include "uIncrementos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#ifndef ORVOBACKUP_EXE
#define ORVOBACKUP_EXE "orvobackup.exe"
#endif

namespace {

TEST(TBandejaIncremental, AgendaFazIncrementosNoIntervalo) {
  teste::TCenarioBackup C;
  C.DefinirDestinos(C.Destino1(), C.Destino2());
  C.Banco.EscreverConfigInstalacao(
      C.Banco.ConfigInstalacaoPadrao() +
      "[INCREMENTAL]\r\nINTERVALO_MINUTOS=1\r\nJANELA=00:00-23:59\r\n");
  const QString vPrograma = C.Banco.PastaExecutavel() + "orvobackup";
  ASSERT_TRUE(QFile::copy(ORVOBACKUP_EXE, vPrograma));
  QFile::setPermissions(vPrograma, QFile::permissions(vPrograma) | QFileDevice::ExeOwner);
  const QString vEstado = C.Banco.PastaExecutavel() + "orvobackup_incrementos.json";
  const auto Lista = [&] {
    try {
      return incrementos::LerEstado(vEstado).Lista;
    } catch (const std::exception &) {
      return QList<incrementos::TIncremento>();
    }
  };

  QTemporaryDir vRuntime;
  QProcess p;
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert("QT_QPA_PLATFORM", "offscreen");
  e.insert("ORVOBACKUP_MENSAGENS", "console");
  e.insert("ORVOBACKUP_INTERVALO_VERIFICACAO_MS", "300");
  e.insert("XDG_RUNTIME_DIR", vRuntime.path());
  e.insert("LANG", "pt_BR.UTF-8");
  p.setProcessEnvironment(e);
  p.setWorkingDirectory(vRuntime.path());
  p.start(vPrograma, {});
  ASSERT_TRUE(p.waitForStarted(10000));
  // The overdue copy first, then the increment.
  const bool vNivel0 = teste::EsperarAte(
      [&] {
        const auto l = Lista();
        return p.state() != QProcess::Running ||
               (C.Flag() == 0 && !l.isEmpty() && l.last().Provado);
      },
      120000);
  bool vNivel1 = false;
  if (vNivel0 && p.state() == QProcess::Running) {
    EXPECT_EQ(C.Coluna("bkp_status"), "OK");
    EXPECT_EQ(Lista().size(), 1);
    EXPECT_EQ(Lista()[0].Nivel, 0);
    // Until the interval has passed, the checks make nothing more.
    QThread::msleep(3000);
    EXPECT_EQ(Lista().size(), 1);
    C.Banco.Executar("UPDATE hotel SET hot_razsoc = 'Hotel depois do nível 0'");
    vNivel1 = teste::EsperarAte(
        [&] {
          const auto l = Lista();
          return p.state() != QProcess::Running ||
                 (C.Flag() == 0 && l.size() == 2 && l.last().Provado);
        },
        150000);
  }
  const bool vViva = p.state() == QProcess::Running;
  p.terminate();
  p.waitForFinished(15000);
  ASSERT_TRUE(vNivel0 && vNivel1 && vViva) << p.readAllStandardError().toStdString();
  const auto l = Lista();
  EXPECT_EQ(l[1].Nivel, 1);
  EXPECT_EQ(l[1].Base, l[0].Arquivo);
  EXPECT_GE(l[0].Momento.secsTo(l[1].Momento), 60);
  for (const auto &i : l) {
    EXPECT_TRUE(teste::ZipIntegro(C.Destino1() + "incremental/" + i.Arquivo));
    EXPECT_TRUE(QFileInfo::exists(C.Destino2() + "incremental/" + i.Arquivo));
  }
  // One row: the full copy's.
  EXPECT_EQ(C.Linhas(), 1);
  EXPECT_EQ(C.Banco.Inteiro("SELECT MON$BACKUP_STATE FROM MON$DATABASE"), 0);
}

} // namespace
