/*
 * Events reach their receivers through notify, which reports a caught exception through the
 * current message handler and returns false, meaning not handled.
 */
#include "uAplicacao.h"

#include "uErro.h"
#include "uMensagens.h"

TAplicacao::TAplicacao(int &argc, char **argv) : QApplication(argc, argv) {}

bool TAplicacao::notify(QObject *pReceptor, QEvent *pEvento) {
  try {
    return QApplication::notify(pReceptor, pEvento);
  } catch (const std::exception &e) {
    mensagens::Atual().Erro(MensagemDoErro(e), "ORVOBackup");
  } catch (...) {
    mensagens::Atual().Erro("Erro desconhecido.", "ORVOBackup");
  }
  return false;
}
