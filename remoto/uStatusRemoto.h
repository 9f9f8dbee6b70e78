#pragma once
// An off-site copy in the status report: the record of the last upload and
// the remote archives as the target lists them (bounded times). Facts only;
// the status report judges them with the local copies.
#include "uClienteSftp.h"

#include <QDateTime>
#include <QList>
#include <QString>

struct TStatusRemoto {
  // Whether the target's section names it at all; nothing else is filled without.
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
