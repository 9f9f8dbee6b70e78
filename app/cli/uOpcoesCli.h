#pragma once
// orvobackup-cli's command line: every option is declared once, in the table
// in uOpcoesCli.cpp, and read by the one parser over it.
#include "uStatusCopias.h"

#include <QString>

// What the command line asks for. Which command: --status, --restaurar, else
// a backup run (with --verificar or not).
struct TOpcoesCli {
  bool Ajuda = false;  // --help or -h: the usage on standard output, nothing else
  bool Versao = false; // --version: the program's and the client library's versions
  bool Verificar = false;
  bool Status = false;
  bool Validar = false;                   // --validar
  const char *RestaurarArquivo = nullptr; // --restaurar's two values
  const char *RestaurarDestino = nullptr;
  bool Incremental = false;                  // --incremental
  const char *RestaurarAteMomento = nullptr; // --restaurar-ate's two values
  const char *RestaurarAteDestino = nullptr;
  TLimitesIdade Limites; // --aviso and --critico (or their defaults)
  bool CriticoInformado = false;
  // Wherever they appear, also as another option's value.
  bool Json = false;
  bool PedeStatus = false; // a refusal is then answered as the monitoring's UNKNOWN
  // Not empty: the command line is refused, and this says why. Limites then
  // hold what was read up to the refusal.
  QString Recusa;
};

// Reads argv[1..argc-1]. Stops at --help or --version (what comes before it
// is read first) and at the first thing refused.
TOpcoesCli LerOpcoesCli(int argc, const char *const *argv);

// The usage text: printed by --help and after a refusal.
extern const char *const cUsoCli;
