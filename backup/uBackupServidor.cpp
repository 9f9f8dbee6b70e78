// The server's backup of the database, and how the run follows the server
// while it works.
#include "uBackupAnterior.h"
#include "uCompressaoSimultanea.h"
#include "uConfigInstalacao.h"
#include "uErro.h"
#include "uEsperaTrabalho.h"
#include "uExecucaoBackup.h"
#include "uServicoFirebird.h"

#include <QElapsedTimer>
#include <QTimer>
#include <optional>

namespace {

// Silence of the server after which the progress label says so: it copies a
// big table without a line, for minutes on a big database.
constexpr qint64 cSilencioMs = 3000;

QString TextoSilencio(const QString &pAtividade, qint64 pSegundos) {
  const QString vTempo =
      pSegundos < 60
          ? QString("%1 s").arg(pSegundos)
          : QString("%1 min %2 s").arg(pSegundos / 60).arg(pSegundos % 60, 2, 10, QChar(u'0'));
  return QString("O servidor continua %1 (%2 sem novas mensagens). Aguarde...")
      .arg(pAtividade, vTempo);
}

} // namespace

void TExecucaoBackup::BackupDoServidor(const TDadosExecucao &pDados) {
  TServicoFirebird vBackup;
  vBackup.Usuario = pDados.UsuarioBanco;
  vBackup.Senha = TConfigInstalacao::SenhaBanco();
  vBackup.Host = pDados.DadosIni.IPServidor;
  vBackup.Protocolo =
      TServicoFirebird::ProtocoloBackup(pDados.DadosIni.IPServidor, pDados.HostName);

  // Where this computer sees the folder the server writes in, last run's
  // orvo.fbk is renamed aside and the new one compressed while it grows;
  // that needs room for both files (else the server writes over the old
  // one as before, and the archive is made afterwards).
  const QString vFbk = pDados.Fbk();
  std::optional<TBackupAnterior> vAnterior;
  const bool vCabemDois = VerificarEspacoLivre(pDados);
  if (ServidorGravaAqui(pDados))
    vAnterior.emplace(vFbk);
  if (vAnterior && vAnterior->Afastar(vCabemDois))
    PrepararCompressaoSimultanea(pDados);
  const auto vServidor = [&] {
    AguardarServidor(
        vBackup, [&] { vBackup.Backup(pDados.DadosIni.CaminhoBD + "orvo.fdb", vFbk); },
        "gravando a cópia de segurança");
  };
  try {
    vServidor();
  } catch (const std::exception &e) {
    // The partial archive goes first: the file it reads is about to be
    // replaced by the old one.
    DescartarSimultaneas();
    // Only a server that says it could not create its file gets the old
    // one back to write over. Any other failure (refused login, no
    // database, a full disk) may clear by the second attempt, which would
    // then have written over the only whole copy.
    const bool vNaoCriou = dynamic_cast<const EArquivoBackupNaoAberto *>(&e) != nullptr;
    if (!vAnterior || !vNaoCriou || !vAnterior->PastaIntocada() || Cancelado()) {
      if (vAnterior)
        vAnterior->Devolver();
      throw;
    }
    // The server could not create its file in that folder: the old one
    // back, and written over as before.
    vAnterior->Devolver();
    FJanela.AdicionarLog(cMsgServidorNaoCriou);
    vServidor();
  }
  // The compression learns first that the file is complete: it finishes
  // (and checks the final file) while last run's file is deleted.
  if (FSimultanea)
    FSimultanea->ServicoTerminou();
  // Deleting a file of the backup's size takes a few hundred ms (its
  // cached pages are dropped too): not on the window's thread.
  if (vAnterior)
    EsperarTrabalho([&] { vAnterior->ServidorConcluiu(); });
}

void TExecucaoBackup::AguardarServidor(TServicoFirebird &pServico,
                                       const std::function<void()> &pAcao,
                                       const QString &pAtividade) {
  AguardarServidor(
      [&](const TLinhaServidor &pLinha) {
        pServico.OnProgress = pLinha;
        struct TDesligar {
          TServicoFirebird &s;
          ~TDesligar() { s.OnProgress = nullptr; }
        } vDesligar{pServico};
        pAcao();
      },
      pAtividade);
}

void TExecucaoBackup::AguardarServidor(const std::function<void(const TLinhaServidor &)> &pAcao,
                                       const QString &pAtividade) {
  TEsperaTrabalho vEspera(FCancelamento);
  QElapsedTimer vUltimaLinha;
  vUltimaLinha.start();
  bool vAvisando = false;
  FStatusServidor.clear();

  // Once the run gave up waiting, handing a line over raises: the service
  // call ends instead of running on.
  const TLinhaServidor vLinha = [this, &vEspera, &vUltimaLinha, &vAvisando](const QString &pLinha) {
    vEspera.NoPrincipal([this, &vUltimaLinha, &vAvisando, pLinha] {
      vUltimaLinha.restart();
      vAvisando = false;
      FDIBBackupProgress(pLinha);
    });
  };

  QTimer vRelogio;
  vRelogio.setInterval(1000);
  QObject::connect(&vRelogio, &QTimer::timeout, [&] {
    const qint64 vMs = vUltimaLinha.elapsed();
    if (vMs < cSilencioMs)
      return;
    vAvisando = true;
    FJanela.AvisarEspera(TextoSilencio(pAtividade, vMs / 1000));
  });
  vRelogio.start();

  auto vDevolverStatus = [&] {
    vRelogio.stop();
    if (vAvisando && !FStatusServidor.isEmpty())
      FJanela.DefinirStatus(FStatusServidor);
  };
  vEspera.Iniciar([&] { pAcao(vLinha); });
  try {
    vEspera.Esperar();
  } catch (...) {
    vDevolverStatus();
    throw;
  }
  vDevolverStatus();
}

void TExecucaoBackup::FDIBBackupProgress(const QString &pMensagem) {
  QString vMsg = pMensagem;
  if (!FUsuarioBanco)
    FUsuarioBanco = TConfigInstalacao::UsuarioBanco();
  if (!FUsuarioBanco->isEmpty())
    vMsg.remove(*FUsuarioBanco, Qt::CaseSensitive);
  vMsg.replace("user MAX", "user", Qt::CaseSensitive);
  FStatusServidor = vMsg;
  FJanela.LinhaDoServidor(vMsg);
}
