#include "uArquivos.h"

#include "uArquivoZip.h"
#include "uArquivosSistema.h"
#include "uCancelamento.h"
#include "uErro.h"
#include "uPlataforma.h"
#include "uRegional.h"
#include "uTextosArquivo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <zlib.h>

namespace arquivos {

namespace {
// Removes the temporary file on every way out that did not rename it.
struct TTemporario {
  // Empty means there is nothing to remove; the copy clears it once the rename is done.
  QString Nome;
  ~TTemporario() {
    if (!Nome.isEmpty())
      QFile::remove(Nome);
  }
};
// Equal when only the case of the letters a to z differs.
bool IguaisSemCaixa(const QString &a, const QString &b) {
  if (a.size() != b.size())
    return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    char16_t x = a[i].unicode();
    char16_t y = b[i].unicode();
    // Adding 32 turns A (65) into a (97). Accented letters are left alone, so Ç and ç count as
    // different.
    if (x >= u'A' && x <= u'Z')
      x = char16_t(x + 32);
    if (y >= u'A' && y <= u'Z')
      y = char16_t(y + 32);
    if (x != y)
      return false;
  }
  return true;
}

} // namespace

void CopiarSubstituindo(const QString &pOrigem, const QString &pDestino,
                        const TCancelamento *pCancelamento,
                        const std::function<void(const QString &pCopia)> &pConferir) {
  QFile vOrigem(pOrigem);
  if (!vOrigem.open(QIODevice::ReadOnly))
    throw EErro(textos::FalhaAoAbrir(pOrigem, vOrigem.errorString()));
  // A name of the same family as the archive writer's, so that what a killed
  // run leaves behind is found and removed by the next (RemoverSobras).
  TTemporario vTemporario{pDestino + ".tmp"};
  QFile::remove(vTemporario.Nome);
  QFile vDestino(vTemporario.Nome);
  if (!vDestino.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    throw EErro(textos::FalhaAoCriar(pDestino, vDestino.errorString()));
  QByteArray vBloco(1 << 20, Qt::Uninitialized);
  arquivozip::TResumoZip vLido;
  uLong vCrc = crc32(0L, Z_NULL, 0);
  for (;;) {
    VerificarCancelamento(pCancelamento);
    const qint64 n = vOrigem.read(vBloco.data(), vBloco.size());
    if (n < 0)
      throw EErro(textos::FalhaAoLer(pOrigem, vOrigem.errorString()));
    if (n == 0)
      break;
    vCrc = crc32(vCrc, reinterpret_cast<const Bytef *>(vBloco.constData()), uInt(n));
    vLido.Tamanho += n;
    if (vDestino.write(vBloco.constData(), n) != n)
      throw EErro(textos::FalhaAoGravar(pDestino, vDestino.errorString()));
  }
  const bool vGravado = vDestino.flush();
  vDestino.close();
  if (!vGravado || vDestino.error() != QFileDevice::NoError)
    throw EErro(textos::FalhaAoGravar(pDestino, vDestino.errorString()));
  // On disk, and read back whole by its name, before it takes the old file's
  // place.
  plataforma::GravarNoDisco(vTemporario.Nome);
  vLido.Crc = std::uint32_t(vCrc);
  const arquivozip::TResumoZip vRelido = arquivozip::ResumoDoArquivo(
      vTemporario.Nome, [pCancelamento](qint64) { VerificarCancelamento(pCancelamento); });
  if (vRelido.Tamanho != vLido.Tamanho || vRelido.Crc != vLido.Crc)
    throw EErro(QString("A cópia \"%1\", lida de volta, não confere com \"%2\". O arquivo "
                        "anterior foi mantido.")
                    .arg(vTemporario.Nome, pOrigem));
  // The bytes read back match those read from pOrigem; whether they are the
  // archive the run verified, only its own CRC-32 and sizes tell (a source
  // read wrongly would match itself).
  if (pConferir)
    pConferir(vTemporario.Nome);
  plataforma::Substituir(vTemporario.Nome, pDestino);
  vTemporario.Nome.clear();
}

void RemoverSobras(const QString &pArquivo) {
  const QFileInfo vArquivo(pArquivo);
  const QString vPrefixo = vArquivo.fileName() + ".tmp";
  const QDir vPasta = vArquivo.absoluteDir();
  // System is needed to list links whose target is gone.
  const QStringList vNomes = vPasta.entryList(QDir::Files | QDir::System | QDir::Hidden);
  for (const QString &vNome : vNomes)
    if (vNome.startsWith(vPrefixo, Qt::CaseSensitive))
      QFile::remove(vPasta.filePath(vNome));
}

QString PastaDestino(const QString &pCaminho) {
  if (pCaminho != "./backup/")
    return pCaminho;
  const QChar s = plataforma::SeparadorPasta();
  return plataforma::PastaExecutavel() + s + "backup" + s;
}

QString ArquivoDaSemana(const QString &pPasta) {
  // No separator is added, so pPasta must end with one, or its last part becomes the start of the
  // file name. The date is read at each call: calls before and after midnight give different
  // names.
  return pPasta + "orvo_" + regional::NomeDiaSemana(regional::Agora().date()) + ".zip";
}

bool MesmoDestino(const QString &pDestino1, const QString &pDestino2) {
  if (IguaisSemCaixa(pDestino1, pDestino2))
    return true;
  const QString vPasta1 = PastaDoCaminho(pDestino1);
  const QString vPasta2 = PastaDoCaminho(pDestino2);
  // With /b a link to /a, "/a/x" and "/b/x" have equal tails and one folder, so they match; "/a/x"
  // and "/a/y" do not. Two different texts without a folder part never match.
  return !vPasta1.isEmpty() && !vPasta2.isEmpty() &&
         IguaisSemCaixa(pDestino1.mid(vPasta1.size()), pDestino2.mid(vPasta2.size())) &&
         plataforma::MesmoArquivo(vPasta1, vPasta2);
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
  // "/mnt/b/dia" stops at index 6 and gives "/mnt/b/". Without a separator i ends at -1 and the
  // result is empty.
  return pCaminho.left(i + 1);
}

} // namespace arquivos
