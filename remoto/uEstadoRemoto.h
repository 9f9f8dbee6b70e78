#pragma once
// The outcome of the last upload, kept in a small file beside the error log
// files ("estado_copia_remota.txt" in "debug" when that folder exists,
// otherwise beside the executable), so that the status report can tell a
// failed upload without a network call.
#include <QDateTime>
#include <QString>
#include <optional>

struct TEstadoRemoto {
  bool Ok = false;
  QDateTime Quando;
  QString Arquivo; // the remote name
  QString Motivo;  // the failure's text ("" when it went well)
};

namespace remoto {
QString ArquivoEstado();
// Replaces the record at once (never half written). Raises EErro.
void GravarEstado(const TEstadoRemoto &pEstado);
// Nothing when there is no record yet or it cannot be read.
std::optional<TEstadoRemoto> LerEstado();
} // namespace remoto
