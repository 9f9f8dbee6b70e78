// The suite's "orvo.ini": the database's folder and host, and the portal's
// base address.
#include "uBackupHttp.h"
#include "uDados.h"
#include "uFuzz.h"
#include "uPlataforma.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pDados, size_t pTamanho) {
  static const bool vPronto = (plataforma::DefinirPastaExecutavel(fuzz::Pasta()), true);
  (void)vPronto;
  fuzz::Gravar(plataforma::PastaExecutavel() + "orvo.ini", fuzz::Bytes(pDados, pTamanho));

  const TDadosIni vIni = TdmDados::PegarDadosIni();
  FUZZ_EXIGIR(!vIni.IPServidor.isEmpty());
  FUZZ_EXIGIR(vIni.CaminhoBD.size() <= 2047 && vIni.IPServidor.size() <= 2047);
  FUZZ_EXIGIR(TBackupHttp().GetUrl("/register_backup").endsWith("/register_backup"));
  return 0;
}
