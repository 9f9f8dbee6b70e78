// orvobackup-cli --incremental: one page-level increment now, its log lines
// on standard output.
//
// Exit status: 0 when it was proven; 2 when another run holds the run flag;
// 1 otherwise.
#include "uCancelamento.h"
#include "uComandosCli.h"
#include "uErro.h"
#include "uExecucaoBackup.h"
#include "uJanelaTerminal.h"
#include "uPortalBackup.h"

#include <QString>
#include <cstdio>

int IncrementalCli() {
  static TCancelamento vCancelamento;
  try {
    ConectarComPedidosDesviados(vCancelamento);
    if (vCancelamento.Cancelado())
      return 1;
    TJanelaTerminal vJanela;
    TPortalBackup vPortal;
    TExecucaoBackup vExecucao(vJanela, vPortal);
    vExecucao.DefinirCancelamento(&vCancelamento);
    switch (vExecucao.FazerIncremento()) {
    case TExecucaoBackup::TResultadoIncremento::riProvado:
      std::fprintf(stdout, "Arquivo: %s\n", qUtf8Printable(vExecucao.UltimoIncremento()));
      std::fflush(stdout);
      return 0;
    case TExecucaoBackup::TResultadoIncremento::riOcupado:
      std::fprintf(stderr, "%s\n", cMsgBackupEmExecucao);
      return 2;
    case TExecucaoBackup::TResultadoIncremento::riFalhou:
      std::fprintf(stderr, "%s\n", qUtf8Printable(vExecucao.UltimoMotivoIncremento()));
      break;
    }
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(MensagemDoErro(e)));
  }
  return 1;
}
