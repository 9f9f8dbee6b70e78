#pragma once
// The steps of a backup run, each a function over the run's state (one file
// each, named after it). TExecucaoBackup::Executar calls them in this order:
//
//   IniciarLog             the log's first lines           uExecucaoBackup.cpp
//   AvisarInicio           the monitoring's "/start"       uAvisosExecucao.cpp
//   LerEntradas            every input, read once          uDadosExecucao.cpp
//   BackupDoServidor       the server writes orvo.fbk      uBackupServidor.cpp
//   ComprimirBackup        the weekday archive in place,   uComprimirBackup.cpp
//     Restaurar              tested first when verifying   uRestaurar.cpp
//     CopiarParaSegundoDestino  and copied                 uSegundoDestino.cpp
//   GuardarCopiasMensais   the month's archive             uCopiaMensal.cpp
//   CopiarParaRemoto       the off-site copies             uCopiaRemota.cpp
//   RegistrarFalha         (an error that ended the above) uRegistrarExecucao.cpp
//   Registrar              the row in `backup`             uRegistrarExecucao.cpp
//   LerSaude               the transaction numbers         uSaudeExecucao.cpp
//   AvisarFim              metrics, ping, e-mail           uAvisosExecucao.cpp
//   InformarPortal         the portal report, the log file uInformarPortal.cpp
//
// A step raises the error that ends the run; the steps after CopiarParaRemoto
// run whatever came before.
#include "uEstadoExecucao.h"

#include <QString>
#include <exception>
#include <functional>

class IPortalBackup;
class TServicoFirebird;

namespace passos {

// The log emptied, then the line of a dead run's flag that was released.
void IniciarLog(TEstadoExecucao &e, bool pFlagLiberado);

// The monitoring's notices (none of which fails or holds up the run): the
// ping "/start", sent while the run works; at the end the metrics file, the
// ping of the outcome and the e-mail of a failure (no ping, no e-mail for a
// stopped run); and the same for an error that ended the run before its row
// was written.
void AvisarInicio(TEstadoExecucao &e);
void AvisarFim(TEstadoExecucao &e);
void AvisarErro(TEstadoExecucao &e, std::exception_ptr pErro) noexcept;

// Reads the settings, the destinations and the user into e.Dados; raises
// what those reads raise.
void LerEntradas(TEstadoExecucao &e, const QDateTime &pInicio, bool pVerificar);

// The server's backup, with the row's times from the server's clock around
// it: where the server writes on this computer, last run's file is renamed
// aside and the new one compressed while it grows; a server that could not
// create its file writes over the old one instead.
void BackupDoServidor(TEstadoExecucao &e);
// Before the server's backup, when it writes on this computer: raises, naming
// the folder, its free space and the space needed, when the database folder
// or a destination cannot hold what the run will write there (estimated
// from the last backup file and archive; nothing without them). Otherwise
// tells whether the database folder also has room for the server to create
// orvo.fbk anew beside the old one instead of writing over it.
bool VerificarEspacoLivre(TEstadoExecucao &e);
// Whether the server runs on this computer and writes in a folder this
// computer reaches by the same path (and reads through the network folder,
// when one is configured, as the same folder).
bool ServidorGravaAqui(const TDadosExecucao &pDados);
// When the backup file and the first destination are reachable from this
// computer, starts compressing the file while the server writes it (and,
// verifying, the test restore from what that compression reads back).
void PrepararCompressaoSimultanea(TEstadoExecucao &e);

// Runs pAcao, a call of pServico, on a worker and waits for it here: the
// server's lines reach FDIBBackupProgress on this thread, in order, and
// while the server prints nothing the progress label says for how long
// (pAtividade: what the server is doing). Raises the call's error.
void AguardarServidor(TEstadoExecucao &e, TServicoFirebird &pServico,
                      const std::function<void()> &pAcao, const QString &pAtividade);
// The same for work that hands the server's lines over itself: pAcao runs
// on a worker and gives each line to the function it is called with.
using TLinhaServidor = std::function<void(const QString &)>;
void AguardarServidor(TEstadoExecucao &e, const std::function<void(const TLinhaServidor &)> &pAcao,
                      const QString &pAtividade);
// One line of the server's verbose output (backup and restore), without the
// database user's name.
void FDIBBackupProgress(TEstadoExecucao &e, const QString &pMensagem);

// Tests a new archive, under its temporary name, before it replaces last
// week's: true when it passed. May raise.
using TVerificacao = std::function<bool(const QString &pArquivo)>;
// Writes the weekday archive of the server's backup file into the first
// destination and copies it to the second (all as e.Dados names them);
// pCaminhoCompactado receives the archive's path.
// True when the archive exists afterwards; raises when it cannot be written.
// With pVerificar, the new archive replaces last week's and is copied only
// once pVerificar passed it; otherwise last week's archive stays and the new
// one is kept beside it as "orvo_<dia>_nao_verificado.zip", which then is
// pCaminhoCompactado (also when pVerificar raises).
bool ComprimirBackup(TEstadoExecucao &e, QString &pCaminhoCompactado,
                     const TVerificacao &pVerificar = {});
// The run's archive step: ComprimirBackup, with the test restore when the
// run verifies; fills e.Resumo's archive and outcome.
void Comprimir(TEstadoExecucao &e);
// Source bytes read so far against the source's size, for the window.
void ProgressoCompressao(TEstadoExecucao &e, qint64 pPosicao, qint64 pTamanho);
// The archive in place in the first destination copied to the second, when
// there is one and it is not the first under another name; a failed copy
// is told in the log and the error log file, never raised (a stop is).
void CopiarParaSegundoDestino(TEstadoExecucao &e);
// The check of a copy of the archive in place against what the run verified
// it to hold (its entry's CRC-32 and sizes), for arquivos::CopiarSubstituindo;
// empty when the run knows none.
std::function<void(const QString &)> ConferirCopia(const TEstadoExecucao &e);

// Restores the archive's entry, inflated on the way, into a scratch
// database and deletes that; true when the restore completed. Raises when
// the archive cannot be opened, its entry is damaged or (for the run's new
// archive, whose read-back this is) reads back to other bytes: also when
// that shows only at the entry's end, after the server took it.
bool Restaurar(TEstadoExecucao &e, const QString &pArquivo);
// The test restore of the run's new archive, pArquivo, with its messages.
bool VerificarCopia(TEstadoExecucao &e, const QString &pArquivo);

// After a run that came to "OK": the month's archive beside the weekday
// archive in each destination that received it, unless it exists already.
// Its failure is told in the log and changes nothing else; a stop passes.
void GuardarCopiasMensais(TEstadoExecucao &e);

// After a run that came to "OK": the weekday archive (and the month's new
// ones) to each off-site target that is set. A failure is told (log, error
// log file, balloon, the record --status reads) and changes nothing else; a
// stop passes.
void CopiarParaRemoto(TEstadoExecucao &e);

// What the window shows and the row records of the error that ended the run.
void RegistrarFalha(TEstadoExecucao &e, const std::exception &pErro);
// The row, over a fresh connection when the run's one died.
void Registrar(TEstadoExecucao &e);

// The live database's transaction numbers into the state file (the online
// validation comes after the run, from whoever ran it: saude::ValidarSeDevida).
// Never fails the run; skipped for a stopped one.
void LerSaude(TEstadoExecucao &e);

// The portal report (unless the program is ending) and the log file's line.
void InformarPortal(TEstadoExecucao &e, IPortalBackup &pPortal);

// An increment's run, listed in TExecucaoBackup::FazerIncremento:
//
//   LerEntradasIncremento   the inputs and the chain        uIncremento.cpp
//   NormalizarBackupBanco   the database out of a backup    uIncremento.cpp
//   EscolherNivel           level 0 or level 1              uIncremento.cpp
//   BackupIncremento        the server's page-level copy    uIncremento.cpp
//   ComprimirIncremento     its archive, read back          uIncremento.cpp
//   ProvarIncremento        the rebuild and validation      uProvaIncremento.cpp
//   CopiarIncremento        the second destination          uIncremento.cpp
//   RegistrarIncremento     the state file, retention       uIncremento.cpp
//   AvisarIncremento        the metrics file                uIncremento.cpp
//
// None of them writes a row of `backup`.
void LerEntradasIncremento(TEstadoExecucao &e, const QDateTime &pInicio);
// A database left in the backup state (a copy whose server stopped) is made
// writable again: ALTER DATABASE END BACKUP. Also run on every way out.
void NormalizarBackupBanco(TEstadoExecucao &e) noexcept;
void EscolherNivel(TEstadoExecucao &e);
void BackupIncremento(TEstadoExecucao &e);
void ComprimirIncremento(TEstadoExecucao &e);
// True when the server rebuilt the chain up to the new increment into a
// scratch database (removed afterwards) and its validation found no error;
// otherwise the archive is renamed "..._nao_verificado.zip" and the next
// increment will be a level 0.
bool ProvarIncremento(TEstadoExecucao &e);
void CopiarIncremento(TEstadoExecucao &e);
void RegistrarIncremento(TEstadoExecucao &e) noexcept;
// The metrics file's increment series (the full run's stay as they were),
// and the e-mail of a failed increment.
void AvisarIncremento(TEstadoExecucao &e) noexcept;
// The server's newest copy of pNivel in RDB$BACKUP_HISTORY: its GUID and file
// ("" when none).
QString GuidDoHistorico(int pNivel, QString *pArquivo = nullptr);

// A message for a visible window: gathered during a run and shown when it
// has ended; shown at once outside a run.
void Avisar(TEstadoExecucao &e, const QString &pTexto);

} // namespace passos
