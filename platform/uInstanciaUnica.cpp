#include "uInstanciaUnica.h"

#include "uErro.h"

#ifdef _WIN32
#include "uSistemaWin32.h"
#else
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

TInstanciaUnica::~TInstanciaUnica() { Liberar(); }

#ifdef _WIN32

QString TInstanciaUnica::ArquivoDaChave(const QString &) { return QString(); }
QString TInstanciaUnica::PastaPrivada() { return QString(); }

bool TInstanciaUnica::Adquirir(const QString &pChave) {
  Liberar();
  void *vMutex = nullptr;
  const win32::TErro vErro = win32::TomarMutex(pChave.toStdWString(), vMutex);
  if (vErro == win32::cErroJaExiste)
    return false;
  if (vErro != 0)
    throw EErro(QString("Não foi possível criar a trava de instância única \"%1\". "
                        "Código de erro do sistema: %2.")
                    .arg(pChave)
                    .arg(vErro));
  FMutex = vMutex;
  return true;
}

void TInstanciaUnica::Liberar() noexcept {
  win32::LiberarMutex(FMutex);
  FMutex = nullptr;
}

bool TInstanciaUnica::Adquirida() const noexcept { return FMutex != nullptr; }

#else

QString TInstanciaUnica::PastaPrivada() {
  return QDir::tempPath() + "/orvobackup-" + QString::number(::getuid());
}

QString TInstanciaUnica::ArquivoDaChave(const QString &pChave) {
  // The key may hold any character (a formatted CNPJ has "/"): everything
  // outside a safe set is percent-encoded, so the name is one path element.
  const QByteArray vNome = pChave.toUtf8().toPercentEncoding(QByteArray(), QByteArray("~"));
  QString vPasta = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (vPasta.isEmpty())
    vPasta = PastaPrivada();
  return vPasta + "/" + QString::fromLatin1(vNome) + ".lock";
}

namespace {
QString TextoDoSistema(int pErro) { return QString::fromLocal8Bit(std::strerror(pErro)); }

[[noreturn]] void SemTrava(const QString &pCaminho, const QString &pMotivo) {
  throw EErro(QString("Não foi possível criar a trava de instância única \"%1\". %2")
                  .arg(pCaminho, pMotivo));
}

// The folder of the user's own: made with owner-only rights when missing;
// one that is a link, belongs to someone else or is open to others is refused
// (another user could then hold or remove the guard).
void GarantirPastaPrivada(const QString &pPasta) {
  const QByteArray vPasta = QFile::encodeName(pPasta);
  if (::mkdir(vPasta.constData(), 0700) != 0 && errno != EEXIST)
    SemTrava(pPasta, TextoDoSistema(errno));
  struct stat s {};
  if (::lstat(vPasta.constData(), &s) != 0)
    SemTrava(pPasta, TextoDoSistema(errno));
  if (!S_ISDIR(s.st_mode))
    SemTrava(pPasta, "O caminho existe e não é uma pasta.");
  if (s.st_uid != ::getuid())
    SemTrava(pPasta, "A pasta pertence a outro usuário.");
  if ((s.st_mode & 077) != 0)
    SemTrava(pPasta, "A pasta pode ser usada por outros usuários.");
}
} // namespace

bool TInstanciaUnica::Adquirir(const QString &pChave) {
  Liberar();
  if (qEnvironmentVariable("XDG_RUNTIME_DIR").isEmpty())
    GarantirPastaPrivada(PastaPrivada());
  const QString vCaminho = ArquivoDaChave(pChave);
  const QByteArray vArquivo = QFile::encodeName(vCaminho);
  const int vFd = ::open(vArquivo.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (vFd < 0)
    SemTrava(vCaminho, TextoDoSistema(errno));
  int r;
  do
    r = ::flock(vFd, LOCK_EX | LOCK_NB);
  while (r != 0 && errno == EINTR);
  if (r != 0) {
    const int vErro = errno;
    ::close(vFd);
    if (vErro == EWOULDBLOCK)
      return false;
    SemTrava(vCaminho, TextoDoSistema(vErro));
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
