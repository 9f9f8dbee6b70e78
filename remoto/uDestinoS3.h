#pragma once
// The object storage of [REMOTO_S3]: every night an object of its own, named
// by the run's day and locked against deletion (TClienteS3); the store's
// lifecycle rule, not this program, removes them once the lock has passed.
#include "uConfigS3.h"
#include "uDestinoRemoto.h"

class TDestinoS3 final : public TDestinoComConfig<TConfigS3> {
public:
  // The newest dated objects the report shows, each with its lock's date.
  static constexpr int cObjetosNoStatus = 7;

  TDestinoS3();
  QString Chave() const override { return "remoto_s3"; }
  QString Titulo() const override { return "Cópia remota em armazenamento de objetos"; }
  QString ArquivoEstado() const override { return "estado_copia_remota_s3.txt"; }
  QString TextoEnviando() const override {
    return "Enviando a cópia de segurança ao armazenamento de objetos. Aguarde...";
  }
  QString Destino() const override;
  QList<TEnvioRemoto> Envios(const TCopiaDaExecucao &pCopia) const override;
  QList<std::optional<QString>> Enviar(const QList<TEnvioRemoto> &pEnvios,
                                       const TCancelamento *pCancelamento,
                                       QString &pAtual) override;
  void Listar(TStatusRemoto &pStatus, const TCancelamento *pCancelamento) override;
};
