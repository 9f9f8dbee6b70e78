#pragma once
// File operations of the backup run that must not lose a good copy: writing
// under a temporary name and putting the file in place only when it is
// complete and on disk.
#include <QString>

namespace arquivos {

// Copies pOrigem to pDestino through a temporary file in pDestino's folder,
// flushed to disk and renamed over pDestino at the end. On failure pDestino is
// untouched, no temporary file remains and EErro carries the system's message.
void CopiarSubstituindo(const QString &pOrigem, const QString &pDestino);

// The folder part of a path: its text up to and including the last path
// separator (or, on Windows, a drive colon); empty when there is none.
QString PastaDoCaminho(const QString &pCaminho);

} // namespace arquivos
