// orvobackup-cli: one backup run from the command line, for servers without
// a desktop, scheduled tasks and scripts. Reads the same "orvo.ini",
// "orvobackup.ini" and "debug" folder beside its own executable as the tray
// program, and runs the same code. It also restores an archive into a new
// database (--restaurar) and reports how the copies stand (--status).
//
// A command line it does not take is said on standard error with the usage,
// exit 1 (with --status, the monitoring's UNKNOWN, exit 3).
#include "uComandosCli.h"
#include "uConfigInstalacao.h"
#include "uErro.h"
#include "uFirebird.h"
#include "uOpcoesCli.h"

#include <QCoreApplication>
#include <QString>
#include <cstdio>

int main(int argc, char **argv) {
  QCoreApplication vApp(argc, argv);
  const TOpcoesCli vOpcoes = LerOpcoesCli(argc, argv);
  if (vOpcoes.Ajuda) {
    std::fputs(cUsoCli, stdout);
    return 0;
  }
  if (vOpcoes.Versao) {
    std::printf("orvobackup-cli %s (cliente Firebird %s)\n", ORVO_VERSAO,
                qUtf8Printable(fb::VersaoCliente()));
    return 0;
  }
  if (!vOpcoes.Recusa.isEmpty()) {
    std::fprintf(stderr, "%s\n\n%s", qUtf8Printable(vOpcoes.Recusa), cUsoCli);
    // So that the monitoring tells a wrong option from a bad copy.
    return vOpcoes.PedeStatus ? StatusDesconhecido(vOpcoes.Recusa, vOpcoes.Limites, vOpcoes.Json)
                              : 1;
  }

  // Settings this account cannot read would read as missing, and the server
  // would then refuse a password that is right.
  try {
    TConfigInstalacao::ConferirLeitura();
  } catch (const std::exception &e) {
    const QString vMotivo = MensagemDoErro(e);
    std::fprintf(stderr, "%s\n", qUtf8Printable(vMotivo));
    return vOpcoes.Status ? StatusDesconhecido(vMotivo, vOpcoes.Limites, vOpcoes.Json) : 1;
  }
  // Standard error is where the front end says what it found at start;
  // standard output carries the run's log lines.
  const QString vAviso = TConfigInstalacao::AvisoPermissoes();
  if (!vAviso.isEmpty())
    std::fprintf(stderr, "%s\n", qUtf8Printable(vAviso));
  if (vOpcoes.Status)
    return StatusCli(vOpcoes.Limites, vOpcoes.Json);
  if (vOpcoes.Validar)
    return ValidarCli();
  if (vOpcoes.Incremental)
    return IncrementalCli();
  if (vOpcoes.RestaurarAteMomento)
    return RestaurarAteCli(vOpcoes.RestaurarAteMomento, vOpcoes.RestaurarAteDestino);
  if (vOpcoes.RestaurarArquivo && EhArquivoDeIncremento(vOpcoes.RestaurarArquivo))
    return RestaurarIncrementoCli(vOpcoes.RestaurarArquivo, vOpcoes.RestaurarDestino);
  if (vOpcoes.RestaurarArquivo)
    return RestaurarCli(vOpcoes.RestaurarArquivo, vOpcoes.RestaurarDestino);
  return CopiaCli(vOpcoes.Verificar);
}
