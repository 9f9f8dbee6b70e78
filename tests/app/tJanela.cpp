// The main window, its tray icon and its commands, on Qt's offscreen platform
// against the real database server.
#include "uFuncoesSenhaOrvo.h"
#include "uJanelaTeste.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>

namespace {

using TJanela = TJanelaTeste;

// One row of the table of controls looked up by object name. A null Texto means the caption is not
// compared, as for the image, the bars and the log.
struct TControle {
  const char *Nome;
  QRect Lugar; // left, top, width, height inside its panel
  const char *Texto;
  bool Visivel;
};

TEST_F(TJanela, ControlesComNomeLugarTextoEEstado) {
  TFrmBackup &j = Janela();
  EXPECT_EQ(j.TrayIcon->Icons(), &j.imgIcon); // start-up image until shown or checked
  j.show();
  EXPECT_EQ(j.windowTitle(), "ORVO - 12345678000190");
  EXPECT_EQ(j.size(), QSize(528, 206));
  EXPECT_EQ(j.pnlFundo->height(), 155);
  EXPECT_EQ(j.pnlBotoes->height(), 51);

  const TControle vControles[] = {
      {"lblCopiaDeSeguranca", {12, 16, 201, 24}, "Cópia de Segurança", true},
      {"imgBD", {436, 16, 80, 80}, nullptr, true},
      {"btnIniciar", {441, 112, 75, 25}, "&Iniciar", true},
      {"PBarParcial", {12, 118, 110, 16}, nullptr, false},
      {"PBarTotal", {128, 118, 301, 16}, nullptr, false},
      {"chkVerificarDados", {320, 161, 196, 17}, "Verificar dados após backup", true},
      {"memLogBackup", {12, 184, 504, 191}, nullptr, true},
      {"btnMaisDetalhes", {12, 10, 110, 31}, "&Mais detalhes", true},
      {"btnSair", {441, 10, 75, 31}, "&Sair", true},
  };
  for (const TControle &c : vControles) {
    SCOPED_TRACE(c.Nome);
    // The search goes through all descendants, so a row need not say which panel holds its
    // control. The assertion that follows ends the test before a missing control is dereferenced.
    auto *w = j.findChild<QWidget *>(c.Nome);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->geometry(), c.Lugar);
    // isVisibleTo() tells whether a control was hidden, not whether it is clipped. The check box
    // at y 161 and the log at y 184 therefore count as visible although pnlFundo is only 155 high;
    // the compact view is checked separately below.
    EXPECT_EQ(w->isVisibleTo(&j), c.Visivel);
    if (c.Texto) {
      // QLabel and QAbstractButton share no base class with a text(), hence the two casts. The
      // check box goes through the button branch.
      if (auto *l = qobject_cast<QLabel *>(w)) {
        EXPECT_EQ(l->text(), c.Texto);
      } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        EXPECT_EQ(b->text(), c.Texto);
      }
    }
  }
  // Labels are checked by position only, because their size follows their text. An empty Texto
  // leaves the content unchecked here: the two path labels get theirs from AjustarLabelCaminho(),
  // which has its own test.
  struct TRotulo {
    QLabel *Rotulo;
    QPoint Lugar;
    QString Texto;
    bool Negrito, Visivel;
  };
  const TRotulo vRotulos[] = {
      {j.lblUltimaCopia, {12, 55}, "1 dia(s) desde a última cópia de segurança", true, true},
      {j.lblServidor, {12, 76}, "Servidor:", false, true},
      {j.lblCaminhoOrigem, {70, 76}, QString(), true, true},
      {j.lblDestino, {17, 97}, "Destino:", false, true},
      {j.lblCaminhoDestino, {70, 97}, QString(), true, true},
      {j.lblInformarCopiaAndamento,
       {12, 140},
       "Cópia de segurança em andamento. Aguarde...",
       false,
       false},
  };
  for (const TRotulo &r : vRotulos) {
    SCOPED_TRACE(r.Rotulo->objectName().toStdString());
    EXPECT_EQ(r.Rotulo->pos(), r.Lugar);
    if (!r.Texto.isEmpty()) {
      EXPECT_EQ(r.Rotulo->text(), r.Texto);
    }
    EXPECT_EQ(r.Rotulo->font().bold(), r.Negrito);
    // pixelSize() is -1 for a font set in points, so this also fixes that the size is given in
    // pixels and does not change with the screen's resolution.
    EXPECT_EQ(r.Rotulo->font().pixelSize(), 13);
    // This is the family asked for, not the one the machine found, so the check holds without
    // Roboto installed. value(0) gives an empty string if no family was set.
    EXPECT_EQ(r.Rotulo->font().families().value(0), "Roboto");
    EXPECT_EQ(r.Rotulo->palette().color(QPalette::WindowText), QColor(128, 128, 128));
    EXPECT_EQ(r.Rotulo->isVisibleTo(&j), r.Visivel);
  }
  const QFont vTitulo = j.lblCopiaDeSeguranca->font();
  EXPECT_EQ(vTitulo.families().value(0), "Roboto Lt");
  EXPECT_EQ(vTitulo.pixelSize(), 20);
  EXPECT_TRUE(vTitulo.bold());
  EXPECT_EQ(j.lblCopiaDeSeguranca->palette().color(QPalette::WindowText), QColor(21, 37, 85));
  EXPECT_EQ(j.imgBD->pixmap().size(), QSize(80, 80));
  EXPECT_FALSE(j.chkVerificarDados->isChecked());
  // Right-to-left layout puts the box at the right of its caption.
  EXPECT_EQ(j.chkVerificarDados->layoutDirection(), Qt::RightToLeft);
  EXPECT_TRUE(j.memLogBackup->toPlainText().isEmpty());
  EXPECT_TRUE(j.btnIniciar->isEnabled());
  EXPECT_EQ(j.PBarParcial->minimum(), 0);
  EXPECT_EQ(j.PBarTotal->maximum(), 100);
  // Compact view: the check box and the log lie below the visible panel.
  EXPECT_GT(j.chkVerificarDados->y(), j.pnlFundo->height());

  // The non-visual parts.
  EXPECT_EQ(j.tmVerificarBackup->interval(), 300000);
  // With the interval of 300000 ms just checked, the schedule is looked at every five minutes.
  EXPECT_TRUE(j.tmVerificarBackup->isActive());
  EXPECT_EQ(j.TrayIcon->Hint(), "ORVO Backup");
  // Shown, the window says how things stand: no failed run, green.
  EXPECT_EQ(j.TrayIcon->Icons(), &j.imgBackupAndamento);
  // The index picks an image inside the list: 0 is the good state and 1 the one a failed run sets,
  // which is why the list must hold exactly two images further down.
  EXPECT_EQ(j.TrayIcon->IconIndex(), 0);
  EXPECT_EQ(j.TrayIcon->AnimateInterval(), 700);
  EXPECT_FALSE(j.TrayIcon->Animate());
  EXPECT_EQ(j.TrayIcon->PopupMenu(), j.popMenuBandeja);
  ASSERT_EQ(j.popMenuBandeja->actions().size(), 1);
  EXPECT_EQ(j.popMenuBandeja->actions()[0]->text(), "&Sair");
  ASSERT_EQ(j.popMenuSuporte->actions().size(), 1);
  EXPECT_EQ(j.popMenuSuporte->actions()[0]->text(), "Liberar backup da tabela Versão");
  EXPECT_EQ(j.acSuporteBackup->shortcut(), QKeySequence("Ctrl+Alt+S"));
  EXPECT_EQ(j.imgIcon.Count(), 1);
  EXPECT_EQ(j.imgBackupAndamento.Count(), 2);
  // With a tray the window leaves the screen by hiding, so it has no minimize button. Without a
  // tray the button is there, as SemBandejaAJanelaFicaAlcancavel checks.
  EXPECT_FALSE(j.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(j.windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST_F(TJanela, MaisDetalhesAlternaAsDuasAlturas) {
  TFrmBackup &j = Janela();
  j.show();
  // Kept to show that switching views changes the height alone, in both directions.
  const int vLargura = j.frameGeometry().width();
  // Outer heights 460 and 235 with the designed 29-pixel frame: client areas
  // of 431 and 206 whatever frame this desktop draws.
  j.btnMaisDetalhes->click();
  EXPECT_EQ(j.btnMaisDetalhes->text(), "&Menos detalhes");
  EXPECT_EQ(j.height(), 460 - 29);
  EXPECT_EQ(j.frameGeometry().width(), vLargura);
  // The check box and the log now lie inside the visible panel.
  EXPECT_LE(j.memLogBackup->geometry().bottom(), j.pnlFundo->height());
  // bottom() is top + height - 1: the check box ends at 161 + 17 - 1 = 177 and the log at 184 +
  // 191 - 1 = 374, so the log is the one that decides how tall the panel must be.
  EXPECT_LE(j.chkVerificarDados->geometry().bottom(), j.pnlFundo->height());
  j.btnMaisDetalhes->click();
  EXPECT_EQ(j.btnMaisDetalhes->text(), "&Mais detalhes");
  EXPECT_EQ(j.height(), 206);
  EXPECT_EQ(j.frameGeometry().width(), vLargura);
  // Back in the compact view they are out of reach again.
  EXPECT_EQ(j.pnlFundo->height(), 155);
  // The check box keeps its top of 161, now below the panel's 155.
  EXPECT_GT(j.chkVerificarDados->geometry().top(), j.pnlFundo->height());
}

TEST_F(TJanela, FecharSairEAltF4SoEscondemNaBandeja) {
  TFrmBackup &j = Janela();
  const std::function<void()> vPedidos[] = {
      [&] { j.btnSair->click(); },
      [&] { j.close(); }, // close box, Alt+F4 and the system menu all arrive here
  };
  for (const auto &vPedido : vPedidos) {
    // Each request must start from a shown window without a tray icon. Without this the second one
    // would act on a window the first had already hidden and would prove nothing.
    j.TrayIconDblClick();
    ASSERT_TRUE(j.isVisible());
    EXPECT_FALSE(j.TrayIcon->Visible());
    vPedido();
    EXPECT_FALSE(j.isVisible());
    EXPECT_TRUE(j.TrayIcon->Visible());
    // Hiding must not stop the schedule: backups still have to start while only the tray icon is
    // there.
    EXPECT_TRUE(j.tmVerificarBackup->isActive());
  }
  EXPECT_TRUE(FCaixas.Caixas.isEmpty());
}

TEST_F(TJanela, MinimizarEscondeEDuploCliqueRestaura) {
  TFrmBackup &j = Janela();
  j.TrayIconDblClick();
  j.showMinimized();
  // The change to minimized may be handled only when events are processed, so the hiding is waited
  // for and not checked at once.
  ASSERT_TRUE(EsperarAte([&] { return !j.isVisible(); }));
  EXPECT_TRUE(j.TrayIcon->Visible());
  // The signal is emitted instead of calling the slot, so the connection between icon and window
  // is tested too.
  emit j.TrayIcon->DblClick();
  EXPECT_TRUE(j.isVisible());
  // A window shown again with its minimized state left on would still be out of sight.
  EXPECT_FALSE(j.windowState() & Qt::WindowMinimized);
  EXPECT_FALSE(j.TrayIcon->Visible());
}

TEST_F(TJanela, SemBandejaAJanelaFicaAlcancavel) {
  // Set before the window is first asked for, so that it starts in the mode without a tray.
  TFrmBackup::DefinirBandejaDisponivel(false);
  TFrmBackup &j = Janela();
  EXPECT_TRUE(j.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(j.TrayIcon->Visible());
  j.show();
  j.close();
  // Qt counts a minimized window as visible, so both states are checked: the close was turned into
  // a minimize, not a hide. JanelaVisivel() makes the distinction that isVisible() does not.
  EXPECT_TRUE(j.isVisible());
  EXPECT_TRUE(j.windowState() & Qt::WindowMinimized);
  EXPECT_FALSE(j.TrayIcon->Visible());
  EXPECT_FALSE(j.JanelaVisivel()); // a run shows no boxes while it is minimized
  j.btnSair->click();
  EXPECT_TRUE(j.isVisible());
}

TEST_F(TJanela, BandejaQueApareceDepoisRecebeOPrograma) {
  TFrmBackup::DefinirBandejaDisponivel(false);
  TFrmBackup &j = Janela();
  j.show();
  j.close(); // minimized, the only way out of sight without a tray
  ASSERT_TRUE(j.windowState() & Qt::WindowMinimized);
  j.ProcurarBandeja();
  EXPECT_FALSE(j.TrayIcon->Visible()); // still no notification area
  // The panel starts later, as after an automatic start at log-on.
  TFrmBackup::DefinirBandejaDisponivel(true);
  // The same call that did nothing a moment ago now finds a tray and moves the minimized window
  // into it.
  j.ProcurarBandeja();
  EXPECT_FALSE(j.isVisible());
  EXPECT_TRUE(j.TrayIcon->Visible());
  // The window has changed mode for good: it loses its minimize button, and btnSair at the end of
  // the test hides it instead of minimizing it.
  EXPECT_FALSE(j.windowFlags() & Qt::WindowMinimizeButtonHint);
  j.TrayIconDblClick();
  EXPECT_TRUE(j.isVisible());
  EXPECT_FALSE(j.windowState() & Qt::WindowMinimized);
  EXPECT_FALSE(j.TrayIcon->Visible());
  j.btnSair->click();
  EXPECT_FALSE(j.isVisible());
  EXPECT_TRUE(j.TrayIcon->Visible());
}

TEST_F(TJanela, SairDaBandejaPedeASenhaAteACerta) {
  // A moment whose password has letters, so that typing it in lower case
  // shows that the answer is compared in upper case.
  regional::DefinirRelogio([] { return regional::DataHora(QDate(2026, 12, 31), QTime(23, 59)); });
  const QString vSenha = SenhaSupervisor(regional::Agora());
  ASSERT_EQ(vSenha, "C80D12");

  int vPasso = 0;
  // Abrir() returns only when the program ends, so the steps are played by a timer running inside
  // its event loop, one step per tick.
  QTimer vRoteiro;
  vRoteiro.setInterval(20);
  QObject::connect(&vRoteiro, &QTimer::timeout, [&] {
    if (!FrmBackup || FrmBackup->isVisible())
      return; // not yet hidden at its first activation
    // The step is counted before its command runs, so none is played twice. If the right password
    // did not end the program, later ticks would fall into the default case and push vPasso past
    // the 3 expected below.
    switch (vPasso++) {
    case 0: // cancel: the program keeps running
      // A null string means the box was cancelled. The empty but non-null "" in the next step is
      // an answer like any other: it is refused and the question comes again.
      FCaixas.Respostas = {QString()};
      FrmBackup->Sair->trigger();
      break;
    case 1: // a blank before, a blank after, three wrong ones, then cancel
      FCaixas.Respostas = {" " + vSenha, vSenha + " ", "000000", "ABCDEF", "", QString()};
      FrmBackup->Sair->trigger();
      break;
    case 2: // wrong ones, then the right one in lower case
      FCaixas.Respostas = {"x", "y", "z", vSenha.toLower()};
      FrmBackup->Sair->trigger();
      break;
    default:
      break;
    }
  });
  vRoteiro.start();
  TFrmBackup::Abrir();
  vRoteiro.stop();

  EXPECT_EQ(FrmBackup, nullptr);
  EXPECT_EQ(vPasso, 3);
  const QList<TCaixa> vPerguntas = FCaixas.DoTipo("pergunta");
  // One question per queued answer: 1 for the first step, 6 for the second and 4 for the third. A
  // smaller number would mean that a wrong answer had been accepted or had ended the questions.
  ASSERT_EQ(vPerguntas.size(), 1 + 6 + 4);
  // The first question of each attempt has the plain title and each repeat the "incorrect" one, so
  // a new attempt after a cancel starts with the plain title again.
  const QStringList vTitulos = {
      "Informe a senha de Supervisor", // cancelled
      "Informe a senha de Supervisor", "Senha incorreta! Supervisor",
      "Senha incorreta! Supervisor",   "Senha incorreta! Supervisor",
      "Senha incorreta! Supervisor",   "Senha incorreta! Supervisor", // cancelled
      "Informe a senha de Supervisor", "Senha incorreta! Supervisor",
      "Senha incorreta! Supervisor",   "Senha incorreta! Supervisor", // accepted
  };
  for (int i = 0; i < vPerguntas.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(vPerguntas[i].Titulo, vTitulos[i]);
    EXPECT_EQ(vPerguntas[i].Texto, "Senha");
    EXPECT_TRUE(vPerguntas[i].Mascarado);
  }
  // A wrong password is told by the title of the next question alone, never by an error box.
  EXPECT_TRUE(FCaixas.DoTipo("erro").isEmpty());
}

TEST_F(TJanela, SenhaComparadaComAHoraDoOK) {
  // Typed at 10:59, confirmed at 11:00: the password of 11:00 counts.
  QDateTime vAgora = regional::DataHora(QDate(2026, 6, 15), QTime(10, 59));
  // The clock captures vAgora by reference, so moving the variable moves the time the program
  // sees.
  regional::DefinirRelogio([&] { return vAgora; });
  const QString vSenha10 = SenhaSupervisor(vAgora);
  const QString vSenha11 = SenhaSupervisor(vAgora.addSecs(60));
  // If both passwords were equal, the first answer would be accepted and the test could not tell
  // which moment was used.
  ASSERT_NE(vSenha10, vSenha11);
  // Each box takes a minute. The first is shown at 10:59 and answered at 11:00, so vSenha10 is
  // refused; the second is answered at 11:01, when vSenha11 still holds.
  FCaixas.AoMostrar = [&](const TCaixa &) { vAgora = vAgora.addSecs(60); };
  FCaixas.Respostas = {vSenha10, vSenha11};
  EXPECT_TRUE(VerificarSenhaSupervisor("Informe a senha de Supervisor"));
  EXPECT_EQ(FCaixas.DoTipo("pergunta").size(), 2);
}

TEST_F(TJanela, SenhaNaoEhPedidaComAJanelaVisivel) {
  TFrmBackup &j = Janela();
  // VerificarSenhaSupervisor() is given no window and looks at this global, so it has to point to
  // the window under test.
  FrmBackup = &j;
  j.show();
  EXPECT_TRUE(VerificarSenhaSupervisor("Informe a senha de Supervisor"));
  EXPECT_TRUE(FCaixas.Caixas.isEmpty());
  // A blank caption becomes the default one.
  j.hide();
  // No answer is queued, so the question counts as cancelled and the result is false.
  EXPECT_FALSE(VerificarSenhaSupervisor("   "));
  ASSERT_EQ(FCaixas.Caixas.size(), 1);
  EXPECT_EQ(FCaixas.Caixas[0].Titulo, "Informe senha de Supervisor");
  // Other tests take a non-null FrmBackup as the sign that Abrir() has created its window, so it
  // must not stay set.
  FrmBackup = nullptr;
}

TEST_F(TJanela, CtrlAltSAbreOMenuDeSuporteQueLiberaOFlag) {
  // The flag is raised by a plain update, with no live run behind it, like one left over from a
  // run that died. That is the case the command may clear.
  FBanco.Executar("UPDATE versao SET ver_embkp = 1");
  TFrmBackup &j = Janela();
  j.show();
  // A window shortcut reaches its action only while the window is active, so the key is sent after
  // activation has been confirmed.
  j.activateWindow();
  QApplication::setActiveWindow(&j);
  ASSERT_TRUE(EsperarAte([&] { return j.isActiveWindow(); }));
  QTest::keyClick(&j, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
  ASSERT_TRUE(EsperarAte([&] { return j.popMenuSuporte->isVisible(); }));
  EXPECT_EQ(j.popMenuSuporte->pos(), j.frameGeometry().topLeft() + QPoint(10, 30));
  j.menuLiberarBackup->trigger();
  // Triggering the action from code does not close the popup as a click would, so it is hidden by
  // hand.
  j.popMenuSuporte->hide();
  EXPECT_EQ(Flag(), 0);
  EXPECT_TRUE(FCaixas.Caixas.isEmpty());
}

TEST_F(TJanela, LiberarNaoTocaOFlagDeUmaExecucaoViva) {
  // Another computer runs a backup: its own connection holds the flag.
  TOutroComputador vOutro;
  ASSERT_TRUE(vOutro.Tomou());

  Janela().menuLiberarBackup->trigger();
  // The flag alone reads 1 both here and for a leftover; what differs is the connection in vOutro,
  // which is still open. The refusal is an ordinary message, not an error.
  EXPECT_EQ(Flag(), 1);
  ASSERT_EQ(FCaixas.Caixas.size(), 1);
  EXPECT_EQ(FCaixas.Caixas[0].Tipo, "mensagem");
  EXPECT_EQ(FCaixas.Caixas[0].Texto,
            "Já existe uma cópia de segurança sendo executada. Aguarde alguns minutos...");
}

TEST_F(TJanela, ErroNumComandoVaiParaACaixaDeErroEOProgramaSegue) {
  TFrmBackup &j = Janela();
  // The run is replaced by one that only throws. Qt does not support exceptions leaving a slot, so
  // the command has to catch it and show it itself.
  j.DefinirExecucao([] { throw EErro("falhou de propósito"); });
  j.btnIniciar->click();
  ASSERT_EQ(FCaixas.Caixas.size(), 1);
  EXPECT_EQ(FCaixas.Caixas[0].Tipo, "erro");
  EXPECT_EQ(FCaixas.Caixas[0].Titulo, "ORVOBackup");
  EXPECT_EQ(FCaixas.Caixas[0].Texto, "falhou de propósito");

  // The database lost: the support command reports the error, the flag stays.
  FBanco.Executar("UPDATE versao SET ver_embkp = 1");
  // Nothing is expected to answer on port 1, so the program's reconnection fails. The fixture's
  // own access still works, which lets Flag() read the table below.
  FBanco.EscreverOrvoIni("[BD]\r\nCAMBD=" + FBanco.PastaBanco() + "\r\nNOMSER=127.0.0.1/1\r\n");
  dmDados->ConectarNoBanco();
  // Drops the box of the first half and whatever the reconnection showed, so that the one counted
  // next belongs to the support command.
  FCaixas.Caixas.clear();
  j.menuLiberarBackup->trigger();
  ASSERT_EQ(FCaixas.Caixas.size(), 1);
  EXPECT_EQ(FCaixas.Caixas[0].Tipo, "erro");
  EXPECT_EQ(FCaixas.Caixas[0].Titulo, "ORVOBackup");
  EXPECT_FALSE(FCaixas.Caixas[0].Texto.isEmpty());
  EXPECT_EQ(Flag(), 1);
  EXPECT_TRUE(j.btnIniciar->isEnabled());
}

TEST_F(TJanela, HabilitarZerarProgressoEAjustarLabelCaminho) {
  TFrmBackup &j = Janela();
  j.Habilitar(false);
  EXPECT_FALSE(j.btnIniciar->isEnabled());
  // Only the button is disabled, not the action behind it, so disabling the button does not by
  // itself keep the command from being triggered.
  EXPECT_TRUE(j.acIniciar->isEnabled());
  EXPECT_FALSE(j.FFechar);
  j.Habilitar(true);
  EXPECT_TRUE(j.btnIniciar->isEnabled());
  EXPECT_TRUE(j.FFechar);

  // Positions other than zero are set first; otherwise the zeros below would prove nothing. The
  // bars also start hidden, and ZerarProgresso() is what shows them.
  j.DefinirParcial(40);
  j.DefinirTotal(70);
  j.ZerarProgresso();
  EXPECT_TRUE(j.PBarParcial->isVisibleTo(&j));
  EXPECT_TRUE(j.PBarTotal->isVisibleTo(&j));
  EXPECT_EQ(j.PosicaoParcial(), 0);
  EXPECT_EQ(j.PosicaoTotal(), 0);

  j.AjustarLabelCaminho();
  EXPECT_EQ(j.lblCaminhoOrigem->text(), "IP/Host: 127.0.0.1 Caminho: " + FBanco.PastaBanco());
  EXPECT_EQ(j.lblCaminhoDestino->text(), "./backup/");
  // A label that grows with its text.
  EXPECT_GE(j.lblCaminhoOrigem->width(),
            j.lblCaminhoOrigem->fontMetrics().horizontalAdvance(j.lblCaminhoOrigem->text()));
}

TEST_F(TJanela, RegistroAguentaDezenasDeMilharesDeLinhas) {
  TFrmBackup &j = Janela();
  // Lines are added without processing events in between, so all of them are pending when the
  // window finally shows them.
  for (int i = 1; i <= 30000; ++i)
    j.AdicionarLog(QString("gbak: writing data for table TABELA_%1").arg(i));
  j.AdicionarLog("");
  j.AdicionarLog("Backup finalizado!");
  QCoreApplication::processEvents(); // what the user sees once the window repaints
  EXPECT_EQ(j.memLogBackup->blockCount(), 30002);
  EXPECT_EQ(j.memLogBackup->document()->findBlockByNumber(29999).text(),
            "gbak: writing data for table TABELA_30000");
  EXPECT_EQ(j.memLogBackup->document()->findBlockByNumber(30000).text(), "");
  EXPECT_EQ(j.memLogBackup->document()->lastBlock().text(), "Backup finalizado!");
  // Lines cleared before they were shown never appear.
  j.AdicionarLog("antiga");
  // Clearing has to drop the lines still waiting as well as those on screen, or "antiga" would
  // turn up before "nova".
  j.LimparLog();
  j.AdicionarLog("nova");
  QCoreApplication::processEvents();
  EXPECT_EQ(j.memLogBackup->toPlainText(), "nova");
}

TEST_F(TJanela, AvisoNoLogQuandoAConfiguracaoPodeSerLida) {
  // The window's log is where the tray program reports it, once, at start.
  const QString vArquivo = FBanco.PastaExecutavel() + "orvobackup.ini";
  const auto vDono = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  // The first pass gives the file mode 0604 and expects the warning, the second 0600 and expects
  // an empty log. This order also leaves the file readable by its owner only.
  for (const bool vLegivel : {true, false}) {
    SCOPED_TRACE(vLegivel);
    ASSERT_TRUE(QFile::setPermissions(vArquivo, vLegivel ? vDono | QFileDevice::ReadOther : vDono));
    QString vLog;
    QTimer vOlhar;
    QObject::connect(&vOlhar, &QTimer::timeout, [&] {
      // A hidden window is the sign that start-up is over. The log is copied before Encerrar(),
      // because the window is gone once Abrir() returns.
      if (FrmBackup && !FrmBackup->isVisible()) {
        QCoreApplication::processEvents(); // the log shows its pending lines
        vLog = FrmBackup->memLogBackup->toPlainText();
        TFrmBackup::Encerrar();
      }
    });
    vOlhar.start(20);
    TFrmBackup::Abrir();
    EXPECT_EQ(vLog, vLegivel ? u"Atenção: o arquivo \""_qs + vArquivo +
                                   u"\" guarda senhas e pode ser lido por outros usuários; "
                                   u"deixe a leitura só para o dono (chmod 600)."_qs
                             : QString());
  }
}

TEST_F(TJanela, AbrirEscondeAJanelaNaPrimeiraAtivacao) {
  bool vViuEscondida = false;
  // Queued before Abrir(), so it runs once the event loop inside it starts, before the window has
  // hidden itself.
  QTimer::singleShot(0, [&] {
    // The window is shown first, then hides itself.
    EXPECT_TRUE(FrmBackup && FrmBackup->isVisible());
  });
  QTimer vOlhar;
  QObject::connect(&vOlhar, &QTimer::timeout, [&] {
    if (FrmBackup && !FrmBackup->isVisible()) {
      vViuEscondida = true;
      EXPECT_TRUE(FrmBackup->TrayIcon->Visible());
      // The brief first showing does not switch the tray to the status images; the start-up one is
      // still there.
      EXPECT_EQ(FrmBackup->TrayIcon->Icons(), &FrmBackup->imgIcon);
      EXPECT_EQ(FrmBackup->windowTitle(), "ORVO - 12345678000190");
      EXPECT_EQ(FrmBackup->lblCaminhoDestino->text(), "./backup/");
      EXPECT_EQ(FrmBackup->Horarios.size(), 2);
      TFrmBackup::Encerrar();
    }
  });
  vOlhar.start(20);
  TFrmBackup::Abrir();
  // The checks above sit in a timer's callback. Without this flag, an Abrir() that returned early
  // would let the test pass with none of them made.
  EXPECT_TRUE(vViuEscondida);
  EXPECT_EQ(FrmBackup, nullptr);
}

} // namespace
