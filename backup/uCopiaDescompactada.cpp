/*
 * Holds an archive's orvo.fbk unpacked on disk for exactly as long as the object lives, with a
 * sweep by name pattern for files whose process died before the destructor ran.
 */
#include "uCopiaDescompactada.h"

#include "uArquivoZip.h"
#include "uArquivosSistema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {
const QString cPrefixo = "orvo_descompactado_";
const QString cSufixo = ".fbk";
} // namespace

TCopiaDescompactada::TCopiaDescompactada(const QString &pArquivoZip, const QString &pPasta,
                                         const TCancelamento *pCancelamento,
                                         const arquivozip::TResumoZip *pEsperado)
    : FPasta(pPasta) {
  // Unpredictable, so that nobody can plant a link under it beforehand; the
  // exclusive create refuses one anyway.
  const quint64 vAleatorio = QRandomGenerator::system()->generate64();
  // Padded to 16 hex digits because NomeDaClasse checks the length: 0xabc becomes
  // 0000000000000abc.
  FNome = cPrefixo + QString::number(vAleatorio, 16).rightJustified(16, u'0') + cSufixo;
  std::unique_ptr<QFile> vSaida = plataforma::CriarArquivoExclusivo(Caminho());
  try {
    arquivozip::ExtrairEntrada(pArquivoZip, "orvo.fbk", *vSaida, Caminho(), pCancelamento,
                               pEsperado);
    vSaida->close();
  } catch (...) {
    // A throwing constructor gets no destructor call, so the partial file is removed here, and
    // closed first because Windows refuses to delete an open file.
    vSaida.reset();
    QFile::remove(Caminho());
    throw;
  }
}

TCopiaDescompactada::~TCopiaDescompactada() { QFile::remove(Caminho()); }

bool TCopiaDescompactada::NomeDaClasse(const QString &pNome) {
  return pNome.startsWith(cPrefixo) && pNome.endsWith(cSufixo) &&
         pNome.size() == cPrefixo.size() + 16 + cSufixo.size();
}

void TCopiaDescompactada::RemoverSobras(const QString &pPasta) {
  const QDir vPasta(pPasta);
  // The wildcard accepts any middle part, so NomeDaClasse narrows the list; QDir::System also
  // brings in links whose target is gone.
  const QStringList vNomes =
      vPasta.entryList({cPrefixo + "*" + cSufixo}, QDir::Files | QDir::System | QDir::Hidden);
  for (const QString &vNome : vNomes)
    if (NomeDaClasse(vNome))
      QFile::remove(vPasta.filePath(vNome));
}
