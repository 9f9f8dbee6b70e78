#include "uArquivos.h"

#include "uErro.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace arquivos {

namespace {
struct TDescritor {
  int fd = -1;
  TDescritor() = default;
  TDescritor(const TDescritor &) = delete;
  TDescritor &operator=(const TDescritor &) = delete;
  ~TDescritor() {
    if (fd >= 0)
      ::close(fd);
  }
};

void SincronizarPasta(const QString &pArquivo) {
  // Best effort: the rename is already done; not every file system lets a
  // folder be flushed.
  QString vPasta = QFileInfo(pArquivo).absolutePath();
  TDescritor d;
  d.fd = ::open(QFile::encodeName(vPasta).constData(), O_RDONLY | O_DIRECTORY);
  if (d.fd >= 0)
    ::fsync(d.fd);
}
} // namespace

QString TextoDoSistema(int pErro) { return QString::fromLocal8Bit(std::strerror(pErro)); }

bool MesmoArquivo(const QString &pNome1, const QString &pNome2) {
  struct stat a {};
  struct stat b {};
  if (::stat(QFile::encodeName(pNome1).constData(), &a) != 0 ||
      ::stat(QFile::encodeName(pNome2).constData(), &b) != 0)
    return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void CopiarSubstituindo(const QString &pOrigem, const QString &pDestino) {
  QFile vOrigem(pOrigem);
  if (!vOrigem.open(QIODevice::ReadOnly))
    throw EErro(
        QString("Não foi possível abrir o arquivo \"%1\". %2").arg(pOrigem, vOrigem.errorString()));
  QSaveFile vDestino(pDestino);
  if (!vDestino.open(QIODevice::WriteOnly))
    throw EErro(QString("Não foi possível criar o arquivo \"%1\". %2")
                    .arg(pDestino, vDestino.errorString()));
  QByteArray vBloco(1 << 20, Qt::Uninitialized);
  for (;;) {
    const qint64 n = vOrigem.read(vBloco.data(), vBloco.size());
    if (n < 0)
      throw EErro(
          QString("Não foi possível ler o arquivo \"%1\". %2").arg(pOrigem, vOrigem.errorString()));
    if (n == 0)
      break;
    if (vDestino.write(vBloco.constData(), n) != n)
      throw EErro(QString("Não foi possível gravar o arquivo \"%1\". %2")
                      .arg(pDestino, vDestino.errorString()));
  }
  // commit() flushes the data to disk before it renames the file into place.
  if (!vDestino.commit())
    throw EErro(QString("Não foi possível gravar o arquivo \"%1\". %2")
                    .arg(pDestino, vDestino.errorString()));
  SincronizarPasta(pDestino);
}

void GravarNoDisco(const QString &pArquivo) {
  TDescritor d;
  d.fd = ::open(QFile::encodeName(pArquivo).constData(), O_RDONLY);
  if (d.fd < 0 || ::fsync(d.fd) != 0)
    throw EErro(QString("Não foi possível gravar o arquivo \"%1\". %2")
                    .arg(pArquivo, TextoDoSistema(errno)));
}

void Substituir(const QString &pTemporario, const QString &pDestino) {
  if (std::rename(QFile::encodeName(pTemporario).constData(),
                  QFile::encodeName(pDestino).constData()) != 0)
    throw EErro(QString("Não foi possível substituir o arquivo \"%1\". %2")
                    .arg(pDestino, TextoDoSistema(errno)));
  SincronizarPasta(pDestino);
}

QString PastaDoCaminho(const QString &pCaminho) {
  qsizetype i = pCaminho.size() - 1;
  for (; i >= 0; --i) {
    const QChar c = pCaminho[i];
#ifdef _WIN32
    if (c == u'\\' || c == u'/' || (c == u':' && i == 1))
      break;
#else
    if (c == u'/')
      break;
#endif
  }
  return pCaminho.left(i + 1);
}

} // namespace arquivos
