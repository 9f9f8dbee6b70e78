#include "uExecucaoBackup.h"

#include "uPassosExecucao.h"

#include "uArquivosSistema.h"
#include "uCompressaoSimultanea.h"
#include "uConfigInstalacao.h"
#include "uDados.h"
#include "uErro.h"
#include "uEsperaTrabalho.h"
#include "uRegional.h"
#include "uRestauracaoSimultanea.h"
#include "uResultadoCopia.h"
#include "uSalvarLog.h"
#include "uServicoFirebird.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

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

} // namespace

// Hands every event to each listener in turn.
class TExecucaoBackup::TDifusao final : public IEventosExecucao {
public:
  std::vector<IEventosExecucao *> Ouvintes;

  void LimparLog() override {
    Para([&](IEventosExecucao &o) { o.LimparLog(); });
  }
  void AdicionarLog(const QString &pLinha) override {
    Para([&](IEventosExecucao &o) { o.AdicionarLog(pLinha); });
  }
  void DefinirStatus(const QString &pTexto) override {
    Para([&](IEventosExecucao &o) { o.DefinirStatus(pTexto); });
  }
  void AvisarEspera(const QString &pTexto) override {
    Para([&](IEventosExecucao &o) { o.AvisarEspera(pTexto); });
  }
  void LinhaDoServidor(const QString &pLinha) override {
    Para([&](IEventosExecucao &o) { o.LinhaDoServidor(pLinha); });
  }
  void ProgressoCompressao(qint64 pLidos, qint64 pTamanho) override {
    Para([&](IEventosExecucao &o) { o.ProgressoCompressao(pLidos, pTamanho); });
  }
  void CopiaRemotaFalhou(const QString &pMotivo) override {
    Para([&](IEventosExecucao &o) { o.CopiaRemotaFalhou(pMotivo); });
  }
  void ExecucaoEncerrada(TResultadoCopia pResultado, const QString &pMotivo) override {
    Para([&](IEventosExecucao &o) { o.ExecucaoEncerrada(pResultado, pMotivo); });
  }

private:
  // Over a copy: a listener may leave while it handles an event.
  template <typename F> void Para(const F &pAcao) {
    const std::vector<IEventosExecucao *> vOuvintes = Ouvintes;
    for (IEventosExecucao *o : vOuvintes)
      pAcao(*o);
  }
};

TExecucaoBackup::TExecucaoBackup(IJanelaBackup &pJanela, IPortalBackup &pPortal)
    : FEventos(std::make_unique<TDifusao>()), FJanela(pJanela), FPortal(pPortal) {
  FEventos->Ouvintes = {&FHistorico, &pJanela};
}

TExecucaoBackup::~TExecucaoBackup() = default;

void TExecucaoBackup::Assinar(IEventosExecucao &pOuvinte) {
  FEventos->Ouvintes.push_back(&pOuvinte);
}

void TExecucaoBackup::Desassinar(IEventosExecucao &pOuvinte) {
  std::erase(FEventos->Ouvintes, &pOuvinte);
}

void TExecucaoBackup::PassoFinal() {
  if (!TdmDados::BackupEmExecucao())
    FJanela.VerificarStatusBackup(false);
  FJanela.Habilitar(true);
}

void TExecucaoBackup::RecusarExecucao(TEstadoExecucao &e) {
  FUltimoResultado = TResultado::trRecusada;
  if (!FJanela.JanelaVisivel())
    return;
  passos::Avisar(e, cMsgBackupEmExecucao);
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
  QStringList vAvisos;
  std::exception_ptr vErro;
  // Whether this call's run came to its end with its row written.
  bool vGravada = false;
  {
    TEstadoExecucao e(*FEventos, FJanela, FCancelamento);
    e.Avisos = &vAvisos;
    e.UltimasLinhas = &FHistorico.Linhas();
    try {
      TMarca vExecutando(FExecutando);
      vGravada = Executar(e, pVerificar);
    } catch (...) {
      vErro = std::current_exception();
      passos::AvisarErro(e, vErro);
    }
  }
  FEventos->ExecucaoEncerrada(vGravada ? FUltimo.Resultado : TResultadoCopia::rcNenhum,
                              vGravada ? FUltimo.Motivo : QString());
  for (const QString &vTexto : vAvisos)
    FJanela.Mensagem(vTexto);
  if (vErro)
    std::rethrow_exception(vErro);
}

bool TExecucaoBackup::Executar(TEstadoExecucao &e, bool pVerificar) {
  FJanela.Habilitar(false);
  const QDateTime vInicio = regional::Agora();
  FJanela.MostrarStatus();
  FJanela.ZerarProgresso();

  bool vFlagLiberado = false;
  if (!TomarExecucao(vFlagLiberado)) {
    RecusarExecucao(e);
    return false;
  }
  TGuardaExecucao vGuarda;
  struct TDescartarSimultaneas {
    TEstadoExecucao &e;
    ~TDescartarSimultaneas() { e.DescartarSimultaneas(); }
  } vDescartar{e};
  FJanela.VerificarStatusBackup(true);

  e.Resumo.Inicio = vInicio;
  e.Resumo.Fim = vInicio;
  try {
    passos::IniciarLog(e, vFlagLiberado);
    passos::AvisarInicio(e);
    passos::LerEntradas(e, vInicio, pVerificar);
    FUsuarioBanco = e.UsuarioBanco;
    passos::BackupDoServidor(e);
    passos::Comprimir(e);
    if (e.Resumo.Resultado == TResultadoCopia::rcOk) {
      passos::GuardarCopiasMensais(e);
      passos::CopiarParaRemoto(e);
    }
  } catch (const std::exception &vErro) {
    passos::RegistrarFalha(e, vErro);
  }
  passos::Registrar(e);
  passos::LerSaude(e);
  FUltimoResultado = TResultado::trGravada;
  FUltimo = e.Resumo;
  passos::AvisarFim(e);
  passos::InformarPortal(e, FPortal);

  FJanela.ZerarProgresso();
  FJanela.AtualizarUltimaCopia();
  vGuarda.Liberada();
  TdmDados::EncerrarExecucao();
  PassoFinal();
  return true;
}

// The list of an increment's steps.
TExecucaoBackup::TResultadoIncremento TExecucaoBackup::FazerIncremento() {
  if (FExecutando)
    return TResultadoIncremento::riOcupado;
  TEstadoExecucao e(*FEventos, FJanela, FCancelamento);
  e.UltimasLinhas = &FHistorico.Linhas();
  FExecutando = true;
  struct TFim {
    bool &f;
    ~TFim() { f = false; }
  } vFim{FExecutando};

  bool vFlagLiberado = false;
  if (!TomarExecucao(vFlagLiberado)) {
    FUltimoIncremento = QString();
    return TResultadoIncremento::riOcupado;
  }
  // Leaves the run's lock on an error out of the last steps, as a full run.
  struct TGuarda {
    bool Liberada = false;
    ~TGuarda() {
      if (!Liberada)
        TdmDados::AbandonarExecucao();
    }
  } vGuarda;
  const QDateTime vInicio = regional::Agora();
  QElapsedTimer vTempo;
  vTempo.start();
  TIncrementoExecucao &i = e.Incremento;
  bool vProvado = false;
  // The window's log keeps the last full run's lines; the increment's follow.
  if (vFlagLiberado)
    e.Eventos.AdicionarLog(cMsgFlagLiberado);
  try {
    passos::LerEntradasIncremento(e, vInicio);
    passos::NormalizarBackupBanco(e);
    passos::EscolherNivel(e);
    passos::BackupIncremento(e);
    passos::ComprimirIncremento(e);
    vProvado = passos::ProvarIncremento(e);
    if (vProvado)
      passos::CopiarIncremento(e);
  } catch (const std::exception &vErro) {
    i.Motivo = MensagemDoErro(vErro);
    e.Eventos.AdicionarLog("Falha no incremento: " + i.Motivo);
    vProvado = false;
  }
  i.Novo.Provado = vProvado && i.Motivo.isEmpty();
  i.Novo.Duracao = vTempo.elapsed();
  passos::RegistrarIncremento(e);
  passos::AvisarIncremento(e);
  FUltimoIncremento = i.Novo.Provado ? i.Arquivo : QString();
  FUltimoMotivoIncremento = i.Motivo;
  if (i.Novo.Provado)
    e.Eventos.AdicionarLog(QString("Incremento de nível %1 verificado em %2 s: %3")
                               .arg(i.Novo.Nivel)
                               .arg(double(i.Novo.Duracao) / 1000, 0, 'f', 1)
                               .arg(i.Arquivo));
  vGuarda.Liberada = true;
  TdmDados::EncerrarExecucao();
  return i.Novo.Provado ? TResultadoIncremento::riProvado : TResultadoIncremento::riFalhou;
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

void TExecucaoBackup::FDIBBackupProgress(const QString &pMensagem) {
  TEstadoExecucao e(*FEventos, FJanela, FCancelamento);
  if (!FUsuarioBanco)
    FUsuarioBanco = TConfigInstalacao::UsuarioBanco();
  e.UsuarioBanco = FUsuarioBanco;
  passos::FDIBBackupProgress(e, pMensagem);
}

// The state's own parts, and the steps too small for a file of their own.

TEstadoExecucao::TEstadoExecucao(IEventosExecucao &pEventos, IControleJanela &pJanela,
                                 const TCancelamento *pCancelamento)
    : Eventos(pEventos), Janela(pJanela), Cancelamento(pCancelamento) {
  Dados.Cancelamento = pCancelamento;
}

TEstadoExecucao::~TEstadoExecucao() { DescartarSimultaneas(); }

void TEstadoExecucao::DescartarSimultaneas() {
  Simultanea.reset();
  RestauracaoSimultanea.reset();
}

namespace passos {

void Avisar(TEstadoExecucao &e, const QString &pTexto) {
  if (!e.Janela.JanelaVisivel())
    return;
  if (e.Avisos)
    e.Avisos->append(pTexto);
  else
    e.Janela.Mensagem(pTexto);
}

void IniciarLog(TEstadoExecucao &e, bool pFlagLiberado) {
  e.Eventos.LimparLog();
  if (pFlagLiberado)
    e.Eventos.AdicionarLog(cMsgFlagLiberado);
  e.VerificarCancelamento();
}

bool ServidorGravaAqui(const TDadosExecucao &pDados) {
  if (TServicoFirebird::ProtocoloBackup(pDados.DadosIni.IPServidor, pDados.HostName) !=
          TProtocoloServico::psLocal ||
      !QFileInfo(pDados.DadosIni.CaminhoBD).isDir())
    return false;
  // Read through the network folder, the file must be the very one.
  return pDados.PastaBancoRede.isEmpty() ||
         plataforma::MesmoArquivo(pDados.PastaBancoRede, pDados.DadosIni.CaminhoBD);
}

} // namespace passos
