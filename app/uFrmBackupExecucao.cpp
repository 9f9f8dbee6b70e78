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
    vRecursos->FExecucao.DefinirCancelamento(&FCancelamento);
    FRecursos = vRecursos;
    FExecucao = [this, p = vRecursos.get()] {
      p->FExecucao.FazerBackup();
      if (p->FExecucao.UltimoResultado() == TExecucaoBackup::TResultado::trGravada &&
          p->FExecucao.UltimoStatus() == "FALHA")
        AvisarFalha(p->FExecucao.UltimoMotivo());
    };
#else
    throw EErro("A cópia de segurança não está disponível nesta compilação.");
#endif
  }
  FExecucao();
}

void TFrmBackup::AvisarFalha(const QString &pMotivo) {
  QString vTexto = "A cópia de segurança falhou";
  const QString vPrimeiraLinha = pMotivo.section(u'\n', 0, 0).trimmed();
  if (!vPrimeiraLinha.isEmpty())
    vTexto += "\n" + vPrimeiraLinha;
  TrayIcon->SetBalloonTitle("ORVOBackup");
  TrayIcon->SetBalloonHint(vTexto);
  TrayIcon->ShowBalloonHint();
}
