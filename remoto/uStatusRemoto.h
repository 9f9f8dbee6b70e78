#pragma once
// The off-site copy in the status report: the remote folder's archives read
// over SFTP (bounded times), the record of the last upload, and the verdict.
#include "uCancelamento.h"

#include <QStringList>

struct TStatusRemoto {
  // Whether [REMOTO] names a server at all; nothing else is filled without.
  bool Configurada = false;
  // The report's lines.
  QStringList Linhas;
  // The last upload failed, the newest remote weekday archive is older than
  // the limit (or there is none), or the folder could not be read.
  bool Atencao = false;
};

namespace remoto {
TStatusRemoto LerStatus(double pIdadeMaximaHoras, const TCancelamento *pCancelamento = nullptr);
} // namespace remoto
