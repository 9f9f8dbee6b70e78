#pragma once
// The zip container of the backup run, over libzip: writing an archive with
// one Deflate entry streamed from a file, and unpacking an archive into a
// folder without ever writing outside it.
#include <QString>
#include <functional>

namespace arquivozip {

// Source bytes read so far and the source's size.
using TProgressoZip = std::function<void(qint64 pLidos, qint64 pTamanho)>;

// zlib's default compression level (libzip's own default is 9).
constexpr int cNivelPadrao = 6;

// Writes pArquivoZip anew with one Deflate entry pNomeEntrada holding the file
// pOrigem, with the source's modification time and mode. The data is
// streamed. The archive is written under a temporary name beside the target,
// flushed to disk and renamed over the target at the end, so an existing
// archive stays intact until the new one is complete and a failure leaves no
// temporary file. pProgresso is called as the source is read (about once per
// MiB and at the end); an exception it throws ends the writing. Raises EErro.
void CompactarArquivo(const QString &pOrigem, const QString &pArquivoZip,
                      const QString &pNomeEntrada, int pNivel, const TProgressoZip &pProgresso);

// Unpacks every entry of pArquivoZip into pPasta (which ends with a
// separator), creating the folders that entry names contain and replacing
// files of the same name. An entry whose name is absolute or holds ".." is
// refused before anything is written. Data is checked against the stored
// CRC. The files are left readable and writable by every user, since the
// database server (a user of its own) reads them and replaces them with its
// next backup. Raises EErro.
void ExtrairTudo(const QString &pArquivoZip, const QString &pPasta);

// Whether an entry name stays inside the folder it is unpacked into.
bool NomeSeguro(const QString &pNome);

} // namespace arquivozip
