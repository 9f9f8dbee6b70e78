// The call from the window to a backup run.
#include "uErro.h"
#include "uEstadoSaude.h"
#include "uFrmBackup.h"

#include <QCheckBox>

#include "uExecucaoBackup.h"
#include "uPortalBackup.h"

void TFrmBackup::FazerBackup() {
  if (FEmExecucao)
    return;
  if (!FExecucao) {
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
    // The check box is read once, as the run starts.
    FExecucao = [this, p = vRecursos.get()] {
      p->FExecucao.FazerBackup(chkVerificarDados->isChecked());
    };
  }
  // The schedule rests during every run, started by the timer or from the
  // window, and starts again when the run has ended (ExecucaoEncerrada, or
  // here for a run that does not say so): the next check comes five minutes
  // after the run's end.
  FEmExecucao = true;
  tmVerificarBackup->stop();
  struct TFim {
    TFrmBackup &FJanela;
    ~TFim() { FJanela.RetomarAgenda(); }
  } vFim{*this};
  FExecucao();
}

void TFrmBackup::RetomarAgenda() {
  if (!FEmExecucao)
    return;
  FEmExecucao = false;
  if (!Encerrando())
    tmVerificarBackup->start();
}

void TFrmBackup::ExecucaoEncerrada(TResultadoCopia pResultado, const QString &pMotivo) {
  if (pResultado == TResultadoCopia::rcFalha)
    BalaoDeFalha("A cópia de segurança falhou", pMotivo);
  if (pResultado != TResultadoCopia::rcNenhum)
    FValidarNaChecagem = true;
  // A validation of this run that found damage, told once.
  const TEstadoSaude vSaude = saude::Ler();
  if (vSaude.Validacao && vSaude.Validacao->Desfecho == TDesfechoValidacao::dvErros &&
      vSaude.Validacao->Quando != FValidacaoAvisada) {
    FValidacaoAvisada = vSaude.Validacao->Quando;
    BalaoDeFalha("O banco de dados tem erros", vSaude.Validacao->Linhas.value(0));
  }
  MostrarValidacao();
  RetomarAgenda();
}

// The balloon of a failure: what failed, then the reason's first line.
void TFrmBackup::BalaoDeFalha(const QString &pTexto, const QString &pMotivo) {
  QString vTexto = pTexto;
  const QString vPrimeiraLinha = pMotivo.section(u'\n', 0, 0).trimmed();
  if (!vPrimeiraLinha.isEmpty())
    vTexto += "\n" + vPrimeiraLinha;
  TrayIcon->SetBalloonTitle("ORVOBackup");
  TrayIcon->SetBalloonHint(vTexto);
  TrayIcon->ShowBalloonHint();
}

void TFrmBackup::CopiaRemotaFalhou(const QString &pMotivo) {
  BalaoDeFalha("A cópia remota falhou", pMotivo);
}

void TFrmBackup::FazerIncremento() {
  if (FEmExecucao)
    return;
  FEmExecucao = true;
  tmVerificarBackup->stop();
  struct TFim {
    TFrmBackup &FJanela;
    ~TFim() { FJanela.RetomarAgenda(); }
  } vFim{*this};
  TPortalBackup vPortal;
  TExecucaoBackup vExecucao(*this, vPortal);
  vExecucao.DefinirCancelamento(&FCancelamento);
  // Refused while another run holds the flag: the next check tries again.
  if (vExecucao.FazerIncremento() == TExecucaoBackup::TResultadoIncremento::riFalhou)
    BalaoDeFalha("O incremento falhou", vExecucao.UltimoMotivoIncremento());
  AtualizarUltimoIncremento();
}
