// The tray program. Command-line arguments are ignored, but for --version,
// which needs no screen.
#include "uAplicacao.h"
#include "uFirebird.h"
#include "uMensagensDialogo.h"
#include "uOrvoBackup.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("orvobackup %s (cliente Firebird %s)\n", ORVO_VERSAO,
                qUtf8Printable(fb::VersaoCliente()));
    return 0;
  }
  TAplicacao vAplicacao(argc, argv);
  TMensagensDialogo vDialogos;
  TMensagensTerminal vTerminal;
  const bool vTerminalPedido = qEnvironmentVariable("ORVOBACKUP_MENSAGENS") == "console";
  mensagens::Definir(vTerminalPedido ? static_cast<IMensagens *>(&vTerminal) : &vDialogos);
  const int vCodigo = ExecutarOrvoBackup();
  mensagens::Definir(nullptr);
  return vCodigo;
}
