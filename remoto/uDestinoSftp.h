#pragma once
// The SFTP server of [REMOTO]: the weekday archive under its own name, with
// the month's new archive in "mensal/", one connection for them all
// (TClienteSftp).
#include "uConfigRemota.h"
#include "uDestinoRemoto.h"

class TDestinoSftp final : public TDestinoComConfig<TConfigRemota> {
public:
  TDestinoSftp();
  QString Chave() const override { return "remoto"; }
  QString Titulo() const override { return "Cópia remota"; }
  QString ArquivoEstado() const override { return "estado_copia_remota.txt"; }
  QString TextoEnviando() const override {
    return "Enviando a cópia de segurança ao servidor remoto. Aguarde...";
  }
  QString Destino() const override;
  QList<TEnvioRemoto> Envios(const TCopiaDaExecucao &pCopia) const override;
  QList<std::optional<QString>> Enviar(const QList<TEnvioRemoto> &pEnvios,
                                       const TCancelamento *pCancelamento,
                                       QString &pAtual) override;
  void Listar(TStatusRemoto &pStatus, const TCancelamento *pCancelamento) override;
};
