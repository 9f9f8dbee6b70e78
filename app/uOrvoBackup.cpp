#include "uOrvoBackup.h"

#include "uConfigInstalacao.h"
#include "uDados.h"
#include "uErro.h"
#include "uFirebird.h"
#include "uFrmBackup.h"
#include "uImagens.h"
#include "uInstanciaUnica.h"
#include "uMensagens.h"
#include "uSinais.h"

#include "uExecucaoBackup.h"
#include "uRegional.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>

namespace {
// A program started at log-on may come before the database server: it waits
// this long for the server to answer, trying again every few seconds.
constexpr std::chrono::minutes cEsperaPeloServidor{10};
constexpr std::chrono::seconds cIntervaloDeTentativas{3};

// A request to terminate (log-out, shut-down) that came during start-up, and
// the wait for the server that it ends.
bool gPedidoDeEncerramento = false;
QEventLoop *gEspera = nullptr;

// The Firebird client puts its own SIGTERM/SIGINT handler in place at its
// first connection attempt, replacing any other; it would shut the
// connection down under the window. Ours goes in after that attempt and
// before the guard is taken, so a log-out at any moment ends in order.
void TratarEncerramento() {
  static bool vTratado = false;
  if (vTratado)
    return;
  vTratado = true;
  TratarPedidoDeEncerramento(qApp, [] {
    gPedidoDeEncerramento = true;
    if (gEspera)
      gEspera->quit();
    TFrmBackup::Encerrar();
  });
}

// Waits between two attempts to reach the server, answering a request to
// terminate at once; false when one came.
bool EsperarPeloServidor() {
  TratarEncerramento();
  if (gPedidoDeEncerramento)
    return false;
  QEventLoop vEspera;
  gEspera = &vEspera;
  QTimer::singleShot(cIntervaloDeTentativas, &vEspera, &QEventLoop::quit);
  vEspera.exec();
  gEspera = nullptr;
  return !gPedidoDeEncerramento;
}
} // namespace

bool Inicializar(TInstanciaUnica &pGuarda) {
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(imagens::IconePrograma());
  // Settings that cannot be read would read as missing: the wrong password
  // would be told instead of the real cause.
  TConfigInstalacao::ConferirLeitura();
  TdmDados &vDados = CriarDadosSeNecessario();
  // A server that cannot be reached yet is waited for without a word; a
  // connection failure after that, or of another kind, is reported there and
  // does not stop start-up: the next access (the CNPJ) raises.
  if (!vDados.ConectarNoBancoAguardandoServidor(cEsperaPeloServidor, EsperarPeloServidor))
    return false;
  TratarEncerramento();
  const QString vNomeMutex = APP_MUTEX_ID + TdmDados::GetCNPJ();
  if (!pGuarda.Adquirir(vNomeMutex)) {
    mensagens::Atual().Mensagem(vNomeMutex + " já está em execução no momento.",
                                mensagens::Titulo());
    return false;
  }
  mensagens::DefinirTitulo(APP_MUTEX_ID);
  return true;
}

namespace {
// A program that cannot reach its database at start-up ends, and no run of
// it will ever come: the monitoring hears of it as of a failed run, before
// the error box, which on an unattended computer nobody closes. What the
// notices could not do is added to the box's text.
QString AvisarFalhaNaPartida(const QDateTime &pInicio, const QString &pMotivo) {
  class TLinhas final : public IEventosExecucao {
  public:
    QStringList Linhas;
    void AdicionarLog(const QString &pLinha) override { Linhas << pLinha; }
  } vLinhas;
  TExecucaoBackup::AvisarFalhaSemBanco(vLinhas, pInicio, pMotivo, nullptr);
  return vLinhas.Linhas.join(u'\n');
}
} // namespace

int ExecutarOrvoBackup() {
  TInstanciaUnica vGuarda;
  // A request to terminate is this program's to handle (uSinais): the
  // database client must not shut the attachments down underneath it.
  fb::RecusarEncerramentoPorSinal();
  const QDateTime vInicio = regional::Agora();
  bool vIniciado = false;
  try {
    if (!Inicializar(vGuarda))
      return 0;
    vIniciado = true;
    TFrmBackup::Abrir();
    vGuarda.Liberar();
    return 0;
  } catch (const std::exception &e) {
    vGuarda.Liberar();
    QString vTexto = MensagemDoErro(e);
    if (!vIniciado) {
      const QString vAvisos = AvisarFalhaNaPartida(vInicio, vTexto);
      if (!vAvisos.isEmpty())
        vTexto += "\n\n" + vAvisos;
    }
    mensagens::Atual().Erro(vTexto, APP_MUTEX_ID);
    return 1;
  } catch (...) {
    vGuarda.Liberar();
    mensagens::Atual().Erro("Erro desconhecido.", APP_MUTEX_ID);
    return 1;
  }
}
