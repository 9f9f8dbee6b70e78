// The call from the window to a backup run.
#include "uErro.h"
#include "uFrmBackup.h"

#ifdef ORVO_COM_EXECUCAO
#include "uExecucaoBackup.h"
#include "uPortalBackup.h"
#endif

void TFrmBackup::FazerBackup() {
  if (!FExecucao) {
#ifdef ORVO_COM_EXECUCAO
    // One run object for the window's life: it refuses a nested run while
    // its own is in progress (a timer tick during a run from the window).
    struct TRecursos {
      TPortalBackup FPortal;
      TExecucaoBackup FExecucao;
      explicit TRecursos(IJanelaBackup &pJanela) : FExecucao(pJanela, FPortal) {}
    };
    auto vRecursos = std::make_shared<TRecursos>(*this);
    FRecursos = vRecursos;
    FExecucao = [p = vRecursos.get()] { p->FExecucao.FazerBackup(); };
#else
    throw EErro("A cópia de segurança não está disponível nesta compilação.");
#endif
  }
  FExecucao();
}
