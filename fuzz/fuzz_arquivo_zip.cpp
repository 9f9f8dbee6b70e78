// The archive reader of the verification and of "--restaurar": hostile
// archives (sizes declared far beyond the data, Zip64 fields, truncated
// entries, names that climb out of the folder) must be refused with a
// message or unpacked inside the folder given, nowhere else. Memory is
// bounded by the fuzzer's -rss_limit_mb; what the reader writes goes to a
// scratch folder emptied for every input.
#include "uArquivoZip.h"
#include "uErro.h"
#include "uFuzz.h"

#include <QDirIterator>
#include <zip.h>

namespace {
// What the folder holds, by relative path, recursively.
QStringList Conteudo(const QString &pPasta) {
  QStringList r;
  QDirIterator it(pPasta, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext())
    r << QDir(pPasta).relativeFilePath(it.next());
  r.sort();
  return r;
}
// The largest size an entry of the archive declares, as libzip reads the
// headers (0 when it cannot open it): no unpacked file may be larger.
zip_uint64_t MaiorDeclarado(const QString &pZip) {
  zip_t *z = zip_open(QFile::encodeName(pZip).constData(), ZIP_RDONLY, nullptr);
  if (!z)
    return 0;
  zip_uint64_t r = 0;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t s;
    if (zip_stat_index(z, zip_uint64_t(i), 0, &s) == 0 && (s.valid & ZIP_STAT_SIZE))
      r = std::max(r, s.size);
  }
  zip_discard(z);
  return r;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pDados, size_t pTamanho) {
  const QString &vPasta = fuzz::Pasta();
  fuzz::Esvaziar(vPasta);
  // The unpacking goes two levels down, so that a name climbing one or two
  // levels would land where the check below sees it.
  const QString vZip = vPasta + "orvo_quarta-feira.zip";
  const QString vDestino = vPasta + "a/b/";
  fuzz::Gravar(vZip, fuzz::Bytes(pDados, pTamanho));
  QDir().mkpath(vDestino);

  // Each reader without a password and with the one the encrypted seeds were
  // made with, so that mutated encrypted entries reach the decryption, the
  // inflating behind it and the HMAC check, not only the password verifier.
  for (const QString &vSenha : {QString(), QString("fuzz")}) {
    // The read-back of a fresh archive.
    try {
      arquivozip::LerDeVolta(vZip, "orvo.fbk", arquivozip::TResumoZip{}, nullptr, vSenha);
    } catch (const EErro &) {
    }
    // The status report's cheap check of every archive it lists.
    try {
      arquivozip::ConferirAbertura(vZip, "orvo.fbk", vSenha);
    } catch (const EErro &) {
    }
    // The test restore's unpacking, with and without the read-back.
    for (const bool vComLeitura : {false, true}) {
      QFile vSaida(vDestino + (vComLeitura ? "orvo_lido.fbk" : "orvo_descompactado.fbk"));
      if (!vSaida.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fuzz::Falhar("saída não abriu", __FILE__, __LINE__);
      const arquivozip::TResumoZip vEsperado{};
      try {
        arquivozip::ExtrairEntrada(vZip, "orvo.fbk", vSaida, vSaida.fileName(), nullptr,
                                   vComLeitura ? &vEsperado : nullptr, vSenha);
      } catch (const EErro &) {
      }
    }
    // Every entry into the folder.
    try {
      arquivozip::ExtrairTudo(vZip, vDestino, nullptr, vSenha);
    } catch (const EErro &) {
    }
  }
  const zip_uint64_t vLimite = MaiorDeclarado(vZip);
  for (const QString &vNome : Conteudo(vPasta)) {
    const QFileInfo vInfo(vPasta + vNome);
    if (vInfo.isFile() && vNome != "orvo_quarta-feira.zip")
      FUZZ_EXIGIR(zip_uint64_t(vInfo.size()) <= vLimite);
    FUZZ_EXIGIR(vNome == "orvo_quarta-feira.zip" || vNome == "a" || vNome == "a/b" ||
                vNome.startsWith("a/b/"));
  }
  return 0;
}
