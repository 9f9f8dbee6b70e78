#pragma once
// File operations of the backup run that must not lose a good copy: writing
// under a temporary name and putting the file in place only when it is
// complete and on disk.
#include <QString>
#include <functional>

class TCancelamento;

namespace arquivos {

// Copies pOrigem to pDestino through a temporary file pDestino + ".tmp",
// flushed to disk, read back by its name (size and CRC-32 against the bytes
// read from pOrigem) and renamed over pDestino at the end. On failure pDestino is
// untouched, no temporary file remains and EErro carries the system's message.
// A stop requested through pCancelamento is honoured after each block
// (ECancelado), with the same guarantees. pConferir, when given, is called
// with the temporary copy's name once it is read back, before the rename: it
// raises (EErro) when the copy is not what the run verified.
void CopiarSubstituindo(const QString &pOrigem, const QString &pDestino,
                        const TCancelamento *pCancelamento = nullptr,
                        const std::function<void(const QString &pCopia)> &pConferir = {});

// Removes what earlier runs, killed or cut off by a power loss, left of the
// archive pArquivo while writing it: the files (or links) of its folder whose
// names begin with pArquivo's name + ".tmp" (the temporary names of the
// archive writer, of libzip itself and of the copy). Nothing else is touched;
// a file that cannot be removed stays.
void RemoverSobras(const QString &pArquivo);

// A destination folder as configured, with "./backup/" (exact) standing for
// the folder "backup" in the program's own folder.
QString PastaDestino(const QString &pCaminho);
// The weekday archive in a destination folder: pPasta + "orvo_" + today's
// weekday name + ".zip".
QString ArquivoDaSemana(const QString &pPasta);

// Whether two destination folders (as PastaDestino gives them) are one: their
// weekday archives would be the same file. So are two texts equal apart from
// the case of the letters a to z, and two whose folder parts reach the same
// folder (file identity: a link, "..", a bind mount, another case on a file
// system that ignores it) followed by the same name part. This is the one
// rule for "the second destination is the first"; a folder that does not
// exist is no other's.
bool MesmoDestino(const QString &pDestino1, const QString &pDestino2);

// The folder part of a path: its text up to and including the last path
// separator (or, on Windows, a drive colon); empty when there is none.
QString PastaDoCaminho(const QString &pCaminho);

} // namespace arquivos
