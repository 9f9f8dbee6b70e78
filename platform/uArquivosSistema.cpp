#include "uArquivosSistema.h"

#include "uErro.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace plataforma {

namespace {

#ifdef _WIN32
QString TextoDoSistema() {
  wchar_t *vTexto = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, GetLastError(), 0, reinterpret_cast<LPWSTR>(&vTexto), 0, nullptr);
  const QString r = n ? QString::fromWCharArray(vTexto, int(n)).trimmed() : QString();
  LocalFree(vTexto);
  return r;
}

struct TManipulador {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~TManipulador() {
    if (h != INVALID_HANDLE_VALUE)
      CloseHandle(h);
  }
};

std::wstring Largo(const QString &s) { return s.toStdWString(); }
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

QString FalhaGravar(const QString &pArquivo, const QString &pMotivo) {
  return QString("Não foi possível gravar o arquivo \"%1\". %2").arg(pArquivo, pMotivo);
}

} // namespace

bool MesmoArquivo(const QString &pNome1, const QString &pNome2) {
#ifdef _WIN32
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  auto Ler = [](const QString &pNome, BY_HANDLE_FILE_INFORMATION &pInfo) {
    TManipulador m;
    m.h =
        CreateFileW(Largo(pNome).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return m.h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(m.h, &pInfo);
  };
  if (!Ler(pNome1, a) || !Ler(pNome2, b))
    return false;
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
#else
  struct stat a {};
  struct stat b {};
  if (::stat(QFile::encodeName(pNome1).constData(), &a) != 0 ||
      ::stat(QFile::encodeName(pNome2).constData(), &b) != 0)
    return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
#endif
}

void GravarNoDisco(const QString &pArquivo) {
#ifdef _WIN32
  TManipulador m;
  m.h = CreateFileW(Largo(pArquivo).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (m.h == INVALID_HANDLE_VALUE || !FlushFileBuffers(m.h))
    throw EErro(FalhaGravar(pArquivo, TextoDoSistema()));
#else
  TDescritor d;
  d.fd = ::open(QFile::encodeName(pArquivo).constData(), O_RDONLY);
  if (d.fd < 0 || ::fsync(d.fd) != 0)
    throw EErro(FalhaGravar(pArquivo, TextoDoSistema()));
#endif
}

void Substituir(const QString &pTemporario, const QString &pDestino) {
  const QString vFalha = QString("Não foi possível substituir o arquivo \"%1\". %2");
#ifdef _WIN32
  if (!MoveFileExW(Largo(pTemporario).c_str(), Largo(pDestino).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    throw EErro(vFalha.arg(pDestino, TextoDoSistema()));
#else
  if (std::rename(QFile::encodeName(pTemporario).constData(),
                  QFile::encodeName(pDestino).constData()) != 0)
    throw EErro(vFalha.arg(pDestino, TextoDoSistema()));
  SincronizarPasta(pDestino);
#endif
}

void RenomearSemSubstituir(const QString &pOrigem, const QString &pDestino) {
  const QString vFalha = QString("Não foi possível renomear o arquivo \"%1\". %2");
#ifdef _WIN32
  // Without MOVEFILE_REPLACE_EXISTING an existing name makes it fail.
  if (!MoveFileExW(Largo(pOrigem).c_str(), Largo(pDestino).c_str(), MOVEFILE_WRITE_THROUGH))
    throw EErro(vFalha.arg(pOrigem, TextoDoSistema()));
#else
  if (::renameat2(AT_FDCWD, QFile::encodeName(pOrigem).constData(), AT_FDCWD,
                  QFile::encodeName(pDestino).constData(), RENAME_NOREPLACE) != 0)
    throw EErro(vFalha.arg(pOrigem, TextoDoSistema()));
  SincronizarPasta(pDestino);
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

std::unique_ptr<QFile> CriarArquivoExclusivo(const QString &pArquivo) {
  const QString vFalha = QString("Não foi possível criar o arquivo \"%1\". %2");
  auto vArquivo = std::make_unique<QFile>();
#ifdef _WIN32
  // CREATE_NEW fails on any existing name, a link included; the file's
  // rights are those the folder passes on.
  HANDLE h = CreateFileW(Largo(pArquivo).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    throw EErro(vFalha.arg(pArquivo, TextoDoSistema()));
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    throw EErro(vFalha.arg(pArquivo, QString::fromLocal8Bit(std::strerror(errno))));
  }
#else
  const int fd = ::open(QFile::encodeName(pArquivo).constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0)
    throw EErro(vFalha.arg(pArquivo, TextoDoSistema()));
  // The mode asked for, whatever the process's umask.
  if (::fchmod(fd, 0644) != 0) {
    const int e = errno;
    ::close(fd);
    ::unlink(QFile::encodeName(pArquivo).constData());
    throw EErro(vFalha.arg(pArquivo, TextoDoSistema(e)));
  }
#endif
  if (!vArquivo->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
#ifdef _WIN32
    _close(fd);
#else
    ::close(fd);
#endif
    throw EErro(vFalha.arg(pArquivo, vArquivo->errorString()));
  }
  return vArquivo;
}

TInfoArquivo InfoArquivo(const QString &pArquivo) {
  const QString vFalha = QString("Não foi possível abrir o arquivo \"%1\". %2");
  TInfoArquivo r;
#ifdef _WIN32
  WIN32_FILE_ATTRIBUTE_DATA d{};
  if (!GetFileAttributesExW(Largo(pArquivo).c_str(), GetFileExInfoStandard, &d))
    throw EErro(vFalha.arg(pArquivo, TextoDoSistema()));
  if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    SetLastError(ERROR_DIRECTORY);
    throw EErro(vFalha.arg(pArquivo, TextoDoSistema()));
  }
  r.Regular = true;
  r.Tamanho = (int64_t(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
  const uint64_t t =
      (uint64_t(d.ftLastWriteTime.dwHighDateTime) << 32) | d.ftLastWriteTime.dwLowDateTime;
  r.Modificado = std::time_t((t - 116444736000000000ULL) / 10000000ULL);
#else
  struct stat st {};
  if (::stat(QFile::encodeName(pArquivo).constData(), &st) != 0)
    throw EErro(vFalha.arg(pArquivo, TextoDoSistema()));
  if (!S_ISREG(st.st_mode))
    throw EErro(vFalha.arg(pArquivo, TextoDoSistema(S_ISDIR(st.st_mode) ? EISDIR : EINVAL)));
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
