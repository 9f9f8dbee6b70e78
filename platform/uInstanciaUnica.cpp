#include "uInstanciaUnica.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

TInstanciaUnica::~TInstanciaUnica() { Liberar(); }

#ifdef _WIN32

QString TInstanciaUnica::ArquivoDaChave(const QString &) { return QString(); }

bool TInstanciaUnica::Adquirir(const QString &pChave) {
  Liberar();
  const std::wstring vNome = pChave.toStdWString();
  HANDLE vMutex = CreateMutexW(nullptr, TRUE, vNome.c_str());
  const DWORD vErro = GetLastError();
  if (!vMutex)
    return false;
  if (vErro != 0) {
    // Another instance holds a mutex of that name (or the call half failed).
    CloseHandle(vMutex);
    return false;
  }
  FMutex = vMutex;
  return true;
}

void TInstanciaUnica::Liberar() noexcept {
  if (FMutex) {
    CloseHandle(static_cast<HANDLE>(FMutex));
    FMutex = nullptr;
  }
}

bool TInstanciaUnica::Adquirida() const noexcept { return FMutex != nullptr; }

#else

QString TInstanciaUnica::ArquivoDaChave(const QString &pChave) {
  // The key may hold any character (a formatted CNPJ has "/"): everything
  // outside a safe set is percent-encoded, so the name is one path element.
  const QByteArray vNome = pChave.toUtf8().toPercentEncoding(QByteArray(), QByteArray("~"));
  QString vPasta = qEnvironmentVariable("XDG_RUNTIME_DIR");
  QString vSufixo = ".lock";
  if (vPasta.isEmpty()) {
    // A folder shared by every user: the user id keeps sessions apart.
    vPasta = "/tmp";
    vSufixo = "." + QString::number(::getuid()) + ".lock";
  }
  return vPasta + "/" + QString::fromLatin1(vNome) + vSufixo;
}

bool TInstanciaUnica::Adquirir(const QString &pChave) {
  Liberar();
  const QByteArray vArquivo = QFile::encodeName(ArquivoDaChave(pChave));
  const int vFd = ::open(vArquivo.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (vFd < 0)
    return false;
  int r;
  do
    r = ::flock(vFd, LOCK_EX | LOCK_NB);
  while (r != 0 && errno == EINTR);
  if (r != 0) {
    ::close(vFd);
    return false;
  }
  FArquivo = vFd;
  return true;
}

void TInstanciaUnica::Liberar() noexcept {
  if (FArquivo >= 0) {
    // The file stays: removing it could let a third process lock a new file
    // of the same name while a second one still waits on the old one.
    ::close(FArquivo);
    FArquivo = -1;
  }
}

bool TInstanciaUnica::Adquirida() const noexcept { return FArquivo >= 0; }

#endif
