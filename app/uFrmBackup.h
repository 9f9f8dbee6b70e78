#pragma once
// The main window: where the database is, where the copies go, how old the
// last good copy is, the progress and log of a running backup, the start
// command, the tray icon with its menu, the schedule timer and the status
// images. It spends most of its life hidden, with only the tray icon shown.
#include "uCancelamento.h"
#include "uImagens.h"
#include "uJanelaBackup.h"
#include "uTrayIcon.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QTime>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QCloseEvent;
class QEventLoop;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

class TFrmBackup : public QWidget, public IJanelaBackup {
  Q_OBJECT
public:
  explicit TFrmBackup(QWidget *pDono = nullptr);
  ~TFrmBackup() override;

  // Creates the window when it does not exist, prepares it, runs its modal
  // loop until an accepted close and destroys it.
  static void Abrir();
  // The application is told to terminate: open boxes and the password
  // dialog close as if cancelled, a run in progress stops at its next safe
  // point (recorded as interrupted), no further check starts, and the modal
  // loop ends as soon as control returns to it, without the password.
  static void Encerrar();
  static bool Encerrando();

  // Whether a notification area exists; nullopt (the default) asks the
  // desktop. Without one the window stays shown and minimizable.
  static void DefinirBandejaDisponivel(std::optional<bool> pDisponivel);
  bool UsaBandeja() const { return FBandeja; }

  // Start-up.
  void ConectarBD();
  void FormCreate();
  void FormActivate();

  // Commands. Each may raise; the connections to the controls show any error
  // in the standard error box and keep the program running.
  void acIniciarExecute();
  void acSairExecute();
  void SairClick();
  void appEventosMinimize();
  void TrayIconDblClick();
  // Without a notification area at start, the program looks for one from
  // time to time (a panel that starts after it) and moves there once found.
  void ProcurarBandeja();
  void btnMaisDetalhesClick();
  void acSuporteBackupExecute();
  void menuLiberarBackupClick();

  // Services of start-up and of a backup run.
  void Habilitar(bool pHabilitar) override;
  void ZerarProgresso() override;
  void AjustarLabelCaminho();

  // Schedule. A check skips itself while a run of this window is in
  // progress; otherwise it runs a backup when one is due and refreshes the
  // age label and the tray icon.
  void GetHorarios();
  void tmVerificarBackupTimer();
  bool TemBackupPendente();
  // The error of a check: in a box, or, while an earlier box of a check or
  // of a run still waits for a person, in the error log file of the schedule.
  void ErroDaVerificacao(const QString &pErro);
  // At a check that ran no backup: the daily e-mail while the newest good
  // copy is older than the warning age (uFrmBackupAvisos.cpp). What fails
  // is a line in the window's log, never a box.
  void LembrarCopiaAntiga();
  // At the first check after a run: the live database's online validation
  // when it is due (uFrmBackupStatus.cpp), told in the log, the balloon and
  // the expanded view's line.
  void ValidarBancoSeDevido();
  // The expanded view's line of the last validation.
  void MostrarValidacao();

  // Status. An error of AtualizarUltimaCopia is shown in a box, except while
  // a run is in progress (no box waits inside a run; the label keeps its text).
  void AtualizarUltimaCopia() override;
  void VerificarStatusBackup(bool pAndamento) override;

  // Runs one backup and returns when it has ended and its boxes are closed.
  // The schedule's timer rests during the run and starts again at its end,
  // before the boxes; a call while a run is in progress does nothing.
  void FazerBackup();
  // One page-level increment, as FazerBackup runs a backup (the schedule
  // rests meanwhile); a failure is told in the tray icon's balloon.
  void FazerIncremento();
  // Whether [INCREMENTAL] makes one due now (the program's own state file;
  // never the table `backup`, which the due test of the copies reads).
  bool IncrementoDevido();
  // The label of the newest proven increment's age; hidden without one.
  void AtualizarUltimoIncremento();
  void CopiaRemotaFalhou(const QString &pMotivo) override;
  // The run's row, archive and flag are done: the schedule starts again.
  // After a failed run, the tray icon's balloon beside its red image, so
  // that a failure is seen without opening the window.
  void ExecucaoEncerrada(TResultadoCopia pResultado, const QString &pMotivo) override;
  // Whether a run of this window is in progress.
  bool EmExecucao() const { return FEmExecucao; }
  // Replaces the run that FazerBackup starts (for tests of the schedule).
  void DefinirExecucao(std::function<void()> pExecucao) { FExecucao = std::move(pExecucao); }
  // Replaces the server's time that the due test reads (for tests of its
  // boundaries, which the moving clock cannot hit exactly).
  void DefinirRelogioServidor(std::function<QDateTime()> pRelogio) {
    FRelogioServidor = std::move(pRelogio);
  }

  // What a run tells the window, and needs of it.
  void LimparLog() override;
  // Lines are gathered and reach memLogBackup together whenever pending
  // events are processed: appending them one by one costs several times more.
  void AdicionarLog(const QString &pLinha) override;
  void MostrarStatus() override;
  void DefinirStatus(const QString &pTexto) override;
  // A line advances PBarParcial by one; each full PBarParcial advances
  // PBarTotal by one and lets pending events be processed.
  void LinhaDoServidor(const QString &pLinha) override;
  // PBarTotal shows the share read, after pending events are processed.
  void ProgressoCompressao(qint64 pLidos, qint64 pTamanho) override;
  // PBarParcial and PBarTotal, 0 to 100; a bar never goes past its maximum.
  int PosicaoParcial() const;
  void DefinirParcial(int pPosicao);
  int PosicaoTotal() const;
  void DefinirTotal(int pPosicao);
  // Lets pending window messages be processed during a long call.
  virtual void ProcessarMensagens();
  bool JanelaVisivel() const override;
  void Mensagem(const QString &pTexto) override;

  // Controls.
  QWidget *pnlFundo;
  QLabel *lblCopiaDeSeguranca;
  QLabel *lblUltimaCopia;
  QLabel *lblUltimoIncremento = nullptr;
  QLabel *lblServidor;
  QLabel *lblCaminhoOrigem;
  QLabel *lblDestino;
  QLabel *lblCaminhoDestino;
  QLabel *imgBD;
  QPushButton *btnIniciar;
  QProgressBar *PBarParcial;
  QProgressBar *PBarTotal;
  QLabel *lblInformarCopiaAndamento;
  QLabel *lblValidacao;
  QCheckBox *chkVerificarDados;
  QPlainTextEdit *memLogBackup;
  QWidget *pnlBotoes;
  QPushButton *btnMaisDetalhes;
  QPushButton *btnSair;

  // Commands, menus, tray, timer.
  QAction *acIniciar;
  QAction *acSair;
  QAction *acSuporteBackup;
  TTrayIcon *TrayIcon;
  QMenu *popMenuBandeja;
  QAction *Sair;
  QMenu *popMenuSuporte;
  QAction *menuLiberarBackup;
  TImageList imgIcon{16, 16};
  TImageList imgBackupAndamento{16, 16};
  QTimer *tmVerificarBackup;

  // Fields.
  bool FFechar = false;
  bool FSenhaSupervisor = false;
  int FIconIndex = 0;
  QList<QTime> Horarios;

protected:
  // FormClose: every close request of the window.
  void closeEvent(QCloseEvent *pEvento) override;
  void showEvent(QShowEvent *pEvento) override;
  void changeEvent(QEvent *pEvento) override;

private:
  void BalaoDeFalha(const QString &pTexto, const QString &pMotivo);
  // The schedule starts again after a run of this window (once).
  void RetomarAgenda();
  void CriarControles();
  void CriarComandos();
  void EsconderNaBandeja();
  void DescarregarLog();
  // The age label and, when no run is in progress, the tray icon's state,
  // as they stand now. Raises on a database error.
  void AtualizarIndicadores();
  // The same, for a window that is being shown: an error leaves both as
  // they were (the next check reports a fault that lasts).
  void AtualizarIndicadoresEmSilencio();
  void CalcularUltimaCopia();
  // A box of a check or of a run's end: shown when no such box is open;
  // while one waits for a person, the text goes to the schedule's error log
  // file, so that an unattended computer does not pile boxes up.
  void CaixaOuRegistro(const QString &pTexto, bool pErro);
  // Runs a handler; an error is shown in the standard error box.
  void Protegido(const std::function<void()> &pHandler);

  bool FBandeja;
  bool FEsconderAoAtivar = false;
  QTimer *FProcurarBandeja = nullptr;
  QStringList FLogPendente;
  QTimer *FDescargaLog;
  QEventLoop *FLaco = nullptr;
  bool FCaixaAberta = false;
  bool FEmExecucao = false;
  // The end of the last validation whose damage the balloon told.
  QDateTime FValidacaoAvisada;
  // A run ended since the last look at whether a validation is due.
  bool FValidarNaChecagem = false;
  TCancelamento FCancelamento;
  std::function<void()> FExecucao;
  std::function<QDateTime()> FRelogioServidor;
  // The objects behind the default run, kept for the window's life.
  std::shared_ptr<void> FRecursos;
};

// The one main window while it exists.
extern TFrmBackup *FrmBackup;

// True when leaving the program is allowed: at once while the main window is
// visible, otherwise when the supervisor password of the hour is typed.
bool VerificarSenhaSupervisor(const QString &pMsg);

// Sets a label's text and fits the label to it.
void DefinirTextoRotulo(QLabel *pRotulo, const QString &pTexto);
