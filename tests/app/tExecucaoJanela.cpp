// A real backup run started from the window: what the window and the tray
// show during and after it, and what lands on disk and in the database.
#include "uJanelaTeste.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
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
    ++Processamentos;
    if (AoProcessarMensagens)
      AoProcessarMensagens();
    Processando = true;
    TFrmBackup::ProcessarMensagens();
    Processando = false;
  }
  QList<TAmostra> Amostras;
  std::function<void()> AoLogar;
  bool NoServidor = false;
  bool Processando = false;
  int Processamentos = 0;
  std::function<void()> AoProcessarMensagens;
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
  j.ExecucaoEncerrada(TResultadoCopia::rcFalha, "primeira linha\nsegunda linha");
  EXPECT_EQ(j.TrayIcon->BalloonHint(), "A cópia de segurança falhou\nprimeira linha");
  j.ExecucaoEncerrada(TResultadoCopia::rcFalha, "");
  EXPECT_EQ(j.TrayIcon->BalloonHint(), "A cópia de segurança falhou");
  // A good run shows no balloon.
  j.ExecucaoEncerrada(TResultadoCopia::rcOk, "outro motivo");
  EXPECT_EQ(j.TrayIcon->BalloonHint(), "A cópia de segurança falhou");
  EXPECT_EQ(vBaloes.count(), 3);
}

// The off-site copy fails (nothing listens on the server's port): the run
// stays "OK" with its green icon, and a balloon of its own says what failed.
TEST_F(TExecucaoJanela, FalhaDaCopiaRemotaMostraUmBalaoEACopiaFicaOK) {
  FBanco.EscreverConfigInstalacao(
      FBanco.ConfigInstalacaoPadrao() +
      "[REMOTO]\nURL=sftp://orvo@127.0.0.1:1/copias/\nCHAVE=chave_ausente\n"
      "IMPRESSAO_SERVIDOR=SHA256:GwkOFNppBaBipPuYOJgcgovoqEfmAGXt2PodpJrwwJ8\n");
  TJanelaObservada j;
  j.acSair->trigger();
  QSignalSpy vBaloes(j.TrayIcon, &TTrayIcon::BalloonShown);
  j.acIniciar->trigger();
  EXPECT_EQ(FBanco.Texto("SELECT bkp_status FROM backup"), "OK");
  EXPECT_EQ(j.TrayIcon->IconIndex(), 0);
  ASSERT_EQ(vBaloes.count(), 1);
  EXPECT_EQ(vBaloes[0][0].toString(), "ORVOBackup");
  const QString vTexto = vBaloes[0][1].toString();
  EXPECT_EQ(vTexto.section(u'\n', 0, 0), "A cópia remota falhou");
  EXPECT_TRUE(vTexto.section(u'\n', 1).startsWith("Servidor remoto inalcançável"))
      << vTexto.toStdString();
  QCoreApplication::processEvents();
  EXPECT_TRUE(j.memLogBackup->toPlainText().contains("Cópia remota não enviada ("))
      << j.memLogBackup->toPlainText().toStdString();
  EXPECT_EQ(j.lblInformarCopiaAndamento->text(), "Cópia de segurança realizada com sucesso!");
}

// A tick of the schedule during a run, manual or scheduled, with the window
// shown or hidden: skipped without a box and without touching what the run
// shows; the run ends "OK" and the next check comes one interval after its
// end, not after the tick.
TEST_F(TExecucaoJanela, ChecagemDuranteUmaExecucaoEhIgnoradaSemTocarNaJanela) {
  struct TCaso {
    const char *Nome;
    bool PelaAgenda;
    bool Visivel;
  } vCasos[] = {
      {"Iniciar, janela aberta", false, true},
      {"agenda, janela aberta", true, true},
      {"Iniciar, janela na bandeja", false, false},
  };
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    FCaixas.Caixas.clear();
    const qint64 vLinhas = FBanco.Inteiro("SELECT COUNT(*) FROM backup");
    TJanelaObservada j;
    if (c.Visivel)
      j.TrayIconDblClick();
    else
      j.acSair->trigger();
    ASSERT_EQ(j.JanelaVisivel(), c.Visivel);
    // The server's clock two days on: every check finds a backup due.
    j.DefinirRelogioServidor([] { return regional::Agora().addDays(2); });
    j.tmVerificarBackup->setTimerType(Qt::PreciseTimer);
    j.tmVerificarBackup->start();
    const int vIntervalo = j.tmVerificarBackup->interval();

    // What the run shows when the tick comes.
    struct TTela {
      int Parcial, Total;
      bool Barras, Iniciar;
      QString Rotulo, Log;
      bool operator==(const TTela &) const = default;
    };
    auto Tela = [&j] {
      return TTela{j.PBarParcial->value(),
                   j.PBarTotal->value(),
                   j.PBarTotal->isVisible(),
                   j.btnIniciar->isEnabled(),
                   j.lblInformarCopiaAndamento->text(),
                   j.memLogBackup->toPlainText()};
    };
    int vTiques = 0;
    bool vIntacta = false;
    j.AoLogar = [&] {
      if (vTiques++ != 0)
        return;
      j.DefinirParcial(37);
      j.DefinirTotal(42);
      const TTela vAntes = Tela();
      j.tmVerificarBackupTimer(); // a tick while the run is in progress
      vIntacta = Tela() == vAntes && FCaixas.Caixas.isEmpty();
      // The run goes on for a while after the tick.
      Esperar(1500);
    };
    if (c.PelaAgenda)
      j.tmVerificarBackupTimer();
    else
      j.acIniciar->trigger();
    const int vRestante = j.tmVerificarBackup->remainingTime();

    ASSERT_GT(vTiques, 0);
    EXPECT_TRUE(vIntacta);
    EXPECT_TRUE(FCaixas.Caixas.isEmpty());
    EXPECT_EQ(FBanco.Inteiro("SELECT COUNT(*) FROM backup"), vLinhas + 1);
    EXPECT_EQ(FBanco.Texto("SELECT bkp_status FROM backup ORDER BY bkp_codigo DESC ROWS 1"), "OK");
    EXPECT_EQ(Flag(), 0);
    EXPECT_TRUE(j.btnIniciar->isEnabled());
    EXPECT_TRUE(j.tmVerificarBackup->isActive());
    EXPECT_GT(vRestante, vIntervalo - 1000) << vRestante;
  }
}

// With the window shown, a run's box waits for a person only after the run
// has ended: the row and the released flag are in the database, the archive
// is in place, and the schedule's next check comes on time while the box is
// still open. A run that check starts and that fails again adds no second
// box: its reason goes to the schedule's log file.
TEST_F(TExecucaoJanela, CaixaDaExecucaoSoDepoisDoFimEAAgendaSegue) {
  struct TCaso {
    const char *Nome;
    bool PelaAgenda;
    bool Verificar; // a good run with verification; otherwise a failing one
  } vCasos[] = {
      {"falha, Iniciar", false, false},
      {"falha, agenda", true, false},
      {"verificada, Iniciar", false, true},
      {"verificada, agenda", true, true},
  };
  const QString vAusente = FBanco.Raiz() + "nao-existe/";
  const QString vLog = FBanco.PastaExecutavel() + "debug/erro_verificar_agendamento.txt";
  QDir().mkpath(FBanco.PastaExecutavel() + "debug");
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    FBanco.Executar("DELETE FROM backup");
    FBanco.Executar("UPDATE cfg SET cfg_cambkp = " + QuotedStr(c.Verificar ? FDestino : vAusente));
    FCaixas.Caixas.clear();
    TFrmBackup j;
    j.TrayIconDblClick();
    j.chkVerificarDados->setChecked(c.Verificar);
    // The server's clock, counted: each count is a check of the schedule.
    // The first finds the empty history overdue; later ones find the run.
    int vChecagens = 0;
    bool vDevida = false; // two days on: a check then finds a backup due
    j.DefinirRelogioServidor([&] {
      ++vChecagens;
      return regional::Agora().addDays(vDevida ? 2 : 0);
    });
    QFile::remove(vLog);
    j.tmVerificarBackup->setInterval(200);

    struct TNaCaixa {
      QString Status, Arquivo;
      qint64 Flag = -1;
      bool TimerAtivo = false, ArquivoNoLugar = false, ChecagemNaHora = false;
      bool OutraFalhaSemCaixa = false;
    } vNaCaixa;
    FCaixas.AoMostrar = [&](const TCaixa &) {
      if (FCaixas.Caixas.size() != 1)
        return;
      vNaCaixa.Status = FBanco.Texto("SELECT bkp_status FROM backup");
      vNaCaixa.Arquivo = FBanco.Texto("SELECT bkp_arquiv FROM backup");
      vNaCaixa.Flag = Flag();
      vNaCaixa.TimerAtivo = j.tmVerificarBackup->isActive();
      vNaCaixa.ArquivoNoLugar = QFileInfo(vNaCaixa.Arquivo).isFile() &&
                                QProcess::execute("unzip", {"-tqq", vNaCaixa.Arquivo}) == 0 &&
                                QDir(FDestino).entryList(QDir::Files) ==
                                    QStringList{QFileInfo(vNaCaixa.Arquivo).fileName()};
      const int vAntes = vChecagens;
      vNaCaixa.ChecagemNaHora = EsperarAte([&] { return vChecagens > vAntes; }, 10000);
      if (c.Verificar)
        return;
      vDevida = true;
      vNaCaixa.OutraFalhaSemCaixa =
          EsperarAte([&] { return FBanco.Inteiro("SELECT COUNT(*) FROM backup") == 2; }, 30000) &&
          EsperarAte([&] { return !j.EmExecucao(); }, 30000) && FCaixas.Caixas.size() == 1 &&
          QString::fromUtf8(teste::LerArquivo(vLog)).contains(vAusente);
      vDevida = false;
    };
    if (c.PelaAgenda)
      j.tmVerificarBackupTimer();
    else
      j.acIniciar->trigger();
    FCaixas.AoMostrar = nullptr;

    ASSERT_EQ(FCaixas.Caixas.size(), 1);
    EXPECT_EQ(FCaixas.Caixas[0].Tipo, "mensagem");
    if (c.Verificar) {
      EXPECT_EQ(FCaixas.Caixas[0].Texto, "Dados verificados com sucesso!");
      EXPECT_EQ(vNaCaixa.Status, "OK");
      EXPECT_TRUE(vNaCaixa.ArquivoNoLugar) << vNaCaixa.Arquivo.toStdString();
    } else {
      EXPECT_TRUE(FCaixas.Caixas[0].Texto.contains(vAusente))
          << FCaixas.Caixas[0].Texto.toStdString();
      EXPECT_EQ(vNaCaixa.Status, "FALHA");
      EXPECT_TRUE(vNaCaixa.OutraFalhaSemCaixa);
    }
    EXPECT_EQ(vNaCaixa.Flag, 0);
    EXPECT_TRUE(vNaCaixa.TimerAtivo);
    EXPECT_TRUE(vNaCaixa.ChecagemNaHora);
    EXPECT_EQ(FBanco.Inteiro("SELECT COUNT(*) FROM backup"), c.Verificar ? 1 : 2);
    EXPECT_TRUE(j.tmVerificarBackup->isActive());
    EXPECT_TRUE(j.btnIniciar->isEnabled());
  }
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
  // The month's first good run ends with its monthly archive; this
  // installation has no portal, which the last line says.
  ASSERT_GE(vLinhas.size(), 3);
  EXPECT_EQ(vLinhas[vLinhas.size() - 3], "Backup finalizado!");
  EXPECT_TRUE(vLinhas[vLinhas.size() - 2].startsWith("Cópia mensal guardada: "))
      << vLinhas[vLinhas.size() - 2].toStdString();
  EXPECT_TRUE(vLinhas.last().startsWith("Portal não configurado: "))
      << vLinhas.last().toStdString();
}

// The bars are the window's: a step of the short bar per line of the
// server, a step of the long one per full short bar (with the window's
// events processed there); the compression's share read fills the long bar
// after the events are processed.
TEST_F(TExecucaoJanela, BarrasSeguemAsLinhasDoServidorEACompressao) {
  TJanelaObservada j;
  for (int i = 0; i < 250; ++i)
    j.LinhaDoServidor("linha");
  EXPECT_EQ(j.PosicaoTotal(), 2);
  EXPECT_EQ(j.PosicaoParcial(), 50);
  EXPECT_EQ(j.Processamentos, 2);
  EXPECT_EQ(j.lblInformarCopiaAndamento->text(), "linha");
  for (int i = 0; i < 10000; ++i)
    j.LinhaDoServidor("linha");
  EXPECT_EQ(j.PosicaoTotal(), 100);

  j.ZerarProgresso();
  j.Processamentos = 0;
  std::vector<int> vPosicoes;
  j.AoProcessarMensagens = [&] { vPosicoes.push_back(j.PosicaoTotal()); };
  for (const qint64 vLidos : {qint64(1) << 20, qint64(2) << 20, qint64(3) << 20})
    j.ProgressoCompressao(vLidos, qint64(3) << 20);
  EXPECT_EQ(j.Processamentos, 3);
  EXPECT_EQ(vPosicoes, (std::vector<int>{0, 33, 66}));
  EXPECT_EQ(j.PosicaoTotal(), 100);
  EXPECT_EQ(j.PosicaoParcial(), 0);
  j.ProgressoCompressao(0, 0);
  EXPECT_EQ(j.PosicaoTotal(), 100);
}

} // namespace
