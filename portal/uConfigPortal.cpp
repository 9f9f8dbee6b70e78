#include "uConfigPortal.h"

#include "uConfigInstalacao.h"

namespace {
long Segundos(const cfg::TChaveConfig &pChave) {
  bool vOk = false;
  const long v = TConfigInstalacao::Valor(pChave).trimmed().toLong(&vOk);
  return vOk && v > 0 ? v : QString::fromLatin1(pChave.Padrao).toLong();
}
} // namespace

namespace configportal {
QString ArquivoCA() {
  return clientehttp::CaminhoArquivoCA(TConfigInstalacao::Valor(cfg::cPortalCaCertificados));
}
long TempoConexao() { return Segundos(cfg::cPortalTempoConexao); }
long TempoTotal() { return Segundos(cfg::cPortalTempoTotal); }

void Configurar(TClienteHttp &pCliente) {
  pCliente.DefinirArquivoCA(ArquivoCA());
  pCliente.DefinirTempos(TempoConexao(), TempoTotal());
}
} // namespace configportal
