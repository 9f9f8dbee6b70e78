#pragma once
// The outcome of a target's last upload, kept in a small file of its own
// beside the error log files ("estado_copia_remota.txt" for the SFTP copy,
// "estado_copia_remota_s3.txt" for the object-storage one,
// "estado_copia_remota_pasta.txt" for the network folder; in "debug" when
// that folder exists, otherwise beside the executable), so that the status
// report can tell a failed upload without a network call.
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
// The full path of the record named pNome.
QString ArquivoEstado(const QString &pNome);
// Replaces the record at once (never half written). Raises EErro.
void GravarEstado(const TEstadoRemoto &pEstado, const QString &pNome);
// Nothing when there is no record yet or it cannot be read.
std::optional<TEstadoRemoto> LerEstado(const QString &pNome);
} // namespace remoto
