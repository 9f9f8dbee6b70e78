#pragma once
// One backup run from start to end: the server's backup, the weekday archive
// and its second copy, the optional test restore, the row in `backup`, the
// portal report and the log line. Acts on the window through IJanelaBackup
// and on the portal through IPortalBackup.
#include "uArquivoZip.h"
#include "uCancelamento.h"
#include "uDadosExecucao.h"
#include "uInterfacePortal.h"
#include "uJanelaBackup.h"
#include "uResultadoCopia.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class TCompressaoSimultanea;
class TRestauracaoSimultanea;
class TServicoFirebird;
struct TFatosExecucao;

class TExecucaoBackup {
public:
  TExecucaoBackup(IJanelaBackup &pJanela, IPortalBackup &pPortal);
  ~TExecucaoBackup();
  TExecucaoBackup(const TExecucaoBackup &) = delete;
  TExecucaoBackup &operator=(const TExecucaoBackup &) = delete;

  // One run. Errors of its last steps (recording, flag, log file) pass to the
  // caller; everything before them is recorded as the run's outcome. The
  // messages for a visible window come at the very end, after
  // IJanelaBackup::ExecucaoEncerrada (also when such an error passes). A call
  // made while this object's own run is in progress (an event let through
  // by that run) returns at once without touching anything. pVerificar: test
  // the new archive by a restore before it replaces last week's.
  void FazerBackup(bool pVerificar = false);
  // One line of the server's verbose output (backup and restore).
  void FDIBBackupProgress(const QString &pMensagem);

  // Tests a new archive, under its temporary name, before it replaces last
  // week's: true when it passed. May raise.
  using TVerificacao = std::function<bool(const QString &pArquivo)>;

  // Writes the weekday archive of the server's backup file into the first
  // destination and copies it to the second (all as pDados names them);
  // pCaminhoCompactado receives the archive's path.
  // True when the archive exists afterwards; raises when it cannot be written.
  // With pVerificar, the new archive replaces last week's and is copied only
  // once pVerificar passed it; otherwise last week's archive stays and the new
  // one is kept beside it as "orvo_<dia>_nao_verificado.zip", which then is
  // pCaminhoCompactado (also when pVerificar raises).
  bool ComprimirBackup(const TDadosExecucao &pDados, QString &pCaminhoCompactado,
                       const TVerificacao &pVerificar = {});
  // When the backup file and the first destination are reachable from this
  // computer, starts compressing the file while the server writes it. Only
  // for a server on this computer.
  void PrepararCompressaoSimultanea(const TDadosExecucao &pDados);
  // Source bytes read so far against the source's size, for the window.
  void ProgressoCompressao(qint64 pPosicao, qint64 pTamanho);

  // Restores the archive's entry, inflated on the way, into a scratch
  // database and deletes that; true when the restore completed. Raises when
  // the archive cannot be opened, its entry is damaged or (for the run's new
  // archive, whose read-back this is) reads back to other bytes: also when
  // that shows only at the entry's end, after the server took it.
  bool Restaurar(const QString &pArquivo, const TDadosExecucao &pDados);

  // What the last FazerBackup came to.
  enum class TResultado { trNenhum, trRecusada, trGravada };
  TResultado UltimoResultado() const { return FUltimoResultado; }
  // The outcome recorded by the last run that reached the row (rcNenhum
  // before any).
  TResultadoCopia UltimoStatus() const { return FUltimoStatus; }
  // The archive path recorded by that run.
  QString UltimoArquivo() const { return FUltimoArquivo; }
  // The reason recorded by that run ("" when none).
  QString UltimoMotivo() const { return FUltimoMotivo; }
  // Whether a run of this object is in progress.
  bool Executando() const { return FExecutando; }

  // Where a request to stop the run comes from (none by default; not owned).
  // A stopped run ends at its next safe point: between steps, or inside the
  // compression, the copy and the unpacking after the current block; the
  // server's own backup or restore is never cut short, only followed to its
  // end. It records a failure with the reason ECancelado carries.
  void DefinirCancelamento(const TCancelamento *pCancelamento) { FCancelamento = pCancelamento; }

  // The monitoring's notices of a run that could not reach the database at
  // all, for the front ends that meet that before a run begins: the metrics
  // file (success 0), the ping to "/fail" and the e-mail, each unless it is
  // off; their problems go to pJanela's log. Nothing but the metrics file
  // when pCancelamento says the program is ending. Never raises.
  static void AvisarFalhaSemBanco(IJanelaBackup &pJanela, const QDateTime &pInicio,
                                  const QString &pMotivo, const TCancelamento *pCancelamento);

private:
  // What the run writes into its row.
  struct TRegistro {
    QDateTime Inicio;
    QDateTime Fim;
    QString Arquivo;
    TResultadoCopia Resultado = TResultadoCopia::rcNenhum;
    QString Motivo;
  };

  // The run itself, as its steps (uExecucaoBackup.cpp).
  void Executar(bool pVerificar);
  // Sets the run flag, first releasing one that no live run holds; false
  // when a live run holds it (pLiberado: a dead run's flag was released).
  bool TomarExecucao(bool &pLiberado);
  // The log's first lines, before anything is done.
  void IniciarLog(bool pFlagLiberado);
  // From the server's backup to the archive in place and copied: fills
  // pRegistro's times, archive and outcome; raises the error that ends it.
  void Copiar(const TDadosExecucao &pDados, TRegistro &pRegistro);
  // After a run that came to "OK": the month's archive beside the weekday
  // archive in each destination that received it, unless it exists already
  // (uCopiaMensal.cpp). Its failure is told in the log and changes nothing
  // else; a stop passes.
  void GuardarCopiasMensais(const TDadosExecucao &pDados);
  // After a run that came to "OK": the weekday archive and the month's new
  // ones uploaded to [REMOTO], then the weekday archive as the day's object
  // to [REMOTO_S3], each when set (uCopiaRemota.cpp). A failure is told
  // (log, error log file, balloon, the record --status reads) and changes
  // nothing else; a stop passes.
  void CopiarParaRemoto(const TDadosExecucao &pDados);
  void CopiarParaSftp(const TDadosExecucao &pDados);
  void CopiarParaS3(const TDadosExecucao &pDados);
  void CopiaRemotaFalhou(const QString &pNome, const std::exception &pErro);
  // pS3: the object storage's record, otherwise the SFTP copy's.
  void GuardarEstadoRemoto(bool pOk, const QString &pArquivo, const QString &pMotivo,
                           bool pS3 = false);
  // The test restore of a new archive, pArquivo; its outcome.
  bool VerificarCopia(const TDadosExecucao &pDados, const QString &pArquivo);
  // What the window shows and pRegistro records of the error that ended the run.
  void RegistrarFalha(const std::exception &pErro, TRegistro &pRegistro);
  // The row, over a fresh connection when the run's one died, and the
  // results the caller asks for.
  void Registrar(const TRegistro &pRegistro);
  // The portal report (unless the program is ending) and the log file's line.
  void InformarPortal();
  // The monitoring's notices (uAvisosExecucao.cpp), none of which fails or
  // holds up the run: the ping "/start", sent while the run works; at the
  // end the metrics file, the ping of the outcome and the e-mail of a
  // failure (no ping, no e-mail for a stopped run); and the same for an
  // error that ended the run before its row was written.
  void AvisarInicio();
  void AvisarFim(const TRegistro &pRegistro);
  void AvisarErro(std::exception_ptr pErro) noexcept;
  // The facts of the run's end that every notice starts from.
  TFatosExecucao FatosDoFim(const QString &pMotivo);
  struct TMonitoramento;
  // The window as the run sees it: pJanela, with the run's last log lines
  // kept in pLinhas for the e-mail.
  static std::unique_ptr<IJanelaBackup> JanelaComHistorico(IJanelaBackup &pJanela,
                                                           QStringList &pLinhas);

  // The server's backup (uBackupServidor.cpp): where the server writes on this
  // computer, last run's file is renamed aside and the new one compressed
  // while it grows; a server that could not create its file writes over
  // the old one instead.
  void BackupDoServidor(const TDadosExecucao &pDados);
  // Runs pAcao, a call of pServico, on a worker and waits for it here: the
  // server's lines reach FDIBBackupProgress on this thread, in order, and
  // while the server prints nothing the progress label says for how long
  // (pAtividade: what the server is doing). Raises the call's error.
  void AguardarServidor(TServicoFirebird &pServico, const std::function<void()> &pAcao,
                        const QString &pAtividade);
  // The same for work that hands the server's lines over itself: pAcao runs
  // on a worker and gives each line to the function it is called with.
  using TLinhaServidor = std::function<void(const QString &)>;
  void AguardarServidor(const std::function<void(const TLinhaServidor &)> &pAcao,
                        const QString &pAtividade);
  // A message for a visible window: gathered during FazerBackup and shown
  // when it has ended; shown at once outside a run.
  void Avisar(const QString &pTexto);
  // The busy path of the start: the message and the final step when the
  // window is visible; nothing at all when it is hidden.
  void RecusarExecucao();
  void PassoFinal();
  // Before the server's backup, when it writes on this computer: raises, naming
  // the folder, its free space and the space needed, when the database folder
  // or a destination cannot hold what the run will write there (estimated
  // from the last backup file and archive; nothing without them).
  // Otherwise tells whether the database folder also has room for the
  // server to create orvo.fbk anew beside the old one instead of writing
  // over it.
  bool VerificarEspacoLivre(const TDadosExecucao &pDados);
  // Whether the server runs on this computer and writes in a folder this
  // computer reaches by the same path (and reads through the network folder,
  // when one is configured, as the same folder).
  static bool ServidorGravaAqui(const TDadosExecucao &pDados);
  // Writes the archive of the server's backup file under pTemporario: takes
  // over the compression begun while the server wrote, or compresses the
  // whole file now when there was none or it did not match the final file.
  // What the archive's one entry must read back to.
  arquivozip::TResumoZip EscreverArquivo(const TDadosExecucao &pDados, const QString &pTemporario);
  // The archive in place in the first destination copied to the second, when
  // there is one and it is not the first under another name; a failed copy
  // is told in the log and the error log file, never raised (a stop is).
  void CopiarParaSegundoDestino(const TDadosExecucao &pDados);
  // The second copy was not made: the log, the window and its error file say why.
  void NaoCopiouSegundo(const QString &pErro);
  // Puts a new archive that failed its test beside last week's and says in
  // the log which file is which; its path.
  QString GuardarNaoVerificado(const QString &pTemporario, const QString &pBackupCompactado);
  // The one place where a new archive takes its name (last week's, or the
  // unverified one's): flushed, then, with pLerDeVolta, read back whole from
  // disk by its name unless the test restore's unpacking already did
  // (FLeitura), then renamed. A read-back that fails raises, naming the
  // file, and leaves pDestino as it was.
  void ColocarNoLugar(const QString &pTemporario, const QString &pDestino, bool pLerDeVolta);

  void VerificarCancelamento() const { ::VerificarCancelamento(FCancelamento); }
  bool Cancelado() const { return FCancelamento && FCancelamento->Cancelado(); }

  // The run's last log lines, and the window that keeps them.
  QStringList FUltimasLinhas;
  std::unique_ptr<IJanelaBackup> FJanelaComHistorico;
  IJanelaBackup &FJanela;
  IPortalBackup &FPortal;
  // This run's monitoring (null before a run began).
  std::shared_ptr<TMonitoramento> FMonitoramento;
  // The new archive's read-back, while ComprimirBackup holds it: what its
  // one entry must inflate to, and whether the test restore's unpacking (the
  // read-back when verifying) has read it already.
  struct TLeitura {
    QString Arquivo;
    QString Entrada;
    arquivozip::TResumoZip Esperado;
    bool Lida = false;
    QString Senha; // the archive's password; empty when it is not encrypted
  };
  std::optional<TLeitura> FLeitura;
  // Whether the last ComprimirBackup put its archive in the second destination.
  bool FSegundoCopiado = false;
  // The monthly folders where the free-space check found no room for this
  // run's monthly copy: skipped, tried again by the next run.
  QStringList FMensaisSemEspaco;
  // The monthly archives this run made in the first destination.
  QStringList FMensaisNovos;
  // The archive being written while the server's backup runs, if any.
  std::unique_ptr<TCompressaoSimultanea> FSimultanea;
  // A verified run's test restore fed by that archive's read-back while it
  // is written; dropped (stopped, no scratch database left) unless the
  // archive it followed is the one the run verifies.
  std::unique_ptr<TRestauracaoSimultanea> FRestauracaoSimultanea;
  // Both of them dropped: the compression first, which feeds the restore.
  void DescartarSimultaneas();
  const TCancelamento *FCancelamento = nullptr;
  // The database user name, taken from each run's data for the progress
  // lines (and read once, for lines that come outside a run).
  std::optional<QString> FUsuarioBanco;
  bool FExecutando = false;
  // The messages gathered by the call of FazerBackup in progress.
  std::optional<QStringList> FAvisos;
  TResultado FUltimoResultado = TResultado::trNenhum;
  TResultadoCopia FUltimoStatus = TResultadoCopia::rcNenhum;
  QString FUltimoArquivo;
  QString FUltimoMotivo;
  // The label text of the server's last line, put back after a notice.
  QString FStatusServidor;
};

// The messages a run shows.
extern const char *const cMsgBackupEmExecucao;
extern const char *const cMsgDadosVerificados;
extern const char *const cMsgFalhaVerificacao;
extern const char *const cMsgFlagLiberado;
extern const char *const cMsgServidorNaoCriou;
extern const char *const cMsgMesmoDestino;
