#include "uTextosArquivo.h"

#ifndef _WIN32
#include <cerrno>
#include <cstring>
#endif

namespace {
QString Falha(const char *pOperacao, const QString &pArquivo, const QString &pMotivo) {
  return QString("Não foi possível %1 o arquivo \"%2\". %3")
      .arg(QString::fromUtf8(pOperacao), pArquivo, textos::MotivoDoSistema(pMotivo));
}
} // namespace

namespace textos {

QString MotivoDoSistema(const QString &pMotivo) {
#ifndef _WIN32
  // Qt spells these few errors in English whatever the language (the rest
  // come from the system); the system's text is in the user's.
  for (const int vErro : {ENOSPC, EACCES, ENOENT, EMFILE})
    if (pMotivo == qt_error_string(vErro))
      return QString::fromLocal8Bit(std::strerror(vErro));
#endif
  return pMotivo;
}

QString FalhaAoAbrir(const QString &pArquivo, const QString &pMotivo) {
  return Falha("abrir", pArquivo, pMotivo);
}
QString FalhaAoLer(const QString &pArquivo, const QString &pMotivo) {
  return Falha("ler", pArquivo, pMotivo);
}
QString FalhaAoGravar(const QString &pArquivo, const QString &pMotivo) {
  return Falha("gravar", pArquivo, pMotivo);
}
QString FalhaAoCriar(const QString &pArquivo, const QString &pMotivo) {
  return Falha("criar", pArquivo, pMotivo);
}
QString FalhaAoSubstituir(const QString &pArquivo, const QString &pMotivo) {
  return Falha("substituir", pArquivo, pMotivo);
}
QString FalhaAoRenomear(const QString &pArquivo, const QString &pMotivo) {
  return Falha("renomear", pArquivo, pMotivo);
}
QString FalhaAoCriarPasta(const QString &pPasta) {
  return QString("Não foi possível criar a pasta \"%1\".").arg(pPasta);
}

} // namespace textos
