// The tray program. Command-line arguments are ignored.
#include "uAplicacao.h"
#include "uMensagensDialogo.h"
#include "uOrvoBackup.h"

int main(int argc, char **argv) {
  TAplicacao vAplicacao(argc, argv);
  TMensagensDialogo vDialogos;
  TMensagensTerminal vTerminal;
  const bool vTerminalPedido = qEnvironmentVariable("ORVOBACKUP_MENSAGENS") == "console";
  mensagens::Definir(vTerminalPedido ? static_cast<IMensagens *>(&vTerminal) : &vDialogos);
  const int vCodigo = ExecutarOrvoBackup();
  // Cleared while both handlers are still alive: they are locals of main, and the registered
  // pointer would dangle once they are destroyed on return.
  mensagens::Definir(nullptr);
  return vCodigo;
}
