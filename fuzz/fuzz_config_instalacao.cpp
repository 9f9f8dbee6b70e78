// The installation settings ("orvobackup.ini") as every reader of them
// takes the file: the database account, the portal's keys, the time limits
// and the cipher offset.
#include "uClienteHttp.h"
#include "uConfigInstalacao.h"
#include "uCrypt.h"
#include "uErro.h"
#include "uFuzz.h"
#include "uPlataforma.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pDados, size_t pTamanho) {
  // The file is read beside the executable: here, the scratch folder.
  static const bool vPronto = (plataforma::DefinirPastaExecutavel(fuzz::Pasta()), true);
  (void)vPronto;
  fuzz::Gravar(TConfigInstalacao::Arquivo(), fuzz::Bytes(pDados, pTamanho));

  static const char *const cChaves[][2] = {
      {"BANCO", "USUARIO"},      {"BANCO", "SENHA"},           {"BANCO", "SENHA_RESTAURACAO"},
      {"PORTAL", "HOST"},        {"PORTAL", "USUARIO"},        {"PORTAL", "SENHA"},
      {"PORTAL", "IP_EXCLUIDO"}, {"PORTAL", "URL_IP_EXTERNO"}, {"SUPERVISOR", "KD"},
      {"SUPERVISOR", "P1"},      {"SUPERVISOR", "Q6"},
  };
  for (const auto &c : cChaves) {
    const QString v = TConfigInstalacao::Valor(c[0], c[1], "padrão");
    FUZZ_EXIGIR(v.size() <= 2047);
  }
  TConfigInstalacao::UsuarioBanco();
  TConfigInstalacao::SenhaBanco();
  TConfigInstalacao::SenhaRestauracao();
  TConfigInstalacao::AvisoPermissoes();
  FUZZ_EXIGIR(clientehttp::TempoConexao() > 0);
  FUZZ_EXIGIR(clientehttp::TempoTotal() > 0);
  clientehttp::ArquivoCA();
  try {
    TCrypt::OffsetCifra();
  } catch (const EErro &e) {
    FUZZ_EXIGIR(e.Mensagem().contains("OFFSET_CIFRA"));
  }
  return 0;
}
