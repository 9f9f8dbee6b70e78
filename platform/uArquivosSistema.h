#pragma once
// File-system calls that differ between Windows and Linux: file identity,
// flushing to disk, replacing a file atomically, what stat tells of a file.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <ctime>
#include <memory>

class QFile;

namespace plataforma {

// True when both names exist and reach the same file or folder (the same
// volume and file number), whatever their spelling or the links between them.
bool MesmoArquivo(const QString &pNome1, const QString &pNome2);

// True when pNome reaches the file open under the descriptor pDescritor (the
// same volume and file number): nobody has put another file in its place.
bool MesmoArquivo(int pDescritor, const QString &pNome);

// Flushes the data of a file open under pDescritor to disk; raises EErro
// naming pNome with the system's text.
void GravarNoDisco(int pDescritor, const QString &pNome);

// Flushes a file's data to disk; raises EErro on failure. On Windows others
// may keep the file open meanwhile; one that shares nothing but reading is
// waited for briefly.
void GravarNoDisco(const QString &pArquivo);

// Asks the system to start writing the given bytes of an open file to the
// disk now, without waiting for them, so that the flush that ends a long
// write has little left to do. Advice only: errors are ignored, and where
// the system has no such call nothing happens.
void AdiantarGravacao(int pDescritor, qint64 pInicio, qint64 pTamanho);

// Puts pTemporario in place of pDestino in one step (the old file stays
// whole until then) and flushes the folder entry; raises EErro on failure.
// On Windows a destination that another program holds open (someone viewing
// last week's copy, an antivirus) is waited for a few seconds first.
void Substituir(const QString &pTemporario, const QString &pDestino);

// Gives pOrigem the name pDestino in the same folder, in one step, and
// flushes the folder entry. Fails (EErro with the system's message) when
// anything already has the name pDestino: nothing is ever replaced.
void RenomearSemSubstituir(const QString &pOrigem, const QString &pDestino);

// Gives the existing file pExistente the second name pNovo (a hard link: the
// same data, no bytes written) and flushes the folder entry. Fails (EErro
// with the system's message) when anything has the name pNovo, when the two
// lie on different volumes or the file system has no links.
void CriarLink(const QString &pExistente, const QString &pNovo);

// Flushes the folder entry of a file just renamed into place (best effort;
// nothing to do where renames are already durable).
void SincronizarPasta(const QString &pArquivo);

// A file name for C libraries that take "char *" names the way libzip does:
// on Windows UTF-8 (they turn it into UTF-16 for the wide calls), in the
// long-path form when it is long; elsewhere the file-system encoding.
QByteArray NomeParaBiblioteca(const QString &pNome);

struct TInfoArquivo {
  bool Regular = false; // an ordinary file (not a folder, device...)
  int64_t Tamanho = 0;  // bytes
  std::time_t Modificado = 0;
  uint32_t ModoUnix = 0; // permission and type bits; 0 where there are none
};
// Creates pArquivo anew and opens it for writing. Fails when anything (a
// file, a folder, a link) already has that name: an existing name is never
// followed or reused. Others may read the file (a database server running as
// a user of its own must), only its owner may change it. pSemBuffer: every
// write goes straight to the system, so a failure carries the system's
// reason. Raises EErro with the system's message.
std::unique_ptr<QFile> CriarArquivoExclusivo(const QString &pArquivo, bool pSemBuffer = false);

// A file this process creates and keeps in use for a while, such as a backup
// file unpacked for the database server: created as CriarArquivoExclusivo
// does, marked in use from its creation until the object ends, and removed
// then. While the mark lives, RemoverSeLivre in any process leaves the file
// alone, and others (the server's own user) may still open it for reading.
// On Linux the mark is an advisory lock (flock) on a descriptor of its own;
// on Windows a handle that shares reading and writing but not deletion.
class TArquivoEmUso {
public:
  // Raises EErro with the system's message; nothing is left then.
  explicit TArquivoEmUso(const QString &pArquivo);
  ~TArquivoEmUso();
  TArquivoEmUso(const TArquivoEmUso &) = delete;
  TArquivoEmUso &operator=(const TArquivoEmUso &) = delete;

  // The file open for writing until FecharEscrita; the mark outlives it.
  QFile &Escrita() { return *FEscrita; }
  void FecharEscrita();

private:
  QString FArquivo;
  std::unique_ptr<QFile> FEscrita;
  intptr_t FMarca = -1; // a descriptor on Linux, a handle on Windows
};

// Removes pArquivo (a file or a link, never what a link leads to) unless a
// live process holds its mark (TArquivoEmUso); a process that died lets its
// mark go. True when the name is gone.
bool RemoverSeLivre(const QString &pArquivo);

// What the system says of a file. Raises EErro with the system's text when
// it cannot be read or is not an ordinary file.
TInfoArquivo InfoArquivo(const QString &pArquivo);

// True when users other than the file's owner may read it: on Linux, a read
// bit for group or others. False when the file is missing, and on Windows,
// whose access lists the installer sets.
bool LegivelPorOutros(const QString &pArquivo);

} // namespace plataforma
