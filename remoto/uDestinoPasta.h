#pragma once
// [REMOTO_PASTA]: a folder away from the computer, usually a network share
// (a UNC path such as \\nas\copias\hotel on Windows, a mounted share on
// Linux). It receives the weekday archive under its own name and the
// month's new archive in "mensal/", each copied under a temporary name,
// flushed and read back before it replaces the old one
// (arquivos::CopiarSubstituindo). The folder itself is never created: an
// unmounted share must fail, not fill the local disk under its mount point.
#include "uDestinoRemoto.h"

struct TConfigPasta {
  // CAMINHO as written, ending with a path separator.
  QString Pasta;
  // How many weekday archives are kept there (1 to 7).
  int Copias = 7;
};

namespace remoto {
// The settings, or nothing when [REMOTO_PASTA] CAMINHO is empty. Raises
// EErro, with a text that names the key, when they are unusable.
std::optional<TConfigPasta> LerConfiguracaoPasta();
} // namespace remoto

class TDestinoPasta final : public TDestinoComConfig<TConfigPasta> {
public:
  TDestinoPasta();
  QString Chave() const override { return "remoto_pasta"; }
  QString Titulo() const override { return "Cópia remota em pasta de rede"; }
  QString ArquivoEstado() const override { return "estado_copia_remota_pasta.txt"; }
  QString TextoEnviando() const override {
    return "Enviando a cópia de segurança à pasta de rede. Aguarde...";
  }
  QString Destino() const override { return FConfig->Pasta; }
  QList<TEnvioRemoto> Envios(const TCopiaDaExecucao &pCopia) const override;
  // After a good copy, the oldest weekday archives beyond COPIAS go.
  QList<std::optional<QString>> Enviar(const QList<TEnvioRemoto> &pEnvios,
                                       const TCancelamento *pCancelamento,
                                       QString &pAtual) override;
  void Listar(TStatusRemoto &pStatus, const TCancelamento *pCancelamento) override;

private:
  void ConferirPasta() const;
  void AplicarRetencao(const QString &pNovo) const;
};
