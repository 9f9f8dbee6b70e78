#include "uExecucaoBackup.h"

#include "uArquivosSistema.h"
#include "uBackupAnterior.h"
#include "uCompressaoSimultanea.h"
#include "uConfigInstalacao.h"
#include "uErro.h"
#include "uEsperaTrabalho.h"
#include "uRegional.h"
#include "uResultadoCopia.h"
#include "uSalvarLog.h"
#include "uServicoFirebird.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

const char *const cMsgBackupEmExecucao =
    "Já existe uma cópia de segurança sendo executada. Aguarde alguns minutos...";
const char *const cMsgDadosVerificados = "Dados verificados com sucesso!";
const char *const cMsgFalhaVerificacao =
    "Falha ao verificar dados! Entre em contato com o suporte técnico.";
const char *const cMsgServidorNaoCriou = "O servidor não pôde criar um arquivo novo na pasta do "
                                         "banco; a cópia é gravada sobre a anterior.";
const char *const cMsgFlagLiberado =
    "Flag de execução deixado por uma cópia de segurança interrompida foi liberado.";

namespace {

// Leaves the run's lock when an error passes out of the last steps before
// the flag was released. The flag itself then stays set, as after any run
// that did not end, and is released by the overdue rule or the support
// command; a lock kept alive would stop even those while this process lives.
class TGuardaExecucao {
public:
  TGuardaExecucao() = default;
  TGuardaExecucao(const TGuardaExecucao &) = delete;
  TGuardaExecucao &operator=(const TGuardaExecucao &) = delete;
  ~TGuardaExecucao() {
    if (!FLiberada)
      TdmDados::AbandonarExecucao();
  }
  // Hands the release over to the caller's own step.
  void Liberada() { FLiberada = true; }

private:
  bool FLiberada = false;
};

// Sets a mark for the length of a scope.
class TMarca {
public:
  explicit TMarca(bool &pMarca) : FMarca(pMarca) { FMarca = true; }
  TMarca(const TMarca &) = delete;
  TMarca &operator=(const TMarca &) = delete;
  ~TMarca() { FMarca = false; }

private:
  bool &FMarca;
};

QString Agora() { return regional::AgoraTexto(); }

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

TExecucaoBackup::TExecucaoBackup(IJanelaBackup &pJanela, IPortalBackup &pPortal)
    : FJanela(pJanela), FPortal(pPortal) {}

TExecucaoBackup::~TExecucaoBackup() = default;

void TExecucaoBackup::PassoFinal() {
  if (!TdmDados::BackupEmExecucao())
    FJanela.VerificarStatusBackup(false);
  FJanela.Habilitar(true);
}

void TExecucaoBackup::Avisar(const QString &pTexto) {
  if (!FJanela.JanelaVisivel())
    return;
  if (FAvisos)
    FAvisos->append(pTexto);
  else
    FJanela.Mensagem(pTexto);
}

void TExecucaoBackup::RecusarExecucao() {
  FUltimoResultado = TResultado::trRecusada;
  if (!FJanela.JanelaVisivel())
    return;
  Avisar(cMsgBackupEmExecucao);
  PassoFinal();
}

void TExecucaoBackup::FazerBackup() {
  // A call let through by this object's own run (a check of the schedule
  // while the run waits) leaves that run's window as it is: no box, no
  // bars, no label, no enabling, and the results stay those of that run.
  if (FExecutando)
    return;
  // No box waits inside the run: a box left open overnight would hold back
  // the row, the flag and the schedule. The messages come once all of that
  // is done, in the order the run met them.
  FAvisos.emplace();
  std::exception_ptr vErro;
  try {
    TMarca vExecutando(FExecutando);
    Executar();
  } catch (...) {
    vErro = std::current_exception();
  }
  const QStringList vAvisos = std::move(*FAvisos);
  FAvisos.reset();
  FJanela.ExecucaoEncerrada();
  for (const QString &vTexto : vAvisos)
    FJanela.Mensagem(vTexto);
  if (vErro)
    std::rethrow_exception(vErro);
}

void TExecucaoBackup::Executar() {
  FJanela.Habilitar(false);

  QString vRetornoPost;
  QString vGetIPExterno;
  QDateTime vDataInicio = regional::Agora();
  QDateTime vDataFim = vDataInicio;
  TResultadoCopia vStatus = TResultadoCopia::rcNenhum;
  QString vErro;
  QString vCaminhoCompactado;

  auto vBackup = std::make_unique<TServicoFirebird>();

  FJanela.MostrarStatus();
  FJanela.ZerarProgresso();

  // A set flag that no live run holds (its row lock went with the process or
  // connection that died, or with a run that failed in its last steps) is
  // released here, so that no run is refused for ever; a live run's flag
  // stays and refuses this one.
  bool vFlagLiberado = false;
  if (TdmDados::BackupEmExecucao()) {
    if (!TdmDados::LiberarExecucaoAbandonada()) {
      RecusarExecucao();
      return;
    }
    vFlagLiberado = true;
  }
  if (!TdmDados::IniciarExecucao()) {
    RecusarExecucao();
    return;
  }
  TGuardaExecucao vGuarda;
  struct TDescartarSimultanea {
    std::unique_ptr<TCompressaoSimultanea> &p;
    ~TDescartarSimultanea() { p.reset(); }
  } vDescartar{FSimultanea};
  FJanela.VerificarStatusBackup(true);

  const QString vHostName = TdmDados::PegarHostName();
  const TDadosIni vDadosIni = TdmDados::PegarDadosIni();
  const QString vIPServidor = vDadosIni.IPServidor;
  const QString vCaminhoBD = vDadosIni.CaminhoBD;
  FUsuarioBanco = TConfigInstalacao::UsuarioBanco();

  try {
    FJanela.LimparLog();
    if (vFlagLiberado)
      FJanela.AdicionarLog(cMsgFlagLiberado);
    VerificarCancelamento();

    vBackup->Usuario = *FUsuarioBanco;
    vBackup->Senha = TConfigInstalacao::SenhaBanco();
    vBackup->Host = vIPServidor;
    vBackup->Protocolo = TServicoFirebird::ProtocoloBackup(vIPServidor, vHostName);

    vDataInicio = TdmDados::PegarDataHoraBanco();
    // Where this computer sees the folder the server writes in, last run's
    // orvo.fbk is renamed aside and the new one compressed while it grows;
    // that needs room for both files (else the server writes over the old
    // one as before, and the archive is made afterwards).
    const QString vFbk = vCaminhoBD + "orvo.fbk";
    std::optional<TBackupAnterior> vAnterior;
    const bool vCabemDois = VerificarEspacoLivre(vDadosIni, vHostName);
    if (ServidorGravaAqui(vDadosIni, vHostName))
      vAnterior.emplace(vFbk);
    if (vAnterior && vAnterior->Afastar(vCabemDois))
      PrepararCompressaoSimultanea(vFbk);
    const auto vServidor = [&] {
      AguardarServidor(
          *vBackup, [&] { vBackup->Backup(vCaminhoBD + "orvo.fdb", vFbk); },
          "gravando a cópia de segurança");
    };
    try {
      vServidor();
    } catch (const std::exception &e) {
      // The partial archive goes first: the file it reads is about to be
      // replaced by the old one.
      FSimultanea.reset();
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
    // Deleting a file of the backup's size takes a few hundred ms (its
    // cached pages are dropped too): not on the window's thread.
    if (vAnterior)
      EsperarTrabalho([&] { vAnterior->ServidorConcluiu(); });
    if (FSimultanea)
      FSimultanea->ServicoTerminou();
    VerificarCancelamento();
    FJanela.DefinirStatus("Comprimindo Cópia de segurança. Aguarde...");
    vDataFim = TdmDados::PegarDataHoraBanco();
    vBackup.reset();

    // With verification the new archive is tested before it replaces last
    // week's and before the second copy (ComprimirBackup calls back).
    TVerificacao vVerificar;
    if (FJanela.VerificarDados())
      vVerificar = [&](const QString &pArquivo) {
        vStatus = TResultadoCopia::rcOk;
        FJanela.DefinirStatus("Cópia de segurança realizada com sucesso!");
        FJanela.ZerarProgresso();
        FJanela.DefinirStatus(QString("Restauração da cópia de segurança em andamento.") + " " +
                              "Por favor aguarde...");
        VerificarCancelamento();
        const bool vRestaurou = Restaurar(pArquivo, vDadosIni);
        VerificarCancelamento();
        if (vRestaurou) {
          Avisar(cMsgDadosVerificados);
          vStatus = TResultadoCopia::rcOk;
          return true;
        }
        Avisar(cMsgFalhaVerificacao);
        vStatus = TResultadoCopia::rcFalha;
        return false;
      };
    const bool vComprimiu =
        ComprimirBackup(vCaminhoCompactado, vCaminhoBD + "orvo.fbk", vVerificar);
    if (vComprimiu && !vVerificar) {
      vStatus = TResultadoCopia::rcOk;
      FJanela.DefinirStatus("Cópia de segurança realizada com sucesso!");
    }
  } catch (const std::exception &e) {
    // A failed backup leaves a partial file: its archive is dropped and the
    // previous archive stays.
    FSimultanea.reset();
    vErro = MensagemDoErro(e);
    vStatus = TResultadoCopia::rcFalha;
    FJanela.DefinirStatus("ATENÇÃO! Cópia de segurança não foi concluída");
    FJanela.ZerarProgresso();
    // A stopped run belongs to a program that is ending: no box waits for
    // anyone, the reason goes to the log.
    if (dynamic_cast<const ECancelado *>(&e))
      FJanela.AdicionarLog(vErro);
    else
      Avisar(vErro);
  }

  // A connection that died during the run (server restarted) is found dead
  // here at the latest; the data module writes the row over a fresh one.
  TdmDados::GravarBackupNoBanco(vDataInicio, vDataFim, vCaminhoCompactado,
                                TextoDoResultado(vStatus), vErro);
  FUltimoResultado = TResultado::trGravada;
  FUltimoStatus = vStatus;
  FUltimoArquivo = vCaminhoCompactado;
  FUltimoMotivo = vErro;

  // The address lookup and the report may take a minute: a program told to
  // end does not wait for them. The requests wait on a worker; the report's
  // database reads stay here.
  if (!Cancelado()) {
    vGetIPExterno = EsperarTrabalho([this] { return FPortal.GetIPExternoOrvo(); });
    const QString vIPExcluido = TConfigInstalacao::Valor("PORTAL", "IP_EXCLUIDO");
    if (!vGetIPExterno.isEmpty() && vGetIPExterno != "ERRO" && vGetIPExterno != vIPExcluido)
      vRetornoPost = EsperarTrabalho(FPortal.PrepararPostIntranetBackup());
  }

  if (!vRetornoPost.isEmpty()) {
    FJanela.AdicionarLog(vRetornoPost);
    SalvarLog("[" + Agora() + "]" + " " + vRetornoPost, TTipoLog::tlogPostIntranet);
  } else {
    QString vLinha = "[" + Agora() + "]" + " ";
    vLinha += Agora() + vGetIPExterno;
    SalvarLog(vLinha, TTipoLog::tlogBackup);
  }

  FJanela.ZerarProgresso();
  FJanela.AtualizarUltimaCopia();

  vGuarda.Liberada();
  TdmDados::EncerrarExecucao();

  PassoFinal();
  FJanela.ResultadoRegistrado(vStatus, vErro);
}

bool TExecucaoBackup::ServidorGravaAqui(const TDadosIni &pDadosIni, const QString &pHostName) {
  if (TServicoFirebird::ProtocoloBackup(pDadosIni.IPServidor, pHostName) !=
          TProtocoloServico::psLocal ||
      !QFileInfo(pDadosIni.CaminhoBD).isDir())
    return false;
  // Read through the network folder, the file must be the very one.
  const QString vRede = TdmDados::GetCaminhoBancoDadosRede();
  return vRede.isEmpty() || plataforma::MesmoArquivo(vRede, pDadosIni.CaminhoBD);
}

void TExecucaoBackup::AguardarServidor(TServicoFirebird &pServico,
                                       const std::function<void()> &pAcao,
                                       const QString &pAtividade) {
  TEsperaTrabalho vEspera(FCancelamento);
  QElapsedTimer vUltimaLinha;
  vUltimaLinha.start();
  bool vAvisando = false;
  FStatusServidor.clear();

  // Once the run gave up waiting, handing a line over raises: the service
  // call ends instead of running on.
  pServico.OnProgress = [this, &vEspera, &vUltimaLinha, &vAvisando](const QString &pLinha) {
    vEspera.NoPrincipal([this, &vUltimaLinha, &vAvisando, pLinha] {
      vUltimaLinha.restart();
      vAvisando = false;
      FDIBBackupProgress(pLinha);
    });
  };
  struct TDesligar {
    TServicoFirebird &s;
    ~TDesligar() { s.OnProgress = nullptr; }
  } vDesligar{pServico};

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
  vEspera.Iniciar(pAcao);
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
  FJanela.AdicionarLog(vMsg);
  FJanela.DefinirStatus(vMsg);
  FStatusServidor = vMsg;
  FJanela.DefinirParcial(std::min(FJanela.PosicaoParcial() + 1, 100));
  if (FJanela.PosicaoParcial() >= 100) {
    FJanela.ProcessarMensagens();
    FJanela.DefinirParcial(0);
    FJanela.DefinirTotal(std::min(FJanela.PosicaoTotal() + 1, 100));
  }
}
