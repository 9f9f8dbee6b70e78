#pragma once
// Operating-system specifics: executable folder, computer name, tick counter.
#include <QString>
#include <cstdint>

namespace plataforma {

// Folder of the running executable, with its closing separator.
QString PastaExecutavel();
// Tests point the program at a folder of their own ("beside the executable").
void DefinirPastaExecutavel(const QString &pPasta);

// The computer's name (NetBIOS name on Windows, host name on Linux); empty on failure.
QString NomeComputador();

// Millisecond tick counter, 32 bits, wrapping like GetTickCount.
uint32_t ContadorMilissegundos();

// The platform's path separator as used in the program's folder texts.
QChar SeparadorPasta();

} // namespace plataforma
