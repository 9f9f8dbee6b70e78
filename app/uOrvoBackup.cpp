#include "uOrvoBackup.h"

#include "uDados.h"
#include "uErro.h"
#include "uFirebird.h"
#include "uFrmBackup.h"
#include "uImagens.h"
#include "uInstanciaUnica.h"
#include "uMensagens.h"
#include "uSinais.h"

#include <QApplication>

bool Inicializar(TInstanciaUnica &pGuarda) {
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(imagens::IconePrograma());
  TdmDados &vDados = CriarDadosSeNecessario();
  // A connection failure is reported there and does not stop start-up; the
  // next access (the CNPJ) raises.
  vDados.ConectarNoBanco();
  // The Firebird client puts its own SIGTERM/SIGINT handler in place at its
  // first connection attempt, replacing any other; it would shut the
  // connection down under the window. Ours goes in after that attempt and
  // before the guard is taken, so a log-out at any moment ends in order.
  TratarPedidoDeEncerramento(qApp, [] { TFrmBackup::Encerrar(); });
  const QString vNomeMutex = APP_MUTEX_ID + TdmDados::GetCNPJ();
  if (!pGuarda.Adquirir(vNomeMutex)) {
    mensagens::Atual().Mensagem(vNomeMutex + " já está em execução no momento.",
                                mensagens::Titulo());
    return false;
  }
  mensagens::DefinirTitulo(APP_MUTEX_ID);
  return true;
}

int ExecutarOrvoBackup() {
  TInstanciaUnica vGuarda;
  // A request to terminate is this program's to handle (uSinais): the
  // database client must not shut the attachments down underneath it.
  fb::RecusarEncerramentoPorSinal();
  try {
    if (!Inicializar(vGuarda))
      return 0;
    TFrmBackup::Abrir();
    vGuarda.Liberar();
    return 0;
  } catch (const std::exception &e) {
    vGuarda.Liberar();
    mensagens::Atual().Erro(MensagemDoErro(e), APP_MUTEX_ID);
    return 1;
  } catch (...) {
    vGuarda.Liberar();
    mensagens::Atual().Erro("Erro desconhecido.", APP_MUTEX_ID);
    return 1;
  }
}
