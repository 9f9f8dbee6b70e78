// The server's backup of the database, and how the run follows the server
// while it works.
#include "uBackupAnterior.h"
#include "uCompressaoSimultanea.h"
#include "uDados.h"
#include "uErro.h"
#include "uEsperaTrabalho.h"
#include "uExecucaoBackup.h"
#include "uPassosExecucao.h"
#include "uServicoFirebird.h"

#include <optional>

namespace {

void Backup(TEstadoExecucao &e) {
  const TDadosExecucao &vDados = e.Dados;
  TServicoFirebird vBackup;
  vBackup.Usuario = vDados.UsuarioBanco;
  vBackup.Senha = vDados.SenhaBanco;
  vBackup.Host = vDados.DadosIni.IPServidor;
  vBackup.Protocolo =
      TServicoFirebird::ProtocoloBackup(vDados.DadosIni.IPServidor, vDados.HostName);

  // Where this computer sees the folder the server writes in, last run's
  // orvo.fbk is renamed aside and the new one compressed while it grows;
  // that needs room for both files (else the server writes over the old
  // one as before, and the archive is made afterwards).
  const QString vFbk = vDados.Fbk();
  std::optional<TBackupAnterior> vAnterior;
  const bool vCabemDois = passos::VerificarEspacoLivre(e);
  if (passos::ServidorGravaAqui(vDados))
    vAnterior.emplace(vFbk);
  if (vAnterior && vAnterior->Afastar(vCabemDois))
    passos::PrepararCompressaoSimultanea(e);
  const auto vServidor = [&] {
    passos::AguardarServidor(
        e, vBackup, [&] { vBackup.Backup(vDados.DadosIni.CaminhoBD + "orvo.fdb", vFbk); },
        "gravando a cópia de segurança");
  };
  try {
    vServidor();
  } catch (const std::exception &vErro) {
    // The partial archive goes first: the file it reads is about to be
    // replaced by the old one.
    e.DescartarSimultaneas();
    // Only a server that says it could not create its file gets the old
    // one back to write over. Any other failure (refused login, no
    // database, a full disk) may clear by the second attempt, which would
    // then have written over the only whole copy.
    const bool vNaoCriou = dynamic_cast<const EArquivoBackupNaoAberto *>(&vErro) != nullptr;
    if (!vAnterior || !vNaoCriou || !vAnterior->PastaIntocada() || e.Cancelado()) {
      if (vAnterior)
        vAnterior->Devolver();
      throw;
    }
    // The server could not create its file in that folder: the old one
    // back, and written over as before.
    vAnterior->Devolver();
    e.Eventos.AdicionarLog(cMsgServidorNaoCriou);
    vServidor();
  }
  // The compression learns first that the file is complete: it finishes
  // (and checks the final file) while last run's file is deleted.
  if (e.Simultanea)
    e.Simultanea->ServicoTerminou();
  // Deleting a file of the backup's size takes a few hundred ms (its
  // cached pages are dropped too): not on the window's thread.
  if (vAnterior)
    EsperarTrabalho([&] { vAnterior->ServidorConcluiu(); });
}

} // namespace

void passos::BackupDoServidor(TEstadoExecucao &e) {
  e.Resumo.Inicio = TdmDados::PegarDataHoraBanco();
  Backup(e);
  e.VerificarCancelamento();
  e.Eventos.DefinirStatus("Comprimindo Cópia de segurança. Aguarde...");
  e.Resumo.Fim = TdmDados::PegarDataHoraBanco();
}
