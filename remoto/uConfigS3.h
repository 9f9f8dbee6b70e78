#pragma once
// [REMOTO_S3] of orvobackup.ini: the bucket of S3-compatible object storage
// that receives a dated copy of each night's archive, locked against
// deletion for DIAS_RETENCAO days. Absent ENDPOINT: no such copy.
#include <QString>
#include <optional>

struct TConfigS3 {
  // "https://servidor[:porta]" without a trailing "/" (http:// only on the
  // loopback interface, for tests).
  QString Endpoint;
  QString Regiao;
  QString Bucket;
  // Put before every object's name ("" or ending with "/" as written).
  QString Prefixo;
  QString ChaveAcesso;
  // CHAVE_SECRETA deciphered. Never logged.
  QString ChaveSecreta;
  // Object Lock retention in COMPLIANCE mode, in days; 0: no lock headers.
  int DiasRetencao = 0;
  // A CA file for the endpoint's certificate; empty: the system's.
  QString CaCertificados;
};

namespace remoto {
// The settings, or nothing when [REMOTO_S3] ENDPOINT is empty. Raises EErro,
// with a text that names the key, when they are present but unusable.
std::optional<TConfigS3> LerConfiguracaoS3();
// "<endpoint>/<bucket>/<prefixo>", for messages (no credentials in it).
QString DestinoS3(const TConfigS3 &pConfig);
} // namespace remoto
