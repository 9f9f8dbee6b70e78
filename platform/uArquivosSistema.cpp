#include "uArquivosSistema.h"

#include "uErro.h"
#include "uTextosArquivo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include "uSistemaWin32.h"
#include <io.h>
#else
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#endif

namespace plataforma {

namespace {

#ifdef _WIN32
QString TextoDoSistema(win32::TErro pErro) {
  return QString::fromStdWString(win32::TextoDoErro(pErro));
}

std::wstring Largo(const QString &s) { return QDir::toNativeSeparators(s).toStdWString(); }
#else
QString TextoDoSistema(int pErro = errno) { return QString::fromLocal8Bit(std::strerror(pErro)); }

struct TDescritor {
  int fd = -1;
  ~TDescritor() {
    if (fd >= 0)
      ::close(fd);
  }
};

#endif

} // namespace

bool MesmoArquivo(const QString &pNome1, const QString &pNome2) {
#ifdef _WIN32
  return win32::MesmoArquivo(Largo(pNome1), Largo(pNome2));
#else
  struct stat a {};
  struct stat b {};
  if (::stat(QFile::encodeName(pNome1).constData(), &a) != 0 ||
      ::stat(QFile::encodeName(pNome2).constData(), &b) != 0)
    return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
#endif
}

bool MesmoArquivo(int pDescritor, const QString &pNome) {
#ifdef _WIN32
  return win32::MesmoArquivo(pDescritor, Largo(pNome));
#else
  struct stat a {};
  struct stat b {};
  if (::fstat(pDescritor, &a) != 0 || ::stat(QFile::encodeName(pNome).constData(), &b) != 0)
    return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
#endif
}

void GravarNoDisco(int pDescritor, const QString &pNome) {
#ifdef _WIN32
  if (const win32::TErro e = win32::GravarNoDisco(pDescritor))
    throw EErro(textos::FalhaAoGravar(pNome, TextoDoSistema(e)));
#else
  if (::fsync(pDescritor) != 0)
    throw EErro(textos::FalhaAoGravar(pNome, TextoDoSistema()));
#endif
}

void GravarNoDisco(const QString &pArquivo) {
#ifdef _WIN32
  if (const win32::TErro e = win32::GravarNoDisco(Largo(pArquivo)))
    throw EErro(textos::FalhaAoGravar(pArquivo, TextoDoSistema(e)));
#else
  TDescritor d;
  d.fd = ::open(QFile::encodeName(pArquivo).constData(), O_RDONLY);
  if (d.fd < 0 || ::fsync(d.fd) != 0)
    throw EErro(textos::FalhaAoGravar(pArquivo, TextoDoSistema()));
#endif
}

void AdiantarGravacao(int pDescritor, qint64 pInicio, qint64 pTamanho) {
#ifdef __linux__
  ::sync_file_range(pDescritor, off64_t(pInicio), off64_t(pTamanho), SYNC_FILE_RANGE_WRITE);
#else
  (void)pDescritor;
  (void)pInicio;
  (void)pTamanho;
#endif
}

void Substituir(const QString &pTemporario, const QString &pDestino) {
#ifdef _WIN32
  if (const win32::TErro e = win32::Substituir(Largo(pTemporario), Largo(pDestino))) {
    if (win32::EmUsoPorOutro(e))
      throw EErro(QString("Não foi possível substituir o arquivo \"%1\": outro programa o mantém "
                          "aberto ou falta permissão para alterá-lo. O arquivo anterior foi "
                          "mantido. %2")
                      .arg(pDestino, TextoDoSistema(e)));
    throw EErro(textos::FalhaAoSubstituir(pDestino, TextoDoSistema(e)));
  }
#else
  if (std::rename(QFile::encodeName(pTemporario).constData(),
                  QFile::encodeName(pDestino).constData()) != 0)
    throw EErro(textos::FalhaAoSubstituir(pDestino, TextoDoSistema()));
  SincronizarPasta(pDestino);
#endif
}

void RenomearSemSubstituir(const QString &pOrigem, const QString &pDestino) {
#ifdef _WIN32
  if (const win32::TErro e = win32::RenomearSemSubstituir(Largo(pOrigem), Largo(pDestino)))
    throw EErro(textos::FalhaAoRenomear(pOrigem, TextoDoSistema(e)));
#else
  if (::renameat2(AT_FDCWD, QFile::encodeName(pOrigem).constData(), AT_FDCWD,
                  QFile::encodeName(pDestino).constData(), RENAME_NOREPLACE) != 0)
    throw EErro(textos::FalhaAoRenomear(pOrigem, TextoDoSistema()));
  SincronizarPasta(pDestino);
#endif
}

void CriarLink(const QString &pExistente, const QString &pNovo) {
#ifdef _WIN32
  if (const win32::TErro e = win32::CriarLink(Largo(pExistente), Largo(pNovo)))
    throw EErro(textos::FalhaAoCriar(pNovo, TextoDoSistema(e)));
#else
  if (::link(QFile::encodeName(pExistente).constData(), QFile::encodeName(pNovo).constData()) != 0)
    throw EErro(textos::FalhaAoCriar(pNovo, TextoDoSistema()));
  SincronizarPasta(pNovo);
#endif
}

void SincronizarPasta([[maybe_unused]] const QString &pArquivo) {
#ifndef _WIN32
  // Not every file system lets a folder be flushed.
  TDescritor d;
  d.fd = ::open(QFile::encodeName(QFileInfo(pArquivo).absolutePath()).constData(),
                O_RDONLY | O_DIRECTORY);
  if (d.fd >= 0)
    ::fsync(d.fd);
#endif
}

std::unique_ptr<QFile> CriarArquivoExclusivo(const QString &pArquivo, bool pSemBuffer) {
  auto vArquivo = std::make_unique<QFile>();
#ifdef _WIN32
  int fd = -1;
  if (const win32::TErro e = win32::CriarArquivoExclusivo(Largo(pArquivo), fd))
    throw EErro(textos::FalhaAoCriar(pArquivo, TextoDoSistema(e)));
#else
  const int fd = ::open(QFile::encodeName(pArquivo).constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0)
    throw EErro(textos::FalhaAoCriar(pArquivo, TextoDoSistema()));
  // The mode asked for, whatever the process's umask. A file system without
  // Unix modes (FAT: a USB disk) refuses the change and keeps the mode its
  // mount gives every file.
  if (::fchmod(fd, 0644) != 0 && errno != EPERM) {
    const int e = errno;
    ::close(fd);
    ::unlink(QFile::encodeName(pArquivo).constData());
    throw EErro(textos::FalhaAoCriar(pArquivo, TextoDoSistema(e)));
  }
#endif
  const QIODevice::OpenMode vModo =
      pSemBuffer ? QIODevice::WriteOnly | QIODevice::Unbuffered : QIODevice::WriteOnly;
  if (!vArquivo->open(fd, vModo, QFileDevice::AutoCloseHandle)) {
#ifdef _WIN32
    _close(fd);
#else
    ::close(fd);
#endif
    throw EErro(textos::FalhaAoCriar(pArquivo, vArquivo->errorString()));
  }
  return vArquivo;
}

#ifndef _WIN32
namespace {

// Takes the lock of a mark; 0 or the system's error. A clean-up elsewhere
// holds it only for the instant in which it checks and removes a leftover, so
// a refusal is tried again for a moment; after that somebody holds the new
// file for good.
int TravarMarca(int pDescritor) {
  const auto vLimite = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    if (::flock(pDescritor, LOCK_EX | LOCK_NB) == 0)
      return 0;
    const int e = errno;
    if (e != EWOULDBLOCK && e != EINTR)
      return e;
    if (std::chrono::steady_clock::now() >= vLimite)
      return EBUSY;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

} // namespace
#endif

TArquivoEmUso::TArquivoEmUso(const QString &pArquivo) : FArquivo(pArquivo) {
#ifdef _WIN32
  FEscrita = CriarArquivoExclusivo(pArquivo);
  // The writing handle shares no deletion, so the name still reaches this
  // file when the mark opens it.
  void *vMarca = nullptr;
  if (const win32::TErro e = win32::MarcarEmUso(Largo(pArquivo), vMarca)) {
    FEscrita.reset();
    QFile::remove(pArquivo);
    throw EErro(textos::FalhaAoAbrir(pArquivo, TextoDoSistema(e)));
  }
  FMarca = reinterpret_cast<intptr_t>(vMarca);
#else
  // Between the creation and the lock a clean-up may take the new file for a
  // leftover and remove it; the lock then finds it without a name, and the
  // file is made again.
  for (int vTentativa = 1;; ++vTentativa) {
    FEscrita = CriarArquivoExclusivo(pArquivo);
    // A descriptor of its own that shares the open file, and so the lock,
    // with the writing one: the lock stays when that one is closed.
    TDescritor d;
    d.fd = ::fcntl(FEscrita->handle(), F_DUPFD_CLOEXEC, 0);
    int e = d.fd < 0 ? errno : TravarMarca(d.fd);
    struct stat st {};
    if (e == 0 && ::fstat(d.fd, &st) != 0)
      e = errno;
    if (e == 0 && st.st_nlink > 0) {
      FMarca = d.fd;
      d.fd = -1;
      return;
    }
    FEscrita.reset();
    if (e != 0) {
      ::unlink(QFile::encodeName(pArquivo).constData());
      throw EErro(textos::FalhaAoCriar(pArquivo, TextoDoSistema(e)));
    }
    if (vTentativa == 3)
      throw EErro(QString("Não foi possível criar o arquivo \"%1\": outro processo o removeu "
                          "logo depois de criado.")
                      .arg(pArquivo));
  }
#endif
}

void TArquivoEmUso::FecharEscrita() {
  if (FEscrita)
    FEscrita->close();
}

TArquivoEmUso::~TArquivoEmUso() {
  FEscrita.reset();
#ifdef _WIN32
  // The mark shares no deletion: it goes first. A clean-up that takes the
  // file in between removes what is being removed anyway.
  win32::SoltarMarca(reinterpret_cast<void *>(FMarca));
  win32::RemoverSeLivre(Largo(FArquivo));
#else
  // Removed while still marked, so no clean-up is halfway through with it.
  ::unlink(QFile::encodeName(FArquivo).constData());
  ::close(int(FMarca));
#endif
}

bool RemoverSeLivre(const QString &pArquivo) {
#ifdef _WIN32
  return win32::RemoverSeLivre(Largo(pArquivo)) == 0;
#else
  const QByteArray vNome = QFile::encodeName(pArquivo);
  TDescritor d;
  // Never through a link, and never waiting on a device or a pipe.
  d.fd = ::open(vNome.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (d.fd < 0) {
    if (errno == ENOENT)
      return true;
    // A link of such a name is nobody's copy: the link goes, not its target.
    if (errno == ELOOP)
      return ::unlink(vNome.constData()) == 0 || errno == ENOENT;
    return false;
  }
  if (::flock(d.fd, LOCK_EX | LOCK_NB) != 0)
    return false;
  // The name must still reach the file whose lock was taken.
  struct stat vAberto {};
  struct stat vNomeado {};
  if (::fstat(d.fd, &vAberto) != 0 || ::lstat(vNome.constData(), &vNomeado) != 0 ||
      vAberto.st_dev != vNomeado.st_dev || vAberto.st_ino != vNomeado.st_ino)
    return false;
  return ::unlink(vNome.constData()) == 0 || errno == ENOENT;
#endif
}

QByteArray NomeParaBiblioteca(const QString &pNome) {
#ifdef _WIN32
  return QString::fromStdWString(win32::CaminhoLongo(Largo(pNome))).toUtf8();
#else
  return QFile::encodeName(pNome);
#endif
}

TInfoArquivo InfoArquivo(const QString &pArquivo) {
  TInfoArquivo r;
#ifdef _WIN32
  win32::TInfoArquivo vInfo;
  win32::TErro e = win32::InfoArquivo(Largo(pArquivo), vInfo);
  if (e == 0 && vInfo.Pasta)
    e = win32::cErroPasta;
  if (e != 0)
    throw EErro(textos::FalhaAoAbrir(pArquivo, TextoDoSistema(e)));
  r.Regular = true;
  r.Tamanho = vInfo.Tamanho;
  r.Modificado = std::time_t(vInfo.ModificadoUnix);
#else
  struct stat st {};
  if (::stat(QFile::encodeName(pArquivo).constData(), &st) != 0)
    throw EErro(textos::FalhaAoAbrir(pArquivo, TextoDoSistema()));
  if (!S_ISREG(st.st_mode))
    throw EErro(
        textos::FalhaAoAbrir(pArquivo, TextoDoSistema(S_ISDIR(st.st_mode) ? EISDIR : EINVAL)));
  r.Regular = true;
  r.Tamanho = int64_t(st.st_size);
  r.Modificado = st.st_mtime;
  r.ModoUnix = uint32_t(st.st_mode);
#endif
  return r;
}

bool LegivelPorOutros([[maybe_unused]] const QString &pArquivo) {
#ifdef _WIN32
  return false;
#else
  struct stat st {};
  if (::stat(QFile::encodeName(pArquivo).constData(), &st) != 0)
    return false;
  return (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
#endif
}

} // namespace plataforma
