#pragma once
// What the fuzz targets share: a scratch folder of the process, writing an
// input to a file, and a property check that ends the run as a crash, so the
// fuzzer keeps the input that broke it.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

// Created on first use under TMPDIR, removed when the process ends normally.
inline const QString &Pasta() {
  static QTemporaryDir vPasta(QDir::tempPath() + "/orvo_fuzz_XXXXXX");
  static const QString vCaminho = vPasta.path() + "/";
  if (!vPasta.isValid()) {
    std::fprintf(stderr, "sem pasta temporária: %s\n", qPrintable(vPasta.errorString()));
    std::abort();
  }
  return vCaminho;
}

inline QByteArray Bytes(const uint8_t *pDados, size_t pTamanho) {
  return QByteArray(reinterpret_cast<const char *>(pDados), qsizetype(pTamanho));
}

inline void Gravar(const QString &pArquivo, const QByteArray &pBytes) {
  QFile f(pArquivo);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(pBytes) != pBytes.size()) {
    std::fprintf(stderr, "não gravou %s\n", qPrintable(pArquivo));
    std::abort();
  }
}

// Everything inside pPasta goes; the folder itself stays.
inline void Esvaziar(const QString &pPasta) {
  QDir d(pPasta);
  for (const QFileInfo &i :
       d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
    if (i.isDir() && !i.isSymLink())
      QDir(i.filePath()).removeRecursively();
    else
      d.remove(i.fileName());
  }
}

[[noreturn]] inline void Falhar(const char *pCondicao, const char *pArquivo, int pLinha) {
  std::fprintf(stderr, "%s:%d: propriedade violada: %s\n", pArquivo, pLinha, pCondicao);
  std::abort();
}

} // namespace fuzz

#define FUZZ_EXIGIR(c)                                                                             \
  do {                                                                                             \
    if (!(c))                                                                                      \
      ::fuzz::Falhar(#c, __FILE__, __LINE__);                                                      \
  } while (0)
