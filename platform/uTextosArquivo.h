#pragma once
// What the user reads when a file operation fails: "Não foi possível " + the
// operation + " o arquivo \"<file>\". " + the system's reason. Every layer
// that opens, reads, writes or creates files spells it here, once.
#include <QString>

namespace textos {

QString FalhaAoAbrir(const QString &pArquivo, const QString &pMotivo);
QString FalhaAoLer(const QString &pArquivo, const QString &pMotivo);
QString FalhaAoGravar(const QString &pArquivo, const QString &pMotivo);
QString FalhaAoCriar(const QString &pArquivo, const QString &pMotivo);
QString FalhaAoSubstituir(const QString &pArquivo, const QString &pMotivo);
QString FalhaAoRenomear(const QString &pArquivo, const QString &pMotivo);
// A file's error as Qt gives it (QFileDevice::errorString), in the user's
// language as the system says it; the FalhaAo... texts above pass their reason
// through it.
QString MotivoDoSistema(const QString &pMotivo);

// "Não foi possível criar a pasta \"<folder>\"." (no reason: Qt gives none).
QString FalhaAoCriarPasta(const QString &pPasta);

} // namespace textos
