#include "uExecucaoBackup.h"

#include "uArquivosSistema.h"
#include "uCompressaoSimultanea.h"
#include "uConfigInstalacao.h"
#include "uErro.h"
#include "uEsperaTrabalho.h"
#include "uRegional.h"
#include "uRestauracaoSimultanea.h"
#include "uResultadoCopia.h"
#include "uSalvarLog.h"
#include "uServicoFirebird.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <thread>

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

} // namespace

TExecucaoBackup::TExecucaoBackup(IJanelaBackup &pJanela, IPortalBackup &pPortal)
    : FJanelaComHistorico(JanelaComHistorico(pJanela, FUltimasLinhas)),
      FJanela(*FJanelaComHistorico), FPortal(pPortal) {}

TExecucaoBackup::~TExecucaoBackup() = default;

void TExecucaoBackup::DescartarSimultaneas() {
  FSimultanea.reset();
  FRestauracaoSimultanea.reset();
}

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

void TExecucaoBackup::FazerBackup(bool pVerificar) {
  // A call let through by this object's own run (a check of the schedule
  // while the run waits) leaves that run's window as it is: no box, no
  // bars, no label, no enabling, and the results stay those of that run.
  if (FExecutando)
    return;
  // No box waits inside the run: a box left open overnight would hold back
  // the row, the flag and the schedule. The messages come once all of that
  // is done, in the order the run met them.
  FAvisos.emplace();
  FMonitoramento.reset();
  std::exception_ptr vErro;
  try {
    TMarca vExecutando(FExecutando);
    Executar(pVerificar);
  } catch (...) {
    vErro = std::current_exception();
    AvisarErro(vErro);
  }
  const QStringList vAvisos = std::move(*FAvisos);
  FAvisos.reset();
  FJanela.ExecucaoEncerrada();
  for (const QString &vTexto : vAvisos)
    FJanela.Mensagem(vTexto);
  if (vErro)
    std::rethrow_exception(vErro);
}

void TExecucaoBackup::Executar(bool pVerificar) {
  FJanela.Habilitar(false);
  const QDateTime vInicio = regional::Agora();
  FJanela.MostrarStatus();
  FJanela.ZerarProgresso();

  bool vFlagLiberado = false;
  if (!TomarExecucao(vFlagLiberado)) {
    RecusarExecucao();
    return;
  }
  TGuardaExecucao vGuarda;
  struct TDescartarSimultaneas {
    TExecucaoBackup &e;
    ~TDescartarSimultaneas() { e.DescartarSimultaneas(); }
  } vDescartar{*this};
  FJanela.VerificarStatusBackup(true);

  // Until the server's clock is read, the row's times are this computer's.
  TRegistro vRegistro;
  vRegistro.Inicio = vInicio;
  vRegistro.Fim = vInicio;
  try {
    IniciarLog(vFlagLiberado);
    AvisarInicio();
    const TDadosExecucao vDados = LerDadosExecucao(vInicio, pVerificar, FCancelamento);
    FUsuarioBanco = vDados.UsuarioBanco;
    Copiar(vDados, vRegistro);
  } catch (const std::exception &e) {
    RegistrarFalha(e, vRegistro);
  }
  Registrar(vRegistro);
  AvisarFim(vRegistro);
  InformarPortal();

  FJanela.ZerarProgresso();
  FJanela.AtualizarUltimaCopia();
  vGuarda.Liberada();
  TdmDados::EncerrarExecucao();
  PassoFinal();
  FJanela.ResultadoRegistrado(vRegistro.Resultado, vRegistro.Motivo);
}

bool TExecucaoBackup::TomarExecucao(bool &pLiberado) {
  // The pauses between attempts run on a worker so that the window keeps
  // answering; a stop cuts them short (the attempts themselves are quick).
  return TdmDados::TomarExecucao(pLiberado, [this](int pTentativa) {
    const auto vPausa =
        std::chrono::milliseconds((50 << pTentativa) + QRandomGenerator::global()->bounded(100));
    TEsperaTrabalho vEspera(FCancelamento);
    vEspera.Iniciar([&vEspera, vPausa] {
      const auto vFim = std::chrono::steady_clock::now() + vPausa;
      while (std::chrono::steady_clock::now() < vFim && !vEspera.Parada().Cancelado())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    vEspera.Esperar();
  });
}

void TExecucaoBackup::IniciarLog(bool pFlagLiberado) {
  FJanela.LimparLog();
  if (pFlagLiberado)
    FJanela.AdicionarLog(cMsgFlagLiberado);
  VerificarCancelamento();
}

void TExecucaoBackup::Copiar(const TDadosExecucao &pDados, TRegistro &pRegistro) {
  FMensaisSemEspaco.clear();
  FMensaisNovos.clear();
  if (!pDados.AvisoCopiasMensais.isEmpty())
    FJanela.AdicionarLog(pDados.AvisoCopiasMensais);
  pRegistro.Inicio = TdmDados::PegarDataHoraBanco();
  BackupDoServidor(pDados);
  VerificarCancelamento();
  FJanela.DefinirStatus("Comprimindo Cópia de segurança. Aguarde...");
  pRegistro.Fim = TdmDados::PegarDataHoraBanco();

  // With verification the new archive is tested before it replaces last
  // week's and before the second copy (ComprimirBackup calls back); the
  // test's outcome is the run's.
  TVerificacao vVerificar;
  if (pDados.Verificar)
    vVerificar = [&](const QString &pArquivo) {
      const bool vVerificado = VerificarCopia(pDados, pArquivo);
      pRegistro.Resultado = vVerificado ? TResultadoCopia::rcOk : TResultadoCopia::rcFalha;
      return vVerificado;
    };
  const bool vComprimiu = ComprimirBackup(pDados, pRegistro.Arquivo, vVerificar);
  if (vComprimiu && !vVerificar) {
    pRegistro.Resultado = TResultadoCopia::rcOk;
    FJanela.DefinirStatus("Cópia de segurança realizada com sucesso!");
  }
  if (pRegistro.Resultado == TResultadoCopia::rcOk) {
    GuardarCopiasMensais(pDados);
    CopiarParaRemoto(pDados);
  }
}

bool TExecucaoBackup::VerificarCopia(const TDadosExecucao &pDados, const QString &pArquivo) {
  FJanela.DefinirStatus("Cópia de segurança realizada com sucesso!");
  FJanela.ZerarProgresso();
  FJanela.DefinirStatus(QString("Restauração da cópia de segurança em andamento.") + " " +
                        "Por favor aguarde...");
  VerificarCancelamento();
  const bool vRestaurou = Restaurar(pArquivo, pDados);
  VerificarCancelamento();
  Avisar(vRestaurou ? cMsgDadosVerificados : cMsgFalhaVerificacao);
  return vRestaurou;
}

void TExecucaoBackup::RegistrarFalha(const std::exception &pErro, TRegistro &pRegistro) {
  // A failed backup leaves a partial file: its archive (and the test
  // restore it fed) is dropped and the previous archive stays.
  DescartarSimultaneas();
  pRegistro.Motivo = MensagemDoErro(pErro);
  pRegistro.Resultado = TResultadoCopia::rcFalha;
  FJanela.DefinirStatus("ATENÇÃO! Cópia de segurança não foi concluída");
  FJanela.ZerarProgresso();
  // A stopped run belongs to a program that is ending: no box waits for
  // anyone, the reason goes to the log.
  if (dynamic_cast<const ECancelado *>(&pErro))
    FJanela.AdicionarLog(pRegistro.Motivo);
  else
    Avisar(pRegistro.Motivo);
}

void TExecucaoBackup::Registrar(const TRegistro &pRegistro) {
  // A connection that died during the run (server restarted) is found dead
  // here at the latest; the data module writes the row over a fresh one.
  TdmDados::GravarBackupNoBanco(pRegistro.Inicio, pRegistro.Fim, pRegistro.Arquivo,
                                TextoDoResultado(pRegistro.Resultado), pRegistro.Motivo);
  FUltimoResultado = TResultado::trGravada;
  FUltimoStatus = pRegistro.Resultado;
  FUltimoArquivo = pRegistro.Arquivo;
  FUltimoMotivo = pRegistro.Motivo;
}

void TExecucaoBackup::InformarPortal() {
  // The address lookup and the report may take a minute: a program told to
  // end does not wait for them. The requests wait on a worker; the report's
  // database reads stay here.
  QString vRetornoPost;
  QString vGetIPExterno;
  if (!Cancelado()) {
    vGetIPExterno = EsperarTrabalho([this] { return FPortal.GetIPExternoOrvo(); });
    const QString vIPExcluido = TConfigInstalacao::Valor("PORTAL", "IP_EXCLUIDO");
    if (!vGetIPExterno.isEmpty() && vGetIPExterno != "ERRO" && vGetIPExterno != vIPExcluido)
      vRetornoPost = EsperarTrabalho(FPortal.PrepararPostIntranetBackup());
  }

  if (!vRetornoPost.isEmpty()) {
    FJanela.AdicionarLog(vRetornoPost);
    SalvarLogComHora(vRetornoPost, TTipoLog::tlogPostIntranet);
  } else {
    SalvarLogComHora(Agora() + vGetIPExterno, TTipoLog::tlogBackup);
  }
}

bool TExecucaoBackup::ServidorGravaAqui(const TDadosExecucao &pDados) {
  if (TServicoFirebird::ProtocoloBackup(pDados.DadosIni.IPServidor, pDados.HostName) !=
          TProtocoloServico::psLocal ||
      !QFileInfo(pDados.DadosIni.CaminhoBD).isDir())
    return false;
  // Read through the network folder, the file must be the very one.
  return pDados.PastaBancoRede.isEmpty() ||
         plataforma::MesmoArquivo(pDados.PastaBancoRede, pDados.DadosIni.CaminhoBD);
}
