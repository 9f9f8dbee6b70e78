#pragma once
// Last run's backup file, kept whole while the server writes the new one.
//
// The server writes over an existing orvo.fbk in place, from its start and
// without shortening it first, and cuts it to length only at its end: while
// it works, the file's size and most of its bytes are still the old ones, so
// nothing can follow the new backup as it grows, and a backup that fails
// half-way leaves neither the old file nor a new one. Renamed aside first,
// the old file stays intact and the server creates a new orvo.fbk that only
// grows. The old file is removed once the server's backup has ended well and
// put back in any other case.
//
// A run killed on the way leaves the aside file; the next run finds it,
// keeps it (it is the last file known whole) and lets the server write over
// orvo.fbk as before, removing it once that backup has ended well.
#include <QDateTime>
#include <QString>

class TBackupAnterior {
public:
  // pArquivo: the server's backup file as this computer reaches it.
  explicit TBackupAnterior(const QString &pArquivo);
  // Once Afastar was called, puts the old file back unless the server's
  // backup ended well.
  ~TBackupAnterior();
  TBackupAnterior(const TBackupAnterior &) = delete;
  TBackupAnterior &operator=(const TBackupAnterior &) = delete;

  // The name the old file takes meanwhile.
  static QString NomeAfastado(const QString &pArquivo) { return pArquivo + ".anterior"; }

  // Right before the server's backup: with pRenomear, makes way for a new
  // file by renaming the old one aside, unless an aside file is there
  // already. True when the server will create the file anew (no orvo.fbk is
  // there now); false when it will write over the existing one (not asked
  // to rename, the rename was refused, or a killed run's aside file is kept).
  bool Afastar(bool pRenomear);
  // After a failed backup: whether nothing was created or removed in the
  // folder since the old file was renamed aside, that is, the server could
  // not create its file there at all (it runs as a user of its own, which
  // may be allowed to write over its old file but not to add one). A server
  // that created its file and removed it on failure changed the folder.
  // Asked only once the server itself said it could not create or open its
  // file; a failure of any other kind leaves the folder untouched as well.
  bool PastaIntocada() const;
  // The server's backup ended well: the new file is complete, the aside file
  // is removed (a file that cannot be removed stays for the next run).
  void ServidorConcluiu();
  // The server's backup did not end well: the aside file, if any, takes
  // orvo.fbk's place again. Never raises; a file that cannot be put back
  // stays aside for the next run.
  void Devolver() noexcept;

private:
  // Whether a new orvo.fbk exists.
  bool NovoExiste() const;

  QString FArquivo;
  QString FAfastadoNome;
  QDateTime FPastaModificada;
  QDateTime FPastaAlterada;
  bool FIniciado = false;
  bool FAfastado = false;
  bool FConcluido = false;
};
