// The run's row in `backup`: its outcome, and what the window shows of the
// error that ended the run.
#include "uDados.h"
#include "uErro.h"
#include "uPassosExecucao.h"

namespace passos {

void RegistrarFalha(TEstadoExecucao &e, const std::exception &pErro) {
  // A failed backup leaves a partial file: its archive (and the test
  // restore it fed) is dropped and the previous archive stays.
  e.DescartarSimultaneas();
  e.Resumo.Motivo = MensagemDoErro(pErro);
  e.Resumo.Resultado = TResultadoCopia::rcFalha;
  e.Eventos.DefinirStatus("ATENÇÃO! Cópia de segurança não foi concluída");
  e.Janela.ZerarProgresso();
  // A stopped run belongs to a program that is ending: no box waits for
  // anyone, the reason goes to the log.
  if (dynamic_cast<const ECancelado *>(&pErro))
    e.Eventos.AdicionarLog(e.Resumo.Motivo);
  else
    Avisar(e, e.Resumo.Motivo);
}

void Registrar(TEstadoExecucao &e) {
  // A connection that died during the run (server restarted) is found dead
  // here at the latest; the data module writes the row over a fresh one.
  const TResumoExecucao &r = e.Resumo;
  TdmDados::GravarBackupNoBanco(r.Inicio, r.Fim, r.Arquivo, TextoDoResultado(r.Resultado),
                                r.Motivo);
}

} // namespace passos
