#pragma once
// The outcome of the last upload, kept in a small file beside the error log
// files ("estado_copia_remota.txt" for the SFTP copy,
// "estado_copia_remota_s3.txt" for the object-storage one, in "debug" when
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

// Which off-site copy a record is of.
enum class TCopiaRemota { crSftp, crS3 };

namespace remoto {
QString ArquivoEstado(TCopiaRemota pCopia = TCopiaRemota::crSftp);
// Replaces the record at once (never half written). Raises EErro.
void GravarEstado(const TEstadoRemoto &pEstado, TCopiaRemota pCopia = TCopiaRemota::crSftp);
// Nothing when there is no record yet or it cannot be read.
std::optional<TEstadoRemoto> LerEstado(TCopiaRemota pCopia = TCopiaRemota::crSftp);
} // namespace remoto
