#include "uArquivos.h"

#include "uArquivosSistema.h"
#include "uErro.h"

#include <QFile>
#include <QSaveFile>

namespace arquivos {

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
  plataforma::SincronizarPasta(pDestino);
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
