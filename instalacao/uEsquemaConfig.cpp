#include "uEsquemaConfig.h"

namespace cfg {

namespace {
#define ORVO_ENDERECO_CONFIG(pNome, ...) &pNome,
constexpr const TChaveConfig *cEsquema[] = {ORVO_ESQUEMA_CONFIG(ORVO_ENDERECO_CONFIG)};
#undef ORVO_ENDERECO_CONFIG
} // namespace

std::span<const TChaveConfig *const> Esquema() { return cEsquema; }

const TChaveConfig *Procurar(TArquivoConfig pArquivo, const QString &pSecao,
                             const QString &pChave) {
  for (const TChaveConfig *c : cEsquema)
    if (c->Arquivo == pArquivo &&
        pSecao.compare(QLatin1String(c->Secao), Qt::CaseInsensitive) == 0 &&
        pChave.compare(QLatin1String(c->Chave), Qt::CaseInsensitive) == 0)
      return c;
  return nullptr;
}

} // namespace cfg
