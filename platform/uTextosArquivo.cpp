#include "uTextosArquivo.h"

namespace {
QString Falha(const char *pOperacao, const QString &pArquivo, const QString &pMotivo) {
  return QString("Não foi possível %1 o arquivo \"%2\". %3")
      .arg(QString::fromUtf8(pOperacao), pArquivo, pMotivo);
}
} // namespace

namespace textos {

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
