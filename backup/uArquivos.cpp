/*
 * Copies a file so that its target changes only once the new content is complete, and works out
 * the paths the backup uses. The copy goes to a ".tmp" name beside the target, is put on disk and
 * then replaces the target; RemoverSobras looks for that same suffix, so the two must change
 * together. The path functions only build text and expect folders to end with a separator.
 */
#include "uArquivos.h"

#include "uArquivosSistema.h"
#include "uCancelamento.h"
#include "uErro.h"
#include "uPlataforma.h"
#include "uRegional.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace arquivos {

namespace {
// Removes the temporary file on every way out that did not rename it.
struct TTemporario {
  // Empty means there is nothing left to remove; it is cleared once the rename has succeeded.
  QString Nome;
  ~TTemporario() {
    if (!Nome.isEmpty())
      QFile::remove(Nome);
  }
};
} // namespace

void CopiarSubstituindo(const QString &pOrigem, const QString &pDestino,
                        const TCancelamento *pCancelamento) {
  QFile vOrigem(pOrigem);
  if (!vOrigem.open(QIODevice::ReadOnly))
    throw EErro(
        QString("Não foi possível abrir o arquivo \"%1\". %2").arg(pOrigem, vOrigem.errorString()));
  // A name of the same family as the archive writer's, so that what a killed
  // run leaves behind is found and removed by the next (RemoverSobras).
  TTemporario vTemporario{pDestino + ".tmp"};
  // NewOnly below refuses an existing file, so a leftover of the same name has to go first.
  QFile::remove(vTemporario.Nome);
  QFile vDestino(vTemporario.Nome);
  if (!vDestino.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    throw EErro(QString("Não foi possível criar o arquivo \"%1\". %2")
                    .arg(pDestino, vDestino.errorString()));
  QByteArray vBloco(1 << 20, Qt::Uninitialized);
  for (;;) {
    VerificarCancelamento(pCancelamento);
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
  // The file is closed before the rename, as Windows may refuse to rename an open one, and its
  // error is checked after closing so that a failed write never replaces the target.
  const bool vGravado = vDestino.flush();
  vDestino.close();
  if (!vGravado || vDestino.error() != QFileDevice::NoError)
    throw EErro(QString("Não foi possível gravar o arquivo \"%1\". %2")
                    .arg(pDestino, vDestino.errorString()));
  // On disk before it takes the old file's place.
  plataforma::GravarNoDisco(vTemporario.Nome);
  plataforma::Substituir(vTemporario.Nome, pDestino);
  vTemporario.Nome.clear();
}

// Matches by prefix: for "x.zip" both "x.zip.tmp" and "x.zip.tmpA1" go. It must not run while
// another copy to the same target is being written, as that one's temporary file matches too. A
// file that cannot be removed is passed over.
void RemoverSobras(const QString &pArquivo) {
  const QFileInfo vArquivo(pArquivo);
  const QString vPrefixo = vArquivo.fileName() + ".tmp";
  const QDir vPasta = vArquivo.absoluteDir();
  const QStringList vNomes = vPasta.entryList(QDir::Files | QDir::System | QDir::Hidden);
  for (const QString &vNome : vNomes)
    if (vNome.startsWith(vPrefixo, Qt::CaseSensitive))
      QFile::remove(vPasta.filePath(vNome));
}

QString PastaDestino(const QString &pCaminho) {
  // Only this exact text is tied to the program's folder instead of the working directory;
  // "./backup" without the final slash is returned as it is.
  if (pCaminho != "./backup/")
    return pCaminho;
  const QChar s = plataforma::SeparadorPasta();
  return plataforma::PastaExecutavel() + s + "backup" + s;
}

QString ArquivoDaSemana(const QString &pPasta) {
  return pPasta + "orvo_" + regional::NomeDiaSemana(regional::Agora().date()) + ".zip";
}

// For "/a/b.zip" the scan from the end stops at index 2 and gives "/a/"; for "b.zip" it runs down
// to -1 and gives an empty text.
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
