#pragma once
// The single-instance guard: one holder per key among the programs of one
// user session. The guard is held from Adquirir until the object dies and is
// dropped by the operating system when the process ends in any way.
//   Windows: a named mutex owned from its creation.
//   Linux and other POSIX systems: an exclusive flock on a file in the
//   user's runtime folder (XDG_RUNTIME_DIR, else /tmp) named from the key.
#include <QString>

class TInstanciaUnica {
public:
  TInstanciaUnica() = default;
  ~TInstanciaUnica();
  TInstanciaUnica(const TInstanciaUnica &) = delete;
  TInstanciaUnica &operator=(const TInstanciaUnica &) = delete;

  // Takes the guard for pChave; false when another holder has it or the
  // guard could not be made (both mean: do not run).
  bool Adquirir(const QString &pChave);
  // Releases the guard now (also done by the destructor).
  void Liberar() noexcept;
  bool Adquirida() const noexcept;

  // The lock file used for a key on POSIX systems (empty on Windows).
  static QString ArquivoDaChave(const QString &pChave);

private:
#ifdef _WIN32
  void *FMutex = nullptr;
#else
  int FArquivo = -1;
#endif
};
