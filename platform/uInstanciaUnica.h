#pragma once
// The single-instance guard: one holder per key among the programs of one
// user session. The guard is held from Adquirir until the object dies and is
// dropped by the operating system when the process ends in any way.
//   Windows: a named mutex owned from its creation.
//   Linux and other POSIX systems: an exclusive flock on a file named from
//   the key in the user's runtime folder (XDG_RUNTIME_DIR), or, without one,
//   in a folder of the user's own in the temporary folder ("orvobackup-" +
//   user id, owner-only rights, its owner and rights checked), so that no
//   other user can hold or block the guard.
#include <QString>

class TInstanciaUnica {
public:
  TInstanciaUnica() = default;
  ~TInstanciaUnica();
  TInstanciaUnica(const TInstanciaUnica &) = delete;
  TInstanciaUnica &operator=(const TInstanciaUnica &) = delete;

  // Takes the guard for pChave; false when another instance holds it.
  // Raises EErro with the reason when the guard cannot be made at all (the
  // folder or the file cannot be created, or the folder is not private).
  bool Adquirir(const QString &pChave);
  // Releases the guard now (also done by the destructor).
  void Liberar() noexcept;
  bool Adquirida() const noexcept;

  // The lock file used for a key on POSIX systems (empty on Windows).
  static QString ArquivoDaChave(const QString &pChave);
  // The folder of the lock files when there is no runtime folder.
  static QString PastaPrivada();

private:
#ifdef _WIN32
  void *FMutex = nullptr;
#else
  int FArquivo = -1;
#endif
};
