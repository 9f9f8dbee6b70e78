#pragma once
// The object-storage copy's client: S3's REST interface on libcurl, every
// request signed with AWS Signature V4 (CURLOPT_AWS_SIGV4), path-style URLs
// (<endpoint>/<bucket>/<key>), which every S3-compatible store answers.
// Bounded connection and stall times; a stop request ends a transfer within
// about a second.
//
// An object appears whole or not at all: a single PUT is stored only when
// all its bytes arrived with the MD5 sent; a multipart upload becomes an
// object only when it is completed, and is aborted when it cannot be, so
// no parts linger (uploads left open by a cut connection are aborted by the
// next upload). Nothing that exists is ever deleted.
#include "uCancelamento.h"
#include "uConfigS3.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

struct TObjetoS3 {
  QString Nome; // the key without the configured prefix
  qint64 Tamanho = 0;
  QDateTime Modificado;
  QString ETag; // without quotes
  // Object Lock as HEAD reads it back; empty and invalid without a lock.
  QString ModoRetencao;
  QDateTime RetidoAte;
};

class TClienteS3 {
public:
  // Archives up to this size go up in one PUT; larger ones in parts.
  static constexpr qint64 cLimiteEnvioUnico = qint64(32) << 20;

  // pCancelamento: not owned, may be null.
  TClienteS3(const TConfigS3 &pConfig, const TCancelamento *pCancelamento = nullptr);
  ~TClienteS3();
  TClienteS3(const TClienteS3 &) = delete;
  TClienteS3 &operator=(const TClienteS3 &) = delete;

  // Uploads pLocal as the object <prefix><pNome>, locked in COMPLIANCE mode
  // until DIAS_RETENCAO days from now when that is above 0, then checks what
  // the store holds (size; the MD5 of the object or of each part). Returns
  // the object as HEAD reads it. Raises EErro (ECancelado on a stop).
  TObjetoS3 Enviar(const QString &pLocal, const QString &pNome);
  // The objects under the prefix whose names start with pInicio (names
  // relative to the prefix), newest first; listing only: no lock facts.
  QList<TObjetoS3> Listar(const QString &pInicio = QString());
  // One object's facts (HEAD), the lock's too; nothing when it does not exist.
  std::optional<TObjetoS3> Consultar(const QString &pNome);

  // The part size for an archive of pTamanho bytes: 16 MiB, more when S3's
  // limit of 10,000 parts needs it, never above 64 MiB.
  static qint64 TamanhoParte(qint64 pTamanho);

private:
  struct TDados;
  std::unique_ptr<TDados> F;
};
