// A real backup run started from the window: what the window and the tray
// show during and after it, and what lands on disk and in the database.
#include "uJanelaTeste.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <algorithm>

namespace {

// The real window; each log line of the run also samples what is on screen.
class TJanelaObservada : public TFrmBackup {
public:
  struct TAmostra {
    bool IniciarHabilitado, Animando;
    QString Dica;
  };
  void AdicionarLog(const QString &pLinha) override {
    Amostras.append({btnIniciar->isEnabled(), TrayIcon->Animate(), TrayIcon->Hint()});
    TFrmBackup::AdicionarLog(pLinha);
    if (AoLogar)
      AoLogar();
  }
  // Whether the server's backup is under way (from the cleared memo to the
  // compression's label) and whether a processing point of the run is on.
  void LimparLog() override {
    NoServidor = true;
    TFrmBackup::LimparLog();
  }
  void DefinirStatus(const QString &pTexto) override {
    if (pTexto == "Comprimindo Cópia de segurança. Aguarde...")
      NoServidor = false;
    TFrmBackup::DefinirStatus(pTexto);
  }
  void ProcessarMensagens() override {
    Processando = true;
    TFrmBackup::ProcessarMensagens();
    Processando = false;
  }
  QList<TAmostra> Amostras;
  std::function<void()> AoLogar;
  bool NoServidor = false;
  bool Processando = false;
};

class TExecucaoJanela : public TJanelaTeste {
protected:
  void SetUp() override {
    TJanelaTeste::SetUp();
    FDestino = FBanco.Raiz() + "copias/";
    QDir().mkpath(FDestino);
    FBanco.Executar("UPDATE cfg SET cfg_cambkp = " + QuotedStr(FDestino));
  }
  QString FDestino;
};

TEST_F(TExecucaoJanela, IniciarFazUmaCopiaEAJanelaMostraOAndamentoEOFim) {
  TJanelaObservada j;
  j.acSair->trigger(); // in the tray, as after start-up
  j.VerificarStatusBackup(false);
  QSignalSpy vBaloes(j.TrayIcon, &TTrayIcon::BalloonShown);
  j.acIniciar->trigger();
  EXPECT_EQ(vBaloes.count(), 0); // nothing is shown for "OK"

  // During the run: start disabled, tray animated with its busy hint.
  ASSERT_FALSE(j.Amostras.isEmpty());
  for (const auto &a : j.Amostras) {
    EXPECT_FALSE(a.IniciarHabilitado);
    EXPECT_TRUE(a.Animando);
    EXPECT_EQ(a.Dica, "Backup em Andamento");
  }
  QCoreApplication::processEvents();
  EXPECT_TRUE(j.memLogBackup->toPlainText().contains("gbak:"));

  // On disk and in the database.
  EXPECT_EQ(FBanco.Texto("SELECT bkp_status FROM backup"), "OK");
  const QString vArquivo = FBanco.Texto("SELECT bkp_arquiv FROM backup");
  EXPECT_TRUE(vArquivo.startsWith(FDestino)) << vArquivo.toStdString();
  EXPECT_TRUE(QFileInfo(vArquivo).size() > 0);
  EXPECT_EQ(Flag(), 0);

  // After it: start enabled again, tray green and quiet, age label fresh.
  EXPECT_TRUE(j.btnIniciar->isEnabled());
  EXPECT_TRUE(j.FFechar);
  EXPECT_FALSE(j.TrayIcon->Animate());
  EXPECT_EQ(j.TrayIcon->Hint(), "ORVO Backup");
  EXPECT_EQ(j.TrayIcon->Icons(), &j.imgBackupAndamento);
  EXPECT_EQ(j.TrayIcon->IconIndex(), 0);
  EXPECT_EQ(j.lblUltimaCopia->text(), "0 minuto(s) desde a última cópia de segurança");
  // Hidden window: the run shows no box.
  EXPECT_TRUE(FCaixas.Caixas.isEmpty());
}

TEST_F(TExecucaoJanela, FalhaMostraUmBalaoComOMotivoAlemDoIconeVermelho) {
  const QString vAusente = FBanco.Raiz() + "nao-existe/";
  FBanco.Executar("UPDATE cfg SET cfg_cambkp = " + QuotedStr(vAusente));
  TJanelaObservada j;
  j.acSair->trigger();
  QSignalSpy vBaloes(j.TrayIcon, &TTrayIcon::BalloonShown);
  j.acIniciar->trigger();
  ASSERT_EQ(FBanco.Texto("SELECT bkp_status FROM backup"), "FALHA");
  const QString vMotivo = FBanco.Texto("SELECT bkp_motivo FROM backup");
  EXPECT_EQ(j.TrayIcon->IconIndex(), 1);
  ASSERT_EQ(vBaloes.count(), 1);
  EXPECT_EQ(vBaloes[0][0].toString(), "ORVOBackup");
  const QString vTexto = vBaloes[0][1].toString();
  EXPECT_EQ(vTexto.section(u'\n', 0, 0), "A cópia de segurança falhou");
  EXPECT_TRUE(vTexto.section(u'\n', 1).contains(vAusente)) << vTexto.toStdString();
  EXPECT_TRUE(vMotivo.startsWith(vTexto.section(u'\n', 1).left(60))) << vTexto.toStdString();
  EXPECT_EQ(j.TrayIcon->BalloonTitle(), "ORVOBackup");
  EXPECT_EQ(j.TrayIcon->BalloonHint(), vTexto);
  EXPECT_TRUE(FCaixas.Caixas.isEmpty()); // hidden: no box, only the balloon

  // The reason's first line only.
  j.AvisarFalha("primeira linha\nsegunda linha");
  EXPECT_EQ(j.TrayIcon->BalloonHint(), "A cópia de segurança falhou\nprimeira linha");
  j.AvisarFalha("");
  EXPECT_EQ(j.TrayIcon->BalloonHint(), "A cópia de segurança falhou");
}

TEST_F(TExecucaoJanela, ChecagemDoTimerDuranteUmaExecucaoDaJanelaNaoAbreOutra) {
  // The run itself cannot know the flag it set is its own, so a nested call
  // from a timer tick must be refused inside the process.
  TJanelaObservada j;
  j.acSair->trigger();
  j.GetHorarios(); // empty history: every check finds a backup due
  int vChecagens = 0;
  j.AoLogar = [&] {
    if (vChecagens++ == 0)
      j.tmVerificarBackupTimer(); // a tick while the run is in progress
  };
  j.acIniciar->trigger();
  ASSERT_GT(vChecagens, 0);
  EXPECT_EQ(FBanco.Inteiro("SELECT COUNT(*) FROM backup"), 1);
  EXPECT_EQ(FBanco.Texto("SELECT bkp_status FROM backup"), "OK");
  EXPECT_EQ(Flag(), 0);
  EXPECT_TRUE(j.tmVerificarBackup->isActive());
}

TEST_F(TExecucaoJanela, EnquantoOServidorGravaAJanelaAtendeEAChecagemDoTimerEhRecusada) {
  // Not only at the run's processing points (every 100 lines of the server,
  // which a small database never reaches): timer ticks are handled while the
  // server writes, and a check among them is refused as a nested run.
  TJanelaObservada j;
  j.acSair->trigger();
  j.GetHorarios(); // empty history: every check finds a backup due
  int vTiques = 0;
  QTimer vTimer;
  QObject::connect(&vTimer, &QTimer::timeout, [&] {
    if (!j.NoServidor || j.Processando)
      return;
    if (vTiques++ == 0)
      j.tmVerificarBackupTimer();
  });
  vTimer.start(5);
  j.acIniciar->trigger();
  vTimer.stop();
  EXPECT_GT(vTiques, 0);
  EXPECT_EQ(FBanco.Inteiro("SELECT COUNT(*) FROM backup"), 1);
  EXPECT_EQ(FBanco.Texto("SELECT bkp_status FROM backup"), "OK");
  EXPECT_EQ(Flag(), 0);
  EXPECT_TRUE(j.btnIniciar->isEnabled());
  // The memo holds the server's lines, then the compression's, in order.
  QCoreApplication::processEvents();
  const QStringList vLinhas = j.memLogBackup->toPlainText().split(u'\n');
  const auto vCompressao = std::find_if(vLinhas.begin(), vLinhas.end(), [](const QString &l) {
    return l.startsWith("Compressão iniciada: ");
  });
  ASSERT_NE(vCompressao, vLinhas.end());
  EXPECT_TRUE(vLinhas.first().startsWith("gbak:")) << vLinhas.first().toStdString();
  EXPECT_EQ(vLinhas.last(), "Backup finalizado!");
}

} // namespace
