// orvobackup-cli's backup run: the same run as the tray program's, its log
// lines on standard output.
//
// Exit status: 0 when the recorded outcome is "OK"; 2 when another run holds
// the run flag; 1 otherwise.
//
// Ctrl+C, SIGTERM and SIGHUP stop the run at its next safe point (it is
// recorded as "FALHA" and the flag cleared, exit 1); a second one ends the
// process at once.
#include "uCancelamento.h"
#include "uComandosCli.h"
#include "uErro.h"
#include "uExecucaoBackup.h"
#include "uJanelaTerminal.h"
#include "uPortalBackup.h"

#include <QString>
#include <cstdio>

namespace {

constexpr int cSaidaOK = 0;
constexpr int cSaidaFalha = 1;
constexpr int cSaidaOcupado = 2;

} // namespace

int CopiaCli(bool pVerificar) {
  static TCancelamento vCancelamento;
  try {
    // The run meets a failure to connect as its first step and tells it.
    ConectarComPedidosDesviados(vCancelamento, false);
    if (vCancelamento.Cancelado())
      return cSaidaFalha; // told to end before the run began: nothing to record
    TJanelaTerminal vJanela;
    TPortalBackup vPortal;
    TExecucaoBackup vExecucao(vJanela, vPortal);
    vExecucao.DefinirCancelamento(&vCancelamento);
    vExecucao.FazerBackup(pVerificar);

    switch (vExecucao.UltimoResultado()) {
    case TExecucaoBackup::TResultado::trRecusada:
      return cSaidaOcupado;
    case TExecucaoBackup::TResultado::trGravada:
      if (!vCancelamento.Cancelado())
        ValidarSeDevidaCli();
      if (vExecucao.UltimoStatus() == TResultadoCopia::rcOk) {
        // The one line a script wants from a good run: on standard output,
        // where it captures, and last.
        std::fprintf(stdout, "Arquivo: %s\n", qUtf8Printable(vExecucao.UltimoArquivo()));
        std::fflush(stdout);
        return cSaidaOK;
      }
      return cSaidaFalha;
    case TExecucaoBackup::TResultado::trNenhum:
      break;
    }
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(MensagemDoErro(e)));
  }
  return cSaidaFalha;
}
