// How the run follows the server while it works: its lines reach the window
// in order, and its silences are told.
#include "uConfigInstalacao.h"
#include "uEsperaTrabalho.h"
#include "uPassosExecucao.h"
#include "uServicoFirebird.h"

#include <QElapsedTimer>
#include <QTimer>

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

void passos::AguardarServidor(TEstadoExecucao &e, TServicoFirebird &pServico,
                              const std::function<void()> &pAcao, const QString &pAtividade) {
  AguardarServidor(
      e,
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

void passos::AguardarServidor(TEstadoExecucao &e,
                              const std::function<void(const TLinhaServidor &)> &pAcao,
                              const QString &pAtividade) {
  TEsperaTrabalho vEspera(e.Cancelamento);
  QElapsedTimer vUltimaLinha;
  vUltimaLinha.start();
  bool vAvisando = false;
  e.StatusServidor.clear();

  // Once the run gave up waiting, handing a line over raises: the service
  // call ends instead of running on.
  const TLinhaServidor vLinha = [&e, &vEspera, &vUltimaLinha, &vAvisando](const QString &pLinha) {
    vEspera.NoPrincipal([&e, &vUltimaLinha, &vAvisando, pLinha] {
      vUltimaLinha.restart();
      vAvisando = false;
      FDIBBackupProgress(e, pLinha);
    });
  };

  QTimer vRelogio;
  vRelogio.setInterval(1000);
  QObject::connect(&vRelogio, &QTimer::timeout, [&] {
    const qint64 vMs = vUltimaLinha.elapsed();
    if (vMs < cSilencioMs)
      return;
    vAvisando = true;
    e.Eventos.AvisarEspera(TextoSilencio(pAtividade, vMs / 1000));
  });
  vRelogio.start();

  auto vDevolverStatus = [&] {
    vRelogio.stop();
    if (vAvisando && !e.StatusServidor.isEmpty())
      e.Eventos.DefinirStatus(e.StatusServidor);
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

void passos::FDIBBackupProgress(TEstadoExecucao &e, const QString &pMensagem) {
  QString vMsg = pMensagem;
  if (!e.UsuarioBanco)
    e.UsuarioBanco = TConfigInstalacao::UsuarioBanco();
  if (!e.UsuarioBanco->isEmpty())
    vMsg.remove(*e.UsuarioBanco, Qt::CaseSensitive);
  vMsg.replace("user MAX", "user", Qt::CaseSensitive);
  e.StatusServidor = vMsg;
  e.Eventos.LinhaDoServidor(vMsg);
}
