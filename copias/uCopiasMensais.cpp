#include "uCopiasMensais.h"

#include "uArquivos.h"
#include "uArquivosSistema.h"
#include "uErro.h"
#include "uPlataforma.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>

namespace mensais {

int LerQuantidade(const QString &pValor, QString &pAviso) {
  pAviso.clear();
  const QString vValor = pValor.trimmed();
  if (vValor.isEmpty())
    return cCopiasPadrao;
  static const QRegularExpression cNumero("^[0-9]{1,6}$");
  if (cNumero.match(vValor).hasMatch())
    return vValor.toInt();
  pAviso = QString("Valor inválido em [BACKUP] COPIAS_MENSAIS: \"%1\"; usando %2.")
               .arg(vValor)
               .arg(cCopiasPadrao);
  return cCopiasPadrao;
}

QString PastaMensal(const QString &pArquivoSemana) {
  return arquivos::PastaDoCaminho(pArquivoSemana) + "mensal" + plataforma::SeparadorPasta();
}

QString ArquivoDoMes(const QString &pPasta, const QDate &pDia) {
  return pPasta + "orvo_" + pDia.toString("yyyy-MM") + ".zip";
}

QStringList ArquivosMensais(const QString &pPasta) {
  static const QRegularExpression cNome("^orvo_[0-9]{4}-[0-9]{2}\\.zip$");
  const QDir vPasta(pPasta);
  QStringList r;
  // By name: with a fixed width, the name's order is the months'.
  for (const QString &vNome : vPasta.entryList(QDir::Files | QDir::Hidden, QDir::Name))
    if (cNome.match(vNome).hasMatch())
      r << pPasta + vNome;
  return r;
}

namespace {
QString Volume(QString pPasta) {
  while (!pPasta.isEmpty() && !QFileInfo(pPasta).isDir()) {
    const QString vAcima = arquivos::PastaDoCaminho(pPasta.chopped(1));
    if (vAcima == pPasta)
      break;
    pPasta = vAcima;
  }
  const QStorageInfo vInfo(pPasta.isEmpty() ? QString(".") : pPasta);
  return vInfo.isValid() ? vInfo.rootPath() : QString();
}
} // namespace

bool SeriaCopia(const QString &pPastaSemana, const QString &pPastaMensal) {
  return Volume(pPastaSemana) != Volume(pPastaMensal);
}

TModo Guardar(const QString &pArquivoSemana, const QString &pMensal,
              const TCancelamento *pCancelamento,
              const std::function<void(const QString &pCopia)> &pConferir) {
  arquivos::RemoverSobras(pMensal);
  const QString vTemporario = pMensal + ".tmp";
  try {
    plataforma::CriarLink(pArquivoSemana, vTemporario);
  } catch (const EErro &) {
    // Another volume, a file system without links, a name in the way: the
    // bytes are copied instead (the copy's own temporary name is this one).
    arquivos::CopiarSubstituindo(pArquivoSemana, pMensal, pCancelamento, pConferir);
    return TModo::tmCopia;
  }
  // The link is the weekday archive's own file, already read back whole
  // before it took its name: reading it again would read the same bytes.
  try {
    plataforma::RenomearSemSubstituir(vTemporario, pMensal);
  } catch (...) {
    QFile::remove(vTemporario);
    throw;
  }
  return TModo::tmLink;
}

QStringList ManterMaisNovos(const QString &pPasta, int pQuantidade) {
  QStringList vArquivos = ArquivosMensais(pPasta);
  QStringList r;
  while (vArquivos.size() > qMax(pQuantidade, 0)) {
    const QString vVelho = vArquivos.takeFirst();
    if (QFile::remove(vVelho))
      r << vVelho;
  }
  return r;
}

} // namespace mensais
