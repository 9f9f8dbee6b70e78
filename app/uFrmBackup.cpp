#include "uFrmBackup.h"

#include "uConfigInstalacao.h"
#include "uDados.h"
#include "uErro.h"
#include "uFuncoesSenhaOrvo.h"
#include "uMensagens.h"
#include "uRegional.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

// The one window on record. Abrir sets it before any start-up step, because those steps, Encerrar
// and the password check reach the window through it; null means there is none.
TFrmBackup *FrmBackup = nullptr;

namespace {
const QString cTitulo = "ORVOBackup";
const QString cMaisDetalhes = "&Mais detalhes";
const QString cMenosDetalhes = "&Menos detalhes";
constexpr int cLargura = 528;
constexpr int cAlturaCliente = 206;
constexpr int cAlturaCompacta = 235;
constexpr int cAlturaExpandida = 460;

// Kept outside the window because Encerrar may be called when no window exists. Abrir resets it,
// so an earlier request to end does not stop a later opening.
bool gEncerrar = false;

// Three states: empty asks the system whether there is a notification area, while true or false
// overrides the answer. It is read by the constructor and again by ProcurarBandeja, so a forced
// false also keeps the periodic search from succeeding.
std::optional<bool> &BandejaForcada() {
  static std::optional<bool> v;
  return v;
}

QFont Fonte(const QStringList &pFamilias, int pPixels, bool pNegrito = false) {
  QFont f;
  f.setFamilies(pFamilias);
  f.setPixelSize(pPixels);
  f.setBold(pNegrito);
  return f;
}

QLabel *Rotulo(QWidget *pPai, const char *pNome, const QString &pTexto, int x, int y,
               bool pNegrito) {
  auto *l = new QLabel(pPai);
  l->setObjectName(pNome);
  l->setFont(Fonte({"Roboto", "sans-serif"}, 13, pNegrito));
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, QColor(128, 128, 128));
  l->setPalette(p);
  l->move(x, y);
  DefinirTextoRotulo(l, pTexto);
  return l;
}
} // namespace

void DefinirTextoRotulo(QLabel *pRotulo, const QString &pTexto) {
  pRotulo->setText(pTexto);
  // These labels are placed with move and belong to no layout, so nothing else resizes them:
  // without this a longer text would be cut at the old width.
  pRotulo->adjustSize();
}

void TFrmBackup::DefinirBandejaDisponivel(std::optional<bool> pDisponivel) {
  BandejaForcada() = pDisponivel;
}

TFrmBackup::TFrmBackup(QWidget *pDono)
    : QWidget(pDono, Qt::Window),
      FBandeja(BandejaForcada().value_or(QSystemTrayIcon::isSystemTrayAvailable())) {
  setObjectName("FrmBackup");
  setWindowTitle("ORVO - Cópia de segurança");
  setWindowIcon(imagens::IconePrograma());
  // A fixed frame with the system menu and the close box; a minimize box
  // only where there is no notification area to hide in.
  Qt::WindowFlags vFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (!FBandeja)
    vFlags |= Qt::WindowMinimizeButtonHint;
  setWindowFlags(vFlags);
  setFont(Fonte({"Roboto", "sans-serif"}, 13));
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  setFixedSize(cLargura, cAlturaCliente);
  // Centred on the screen the first time; afterwards it keeps its place.
  if (QScreen *vTela = QGuiApplication::primaryScreen())
    move(vTela->availableGeometry().center() - rect().center());

  CriarControles();
  CriarComandos();
  // Runs last, once every control and command exists. The guard keeps a failure to read the
  // title's data from aborting the construction: the window then keeps the title set above.
  Protegido([this] { FormCreate(); });
}

TFrmBackup::~TFrmBackup() {
  // Only the window on record clears the pointer; destroying another instance leaves it alone.
  if (FrmBackup == this)
    FrmBackup = nullptr;
}

void TFrmBackup::CriarControles() {
  auto *vLayout = new QVBoxLayout(this);
  vLayout->setContentsMargins(0, 0, 0, 0);
  vLayout->setSpacing(0);

  pnlFundo = new QWidget(this);
  pnlFundo->setObjectName("pnlFundo");
  vLayout->addWidget(pnlFundo, 1);

  lblCopiaDeSeguranca = new QLabel("Cópia de Segurança", pnlFundo);
  lblCopiaDeSeguranca->setObjectName("lblCopiaDeSeguranca");
  lblCopiaDeSeguranca->setFont(
      Fonte({"Roboto Lt", "Roboto Light", "Roboto", "sans-serif"}, 20, true));
  {
    QPalette p = lblCopiaDeSeguranca->palette();
    p.setColor(QPalette::WindowText, QColor(21, 37, 85));
    lblCopiaDeSeguranca->setPalette(p);
  }
  lblCopiaDeSeguranca->setGeometry(12, 16, 201, 24);

  lblUltimaCopia = Rotulo(pnlFundo, "lblUltimaCopia", "1 dia(s) desde a última cópia de segurança",
                          12, 55, true);
  lblUltimoIncremento =
      Rotulo(pnlFundo, "lblUltimoIncremento", "Último incremento:", 230, 24, false);
  lblUltimoIncremento->hide();
  lblServidor = Rotulo(pnlFundo, "lblServidor", "Servidor:", 12, 76, false);
  lblCaminhoOrigem = Rotulo(pnlFundo, "lblCaminhoOrigem", "C:\\ORVO\\", 70, 76, true);
  lblDestino = Rotulo(pnlFundo, "lblDestino", "Destino:", 17, 97, false);
  lblCaminhoDestino = Rotulo(pnlFundo, "lblCaminhoDestino", "C:\\ORVO\\BACKUP\\", 70, 97, true);

  imgBD = new QLabel(pnlFundo);
  imgBD->setObjectName("imgBD");
  imgBD->setGeometry(436, 16, 80, 80);
  imgBD->setPixmap(imagens::BancoDeDados());

  btnIniciar = new QPushButton(pnlFundo);
  btnIniciar->setObjectName("btnIniciar");
  btnIniciar->setGeometry(441, 112, 75, 25);

  PBarParcial = new QProgressBar(pnlFundo);
  PBarParcial->setObjectName("PBarParcial");
  PBarParcial->setRange(0, 100);
  PBarParcial->setValue(0);
  PBarParcial->setTextVisible(false);
  PBarParcial->setGeometry(12, 118, 110, 16);
  PBarParcial->hide();

  PBarTotal = new QProgressBar(pnlFundo);
  PBarTotal->setObjectName("PBarTotal");
  PBarTotal->setRange(0, 100);
  PBarTotal->setValue(0);
  PBarTotal->setTextVisible(false);
  PBarTotal->setGeometry(128, 118, 301, 16);
  PBarTotal->hide();

  lblInformarCopiaAndamento = Rotulo(pnlFundo, "lblInformarCopiaAndamento",
                                     "Cópia de segurança em andamento. Aguarde...", 12, 140, false);
  lblInformarCopiaAndamento->hide();

  // The last validation of the database, in the expanded view only.
  lblValidacao = Rotulo(pnlFundo, "lblValidacao", QString(), 12, 161, false);
  lblValidacao->setFixedWidth(300);
  MostrarValidacao();

  chkVerificarDados = new QCheckBox("Verificar dados após backup", pnlFundo);
  chkVerificarDados->setObjectName("chkVerificarDados");
  // Right-to-left reading: the box stands to the right of its caption.
  chkVerificarDados->setLayoutDirection(Qt::RightToLeft);
  chkVerificarDados->setGeometry(320, 161, 196, 17);
  chkVerificarDados->setChecked(false);

  memLogBackup = new QPlainTextEdit(pnlFundo);
  memLogBackup->setObjectName("memLogBackup");
  memLogBackup->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memLogBackup->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memLogBackup->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // A run appends tens of thousands of lines: no undo history behind them.
  memLogBackup->setUndoRedoEnabled(false);
  FDescargaLog = new QTimer(this);
  FDescargaLog->setSingleShot(true);
  FDescargaLog->setInterval(0);
  connect(FDescargaLog, &QTimer::timeout, this, [this] { DescarregarLog(); });
  memLogBackup->setGeometry(12, 184, 504, 191);

  pnlBotoes = new QWidget(this);
  pnlBotoes->setObjectName("pnlBotoes");
  pnlBotoes->setFixedHeight(51);
  vLayout->addWidget(pnlBotoes);
  auto *vBotoes = new QHBoxLayout(pnlBotoes);
  vBotoes->setContentsMargins(12, 10, 12, 10);
  vBotoes->setSpacing(0);

  btnMaisDetalhes = new QPushButton(cMaisDetalhes, pnlBotoes);
  btnMaisDetalhes->setObjectName("btnMaisDetalhes");
  btnMaisDetalhes->setFixedSize(110, 31);
  vBotoes->addWidget(btnMaisDetalhes);
  vBotoes->addStretch(1);

  btnSair = new QPushButton(pnlBotoes);
  btnSair->setObjectName("btnSair");
  btnSair->setFixedSize(75, 31);
  vBotoes->addWidget(btnSair);
}

void TFrmBackup::CriarComandos() {
  acIniciar = new QAction("&Iniciar", this);
  acIniciar->setObjectName("acIniciar");
  acSair = new QAction("&Sair", this);
  acSair->setObjectName("acSair");
  acSuporteBackup = new QAction(this);
  acSuporteBackup->setObjectName("acSuporteBackup");
  acSuporteBackup->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
  acSuporteBackup->setShortcutContext(Qt::WindowShortcut);
  // The action is in no menu and on no button, so it must be added to the window itself for its
  // shortcut to work.
  addAction(acSuporteBackup);

  // A button shows its command's caption and runs its command.
  btnIniciar->setText(acIniciar->text());
  btnSair->setText(acSair->text());
  connect(btnIniciar, &QPushButton::clicked, acIniciar, &QAction::trigger);
  connect(btnSair, &QPushButton::clicked, acSair, &QAction::trigger);

  connect(acIniciar, &QAction::triggered, this,
          [this] { Protegido([this] { acIniciarExecute(); }); });
  connect(acSair, &QAction::triggered, this, [this] { Protegido([this] { acSairExecute(); }); });
  connect(acSuporteBackup, &QAction::triggered, this,
          [this] { Protegido([this] { acSuporteBackupExecute(); }); });
  connect(btnMaisDetalhes, &QPushButton::clicked, this,
          [this] { Protegido([this] { btnMaisDetalhesClick(); }); });

  popMenuBandeja = new QMenu(this);
  popMenuBandeja->setObjectName("popMenuBandeja");
  Sair = popMenuBandeja->addAction("&Sair");
  Sair->setObjectName("Sair");
  connect(Sair, &QAction::triggered, this, [this] { Protegido([this] { SairClick(); }); });

  popMenuSuporte = new QMenu(this);
  popMenuSuporte->setObjectName("popMenuSuporte");
  menuLiberarBackup = popMenuSuporte->addAction("Liberar backup da tabela Versão");
  menuLiberarBackup->setObjectName("menuLiberarBackup");
  connect(menuLiberarBackup, &QAction::triggered, this,
          [this] { Protegido([this] { menuLiberarBackupClick(); }); });

  imgIcon.Add(imagens::IconeLaranja());
  imgBackupAndamento.Add(imagens::IconeVerde());
  imgBackupAndamento.Add(imagens::IconeVermelho());

  TrayIcon = new TTrayIcon(this);
  TrayIcon->setObjectName("TrayIcon");
  TrayIcon->SetHint("ORVO Backup");
  TrayIcon->SetIcons(&imgIcon);
  TrayIcon->SetIconIndex(0);
  TrayIcon->SetAnimateInterval(700);
  TrayIcon->SetAnimate(false);
  TrayIcon->SetPopupMenu(popMenuBandeja);
  connect(TrayIcon, &TTrayIcon::DblClick, this,
          [this] { Protegido([this] { TrayIconDblClick(); }); });
  if (FBandeja) {
    TrayIcon->SetVisible(true);
  } else {
    // Looks for a notification area every 5 seconds, since the desktop may provide one only after
    // the program has started. The timer exists only in this branch, and ProcurarBandeja stops it
    // once the search succeeds.
    FProcurarBandeja = new QTimer(this);
    FProcurarBandeja->setInterval(5000);
    connect(FProcurarBandeja, &QTimer::timeout, this,
            [this] { Protegido([this] { ProcurarBandeja(); }); });
    FProcurarBandeja->start();
  }

  tmVerificarBackup = new QTimer(this);
  tmVerificarBackup->setObjectName("tmVerificarBackup");
  // ORVOBACKUP_INTERVALO_VERIFICACAO_MS (milliseconds) shortens the interval
  // for tests of the program as a whole.
  bool vDefinido = false;
  const int vIntervalo =
      qEnvironmentVariableIntValue("ORVOBACKUP_INTERVALO_VERIFICACAO_MS", &vDefinido);
  // A value that is missing, not a number, zero or negative falls back to 300000 ms, five minutes.
  // So "250" gives 250 ms, while "abc" and "0" give five minutes.
  tmVerificarBackup->setInterval(vDefinido && vIntervalo > 0 ? vIntervalo : 300000);
  connect(tmVerificarBackup, &QTimer::timeout, this,
          [this] { Protegido([this] { tmVerificarBackupTimer(); }); });
  tmVerificarBackup->start();
}

// Catches the handler's exception here, so the slot returns normally to the signal that called it.
// Work started by a zero-delay timer needs its own call, because it runs after the handler that
// scheduled it has returned.
void TFrmBackup::Protegido(const std::function<void()> &pHandler) {
  try {
    pHandler();
  } catch (const std::exception &e) {
    mensagens::Atual().Erro(MensagemDoErro(e), cTitulo);
  } catch (...) {
    mensagens::Atual().Erro("Erro desconhecido.", cTitulo);
  }
}

// ---------------------------------------------------------------- start-up

void TFrmBackup::Abrir() {
  gEncerrar = false;
  std::unique_ptr<TFrmBackup> vJanela;
  if (!FrmBackup) {
    vJanela = std::make_unique<TFrmBackup>();
    FrmBackup = vJanela.get();
  } else {
    // Takes ownership of a window created elsewhere: it too is destroyed when Abrir returns, so it
    // must have been allocated with new and have no other owner.
    vJanela.reset(FrmBackup);
  }
  // Runs on every way out, exceptions and the early return included. The pointer is cleared before
  // the window is destroyed, so nothing called during the destruction finds a window half gone.
  // Declared after vJanela, it is destroyed first and its reference is still valid.
  struct TLimpeza {
    std::unique_ptr<TFrmBackup> &FJanela;
    ~TLimpeza() {
      FrmBackup = nullptr;
      FJanela.reset();
    }
  } vLimpeza{vJanela};

  FrmBackup->FIconIndex = 0;
  FrmBackup->FSenhaSupervisor = false;
  FrmBackup->ConectarBD();
  FrmBackup->GetHorarios();
  FrmBackup->AjustarLabelCaminho();
  FrmBackup->AtualizarUltimaCopia();
  // The window's log is where the tray program says what it found at start.
  const QString vAviso = TConfigInstalacao::AvisoPermissoes();
  if (!vAviso.isEmpty())
    FrmBackup->AdicionarLog(vAviso);

  // A request to end may have come during the start-up steps, when FLaco was still null and there
  // was no loop to quit. Without this check the loop below would start and that request would be
  // lost.
  if (gEncerrar)
    return;
  QEventLoop vLaco;
  FrmBackup->FLaco = &vLaco;
  // Must be set before show, because showEvent reads it to tell this first showing from later
  // ones.
  FrmBackup->FEsconderAoAtivar = true;
  FrmBackup->show();
  vLaco.exec();
  FrmBackup->FLaco = nullptr;
}

// Asks for the end without destroying anything: the message handler is told first, then a run in
// progress is asked to cancel, the periodic check stops and the loop quits. Abrir does the
// cleaning up when its loop returns. With no window, only the flag and the message handler are
// touched.
void TFrmBackup::Encerrar() {
  gEncerrar = true;
  mensagens::Atual().Encerrar();
  if (!FrmBackup)
    return;
  FrmBackup->FCancelamento.Cancelar();
  FrmBackup->tmVerificarBackup->stop();
  if (FrmBackup->FLaco)
    FrmBackup->FLaco->quit();
}

bool TFrmBackup::Encerrando() { return gEncerrar; }

void TFrmBackup::ConectarBD() { CriarDadosSeNecessario().ConectarNoBanco(); }

void TFrmBackup::FormCreate() { setWindowTitle("ORVO - " + TdmDados::GetCNPJ()); }

void TFrmBackup::FormActivate() {
  if (FBandeja)
    hide();
  else
    showMinimized();
}

void TFrmBackup::showEvent(QShowEvent *pEvento) {
  QWidget::showEvent(pEvento);
  if (FEsconderAoAtivar) {
    // The window is shown once and hides itself at its first activation
    // (start-up has just computed the age label).
    FEsconderAoAtivar = false;
    // Deferred to the next turn of the event loop, so the window is not hidden or minimized from
    // inside its own show event.
    QTimer::singleShot(0, this, [this] { Protegido([this] { FormActivate(); }); });
    return;
  }
  // Opened hours after the last refresh, the window shows the age of now.
  AtualizarIndicadoresEmSilencio();
}

void TFrmBackup::changeEvent(QEvent *pEvento) {
  QWidget::changeEvent(pEvento);
  // Restored from the taskbar (where there is no notification area): shown
  // again, as far as the person is concerned.
  if (pEvento->type() == QEvent::WindowStateChange &&
      (static_cast<QWindowStateChangeEvent *>(pEvento)->oldState() & Qt::WindowMinimized) &&
      !(windowState() & Qt::WindowMinimized) && isVisible())
    AtualizarIndicadoresEmSilencio();
  // Where there is a notification area, minimizing becomes hiding. The isVisible test matters:
  // appEventosMinimize sets the minimized state on a window already hidden, which brings another
  // state change here, and without the test that would schedule the handler again.
  if (pEvento->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) &&
      FBandeja && isVisible())
    QTimer::singleShot(0, this, [this] { Protegido([this] { appEventosMinimize(); }); });
}

// ---------------------------------------------------------------- commands

void TFrmBackup::EsconderNaBandeja() {
  if (!FBandeja) {
    showMinimized();
    return;
  }
  hide();
  // FIconIndex is applied again each time the window goes out of sight, so the icon that appears
  // matches the current state.
  TrayIcon->SetIconIndex(FIconIndex);
  TrayIcon->SetVisible(true);
}

void TFrmBackup::acIniciarExecute() { FazerBackup(); }

void TFrmBackup::acSairExecute() { EsconderNaBandeja(); }

void TFrmBackup::closeEvent(QCloseEvent *pEvento) {
  // Both flags are needed to end the program. The close box alone, with no password accepted,
  // leaves FSenhaSupervisor false, so the event is ignored and the window only goes out of sight.
  const bool vAceito = FFechar && FSenhaSupervisor;
  if (!vAceito)
    pEvento->ignore();
  EsconderNaBandeja();
  if (vAceito) {
    pEvento->accept();
    // Abrir is blocked in this loop; quitting it lets Abrir return and destroy the window.
    if (FLaco)
      FLaco->quit();
  }
}

void TFrmBackup::SairClick() {
  const bool ok = VerificarSenhaSupervisor("Informe a senha de Supervisor");
  FFechar = ok;
  FSenhaSupervisor = ok;
  // Called whatever the answer: closeEvent reads the two flags just set and either ends the loop
  // or merely puts the window out of sight.
  close();
}

void TFrmBackup::appEventosMinimize() {
  if (!FBandeja)
    return;
  // Hidden before the state is set, so that changeEvent sees an invisible window and does not
  // schedule this handler a second time.
  hide();
  setWindowState(windowState() | Qt::WindowMinimized);
  TrayIcon->SetIconIndex(FIconIndex);
  TrayIcon->SetVisible(true);
}

void TFrmBackup::TrayIconDblClick() {
  // Normal state first, so the window is never mapped minimized and hidden again.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  // The tray icon stands in for the window only while it is out of sight; EsconderNaBandeja and
  // appEventosMinimize bring it back.
  TrayIcon->SetVisible(false);
  raise();
  activateWindow();
}

void TFrmBackup::ProcurarBandeja() {
  // The FBandeja test also protects the next line, since the search timer is created only when the
  // window started without a notification area.
  if (FBandeja || !BandejaForcada().value_or(QSystemTrayIcon::isSystemTrayAvailable()))
    return;
  FProcurarBandeja->stop();
  FBandeja = true;
  // Read before the frame changes, because setWindowFlag hides the window and isVisible would then
  // answer false in every case.
  const bool vAberta = isVisible() && !(windowState() & Qt::WindowMinimized);
  // Changing the frame hides the window; an open window is shown again, one
  // out of sight goes to the notification area like any hidden window.
  setWindowFlag(Qt::WindowMinimizeButtonHint, false);
  if (vAberta)
    show();
  else
    EsconderNaBandeja();
}

void TFrmBackup::btnMaisDetalhesClick() {
  // The outer heights 460 and 235 are those of the designed 29-pixel frame.
  // Frames differ between desktops, so the client area keeps its designed
  // height instead: the compact view then always hides the check box and
  // the log, and the expanded view always shows them.
  const int vMoldura = cAlturaCompacta - cAlturaCliente;
  int vAltura;
  // The caption is the only record of which view is showing, so it must change together with the
  // height and keep to these two constants.
  if (btnMaisDetalhes->text() == cMaisDetalhes) {
    btnMaisDetalhes->setText(cMenosDetalhes);
    vAltura = cAlturaExpandida;
  } else {
    btnMaisDetalhes->setText(cMaisDetalhes);
    vAltura = cAlturaCompacta;
  }
  setFixedSize(width(), vAltura - vMoldura);
}

void TFrmBackup::acSuporteBackupExecute() {
  const QRect r = frameGeometry();
  popMenuSuporte->popup(QPoint(r.left() + 10, r.top() + 30));
}

void TFrmBackup::menuLiberarBackupClick() {
  if (!TdmDados::LiberarExecucaoAbandonada())
    mensagens::Atual().Mensagem(
        "Já existe uma cópia de segurança sendo executada. Aguarde alguns minutos...", cTitulo);
}

// ---------------------------------------------------------------- services

void TFrmBackup::Habilitar(bool pHabilitar) {
  if (pHabilitar) {
    btnIniciar->setEnabled(true);
    FFechar = true;
  } else {
    FFechar = false;
    btnIniciar->setEnabled(false);
  }
}

void TFrmBackup::ZerarProgresso() {
  PBarParcial->show();
  PBarTotal->show();
  PBarTotal->setValue(0);
  PBarParcial->setValue(0);
}

void TFrmBackup::AjustarLabelCaminho() {
  const TDadosIni vDadosIni = TdmDados::PegarDadosIni();
  DefinirTextoRotulo(lblCaminhoOrigem,
                     "IP/Host: " + vDadosIni.IPServidor + " Caminho: " + vDadosIni.CaminhoBD);
  DefinirTextoRotulo(lblCaminhoDestino, TdmDados::CaminhoBackup1());
}

// ---------------------------------------------------------------- run window

void TFrmBackup::LimparLog() {
  // Lines still queued belong to the log being cleared; left here, they would appear in the empty
  // text box at the next flush.
  FLogPendente.clear();
  memLogBackup->clear();
}

void TFrmBackup::AdicionarLog(const QString &pLinha) {
  FLogPendente << pLinha;
  // One pending shot serves every line queued before it fires, so it is not restarted while
  // active.
  if (!FDescargaLog->isActive())
    FDescargaLog->start();
}

void TFrmBackup::DescarregarLog() {
  // The queue may already be empty when the timer fires, because ProcessarMensagens flushes it as
  // well; appending an empty text would add a blank line.
  if (FLogPendente.isEmpty())
    return;
  memLogBackup->appendPlainText(FLogPendente.join(u'\n'));
  FLogPendente.clear();
}

void TFrmBackup::MostrarStatus() { lblInformarCopiaAndamento->show(); }
void TFrmBackup::DefinirStatus(const QString &pTexto) {
  DefinirTextoRotulo(lblInformarCopiaAndamento, pTexto);
}
int TFrmBackup::PosicaoParcial() const { return PBarParcial->value(); }
void TFrmBackup::DefinirParcial(int pPosicao) { PBarParcial->setValue(qBound(0, pPosicao, 100)); }
int TFrmBackup::PosicaoTotal() const { return PBarTotal->value(); }
void TFrmBackup::DefinirTotal(int pPosicao) { PBarTotal->setValue(qBound(0, pPosicao, 100)); }
void TFrmBackup::ProcessarMensagens() {
  // Flushed before the events are handled, so the repaint that follows already includes the queued
  // lines.
  DescarregarLog();
  QCoreApplication::processEvents();
}
void TFrmBackup::LinhaDoServidor(const QString &pLinha) {
  AdicionarLog(pLinha);
  DefinirStatus(pLinha);
  DefinirParcial(std::min(PosicaoParcial() + 1, 100));
  // Every 100th line lets the window repaint and react, then moves the long bar one step. From 99,
  // the next line gives 100, the short bar returns to 0 and the long one gains 1; after 10,000
  // lines the long bar stays at 100.
  if (PosicaoParcial() >= 100) {
    ProcessarMensagens();
    DefinirParcial(0);
    DefinirTotal(std::min(PosicaoTotal() + 1, 100));
  }
}
void TFrmBackup::ProgressoCompressao(qint64 pLidos, qint64 pTamanho) {
  ProcessarMensagens();
  // Replaces the step count left by the server's lines with the real share of the bytes read, so
  // the long bar may jump back when compression starts.
  DefinirTotal(Porcentagem(pLidos, pTamanho));
}
// A minimized window (kept where there is no notification area) counts as
// out of sight, like the hidden one.
bool TFrmBackup::JanelaVisivel() const { return isVisible() && !isMinimized(); }
void TFrmBackup::Mensagem(const QString &pTexto) { CaixaOuRegistro(pTexto, false); }

// ---------------------------------------------------------------- password

bool VerificarSenhaSupervisor(const QString &pMsg) {
  QString vTitulo = pMsg;
  // Ends with true for a visible window or the right password, and with false when the prompt is
  // cancelled; a wrong password asks again under the title set at the bottom of the loop.
  for (;;) {
    if (FrmBackup && FrmBackup->isVisible())
      return true;
    if (vTitulo.trimmed().isEmpty())
      vTitulo = "Informe senha de Supervisor";
    const std::optional<QString> vSenha = mensagens::Atual().Perguntar(vTitulo, "Senha", true);
    if (!vSenha)
      return false;
    // Upper case, nothing trimmed, compared with the password of the hour in
    // which OK was pressed.
    if (vSenha->toUpper() == SenhaSupervisor(regional::Agora()))
      return true;
    vTitulo = "Senha incorreta! Supervisor";
  }
}
