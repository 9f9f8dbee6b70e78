#pragma once
// File operations of the backup run that must not lose a good copy: writing
// under a temporary name and putting the file in place only when it is
// complete and on disk, and telling whether two names reach the same file.
#include <QString>

namespace arquivos {

// True when both names exist and reach the same file or folder (the same
// device and file number), whatever their spelling or the links between them.
bool MesmoArquivo(const QString &pNome1, const QString &pNome2);

// Copies pOrigem to pDestino through a temporary file in pDestino's folder,
// flushed to disk and renamed over pDestino at the end. On failure pDestino is
// untouched, no temporary file remains and EErro carries the system's message.
void CopiarSubstituindo(const QString &pOrigem, const QString &pDestino);

// Flushes a file's data to disk; raises EErro on failure.
void GravarNoDisco(const QString &pArquivo);
// Renames pTemporario over pDestino and flushes the folder entry.
void Substituir(const QString &pTemporario, const QString &pDestino);

// The folder part of a path: its text up to and including the last path
// separator (or, on Windows, a drive colon); empty when there is none.
QString PastaDoCaminho(const QString &pCaminho);

// The system's text for an errno value.
QString TextoDoSistema(int pErro);

} // namespace arquivos
