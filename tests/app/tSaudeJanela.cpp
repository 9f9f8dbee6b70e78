// The live database's validation from the tray program, against the real
// server: at the first check after a run, a database whose index page was
// damaged on purpose is told in the balloon, the log and the expanded
// view's line; the next check without a run does not validate again.
#include "uBancoDanificado.h"
#include "uJanelaTeste.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>

namespace {

class TSaudeJanela : public TJanelaTeste {
protected:
  void SetUp() override {
    TJanelaTeste::SetUp();
    FDestino = FBanco.Raiz() + "copias/";
    QDir().mkpath(FDestino);
    FBanco.Executar("UPDATE cfg SET cfg_cambkp = " + QuotedStr(FDestino));
    // Not the hourly increments: a check inside their window would make one.
    FBanco.EscreverConfigInstalacao(FBanco.ConfigInstalacaoPadrao() +
                                    "[INCREMENTAL]\r\nINTERVALO_MINUTOS=0\r\n");
  }
  QString FDestino;
};

TEST_F(TSaudeJanela, ChecagemAposACopiaValidaEMostraOsErros) {
  TFrmBackup j;
  j.acSair->trigger();
  QSignalSpy vBaloes(j.TrayIcon, &TTrayIcon::BalloonShown);
  EXPECT_EQ(j.lblValidacao->text(), "Validação do banco: nenhuma");
  j.acIniciar->trigger();
  ASSERT_EQ(FBanco.Texto("SELECT bkp_status FROM backup"), "OK");
  EXPECT_EQ(vBaloes.count(), 0);

  // The database orvo.ini names is now one with a damaged index page (which
  // the logical backup never reads).
  const teste::TBancoDanificado vDanificado(FBanco.Raiz() + "dano/", 3000);
  vDanificado.Danificar(teste::TBancoDanificado::TPagina::tpIndice);
  FBanco.EscreverOrvoIni("[BD]\r\nCAMBD=" + vDanificado.Pasta() + "\r\nNOMSER=127.0.0.1\r\n");
  j.tmVerificarBackupTimer();
  ASSERT_EQ(vBaloes.count(), 1);
  EXPECT_EQ(vBaloes[0][0].toString(), "ORVOBackup");
  const QString vTexto = vBaloes[0][1].toString();
  EXPECT_EQ(vTexto.section(u'\n', 0, 0), "O banco de dados tem erros");
  EXPECT_TRUE(vTexto.section(u'\n', 1).startsWith("Error: Index 1 is corrupt"))
      << vTexto.toStdString();
  QCoreApplication::processEvents();
  EXPECT_TRUE(j.memLogBackup->toPlainText().contains("O banco de dados tem erros: Error: Index"))
      << j.memLogBackup->toPlainText().toStdString();
  EXPECT_TRUE(j.lblValidacao->text().startsWith("O banco de dados tem erros ("))
      << j.lblValidacao->text().toStdString();
  EXPECT_TRUE(j.lblValidacao->toolTip().contains("O banco de dados tem erros"));

  // No run since: the next check leaves the database alone.
  j.tmVerificarBackupTimer();
  EXPECT_EQ(vBaloes.count(), 1);
}

} // namespace
