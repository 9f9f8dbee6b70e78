#pragma once
// The off-site copies in the status report: the record of the last upload
// and the remote archives, read over SFTP or from the object storage's
// listing (bounded times). Facts only; the status report judges them with
// the local copies.
#include "uCancelamento.h"
#include "uClienteSftp.h"

#include <QDateTime>
#include <QList>
#include <QString>

struct TStatusRemoto {
  // Whether [REMOTO] (or [REMOTO_S3]) names a server at all; nothing else is filled without.
  bool Configurada = false;
  QString Destino; // the address without user or password
  // The last upload as recorded (no network call): when (invalid when none
  // is recorded), whether it failed and why.
  QDateTime UltimoEnvio;
  bool UltimoEnvioFalhou = false;
  QString Motivo;
  // The weekday archives, then the monthly ones named "mensal/…".
  QList<TArquivoRemoto> Arquivos;
  // The newest weekday archive that counts as a copy (invalid when none).
  QDateTime MaisNova;
  // Why the settings or the folder could not be read; empty when they were.
  QString Erro;
};

namespace remoto {
TStatusRemoto LerStatus(const TCancelamento *pCancelamento = nullptr);
// The object storage's copy: the newest dated objects under the prefix
// (at most cObjetosNoStatus), each with its lock's date.
constexpr int cObjetosNoStatus = 7;
TStatusRemoto LerStatusS3(const TCancelamento *pCancelamento = nullptr);
} // namespace remoto
