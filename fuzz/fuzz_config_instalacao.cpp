// The installation settings ("orvobackup.ini") as every reader of them
// takes the file: every declared key, the database account, the portal's
// time limits and CA file, and the cipher offset.
#include "uConfigInstalacao.h"
#include "uConfigPortal.h"
#include "uCrypt.h"
#include "uErro.h"
#include "uFuzz.h"
#include "uPlataforma.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pDados, size_t pTamanho) {
  // The file is read beside the executable: here, the scratch folder.
  static const bool vPronto = (plataforma::DefinirPastaExecutavel(fuzz::Pasta()), true);
  (void)vPronto;
  fuzz::Gravar(TConfigInstalacao::Arquivo(), fuzz::Bytes(pDados, pTamanho));

  for (const cfg::TChaveConfig *c : cfg::Esquema()) {
    if (c->Arquivo != cfg::TArquivoConfig::Instalacao)
      continue;
    FUZZ_EXIGIR(TConfigInstalacao::Valor(*c).size() <= 2047);
    const QString v = TConfigInstalacao::Valor(QString::fromLatin1(c->Secao),
                                               QString::fromLatin1(c->Chave), "padrão");
    FUZZ_EXIGIR(v.size() <= 2047);
  }
  TConfigInstalacao::UsuarioBanco();
  TConfigInstalacao::SenhaBanco();
  TConfigInstalacao::SenhaRestauracao();
  TConfigInstalacao::AvisoPermissoes();
  FUZZ_EXIGIR(configportal::TempoConexao() > 0);
  FUZZ_EXIGIR(configportal::TempoTotal() > 0);
  configportal::ArquivoCA();
  try {
    TCrypt::OffsetCifra();
  } catch (const EErro &e) {
    FUZZ_EXIGIR(e.Mensagem().contains("OFFSET_CIFRA"));
  }
  return 0;
}
