// orvobackup-cli: one backup run from the command line, for servers without
// a desktop, scheduled tasks and scripts. Reads the same "orvo.ini",
// "orvobackup.ini" and "debug" folder beside its own executable as the tray
// program, and runs the same code.
//
// Exit status: 0 when the recorded outcome is "OK"; 2 when another run holds
// the run flag; 1 otherwise.
//
// Ctrl+C, SIGTERM and SIGHUP stop the run at its next safe point (it is
// recorded as "FALHA" and the flag cleared, exit 1); a second one ends the
// process at once.
#include "uCancelamento.h"
#include "uConfigInstalacao.h"
#include "uDados.h"
#include "uErro.h"
#include "uExecucaoBackup.h"
#include "uFirebird.h"
#include "uJanelaTerminal.h"
#include "uPedidoEncerramento.h"
#ifdef ORVO_COM_PORTAL
#include "uPortalBackup.h"
#else
#include "uPortalAusente.h"
#endif

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

namespace {

constexpr int cSaidaOK = 0;
constexpr int cSaidaFalha = 1;
constexpr int cSaidaOcupado = 2;

const char *const cUso =
    "Uso: orvobackup-cli [--verificar]\n"
    "\n"
    "Faz uma cópia de segurança do banco de dados \"orvo.fdb\" com as configurações de\n"
    "\"orvo.ini\" e \"orvobackup.ini\" ao lado do programa: o servidor Firebird grava\n"
    "\"orvo.fbk\", que é compactado em \"orvo_<dia da semana>.zip\" na pasta de destino e\n"
    "copiado para o segundo destino; a execução é registrada na tabela backup.\n"
    "\n"
    "  --verificar  verifica a cópia restaurando-a num banco de teste\n"
    "               (\"Verificar dados após backup\")\n"
    "  --help       mostra este texto\n"
    "\n"
    "Saída: 0 quando a cópia terminou com \"OK\"; 2 quando outra cópia de segurança\n"
    "está em execução; 1 nos demais casos.\n"
    "\n"
    "Ctrl+C (ou SIGTERM, SIGHUP) interrompe a cópia no próximo ponto seguro: ela é\n"
    "registrada como \"FALHA\" e a saída é 1. Um segundo Ctrl+C encerra na hora.\n";

} // namespace

int main(int argc, char **argv) {
  QCoreApplication vApp(argc, argv);

  bool vVerificar = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(cUso, stdout);
      return cSaidaOK;
    }
    if (std::strcmp(argv[i], "--verificar") == 0) {
      vVerificar = true;
      continue;
    }
    std::fprintf(stderr, "Opção desconhecida: %s\n\n%s", argv[i], cUso);
    return cSaidaFalha;
  }

  // Standard error is where the front end says what it found at start;
  // standard output carries the run's log lines.
  const QString vAviso = TConfigInstalacao::AvisoPermissoes();
  if (!vAviso.isEmpty())
    std::fprintf(stderr, "%s\n", qUtf8Printable(vAviso));
  // Ours, not the database client's: its own handler would shut every
  // attachment underneath the run.
  static TCancelamento vCancelamento;
  fb::RecusarEncerramentoPorSinal();
  plataforma::DesviarPedidosDeEncerramento(vCancelamento);

  try {
    CriarDadosSeNecessario().ConectarNoBanco();
    // The client installs its handlers with its first attachment.
    plataforma::DesviarPedidosDeEncerramento(vCancelamento);
    if (vCancelamento.Cancelado())
      return cSaidaFalha; // told to end before the run began: nothing to record
    TJanelaTerminal vJanela(vVerificar);
#ifdef ORVO_COM_PORTAL
    TPortalBackup vPortal;
#else
    TPortalAusente vPortal;
#endif
    TExecucaoBackup vExecucao(vJanela, vPortal);
    vExecucao.DefinirCancelamento(&vCancelamento);
    vExecucao.FazerBackup();

    switch (vExecucao.UltimoResultado()) {
    case TExecucaoBackup::TResultado::trRecusada:
      return cSaidaOcupado;
    case TExecucaoBackup::TResultado::trGravada:
      if (vExecucao.UltimoStatus() == "OK") {
        std::fprintf(stderr, "Arquivo: %s\n", qUtf8Printable(vExecucao.UltimoArquivo()));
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
