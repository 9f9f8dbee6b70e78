/*
 * Decides whether the old-copy reminder is due and records the day it was given. Devido compares
 * the copy's age with the limit and then reads the day from the state file that Marcar replaces.
 * Both must be given the same path, normally the one from ArquivoEstado.
 */
#include "uLembrete.h"

#include "uArquivosSistema.h"
#include "uErro.h"
#include "uPlataforma.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace lembrete {

namespace {
const char *const cNome = "ultimo_aviso_copia_antiga.txt";
}

QString ArquivoEstado() {
  const QString vDebug = plataforma::PastaExecutavel() + "debug";
  if (QFileInfo(vDebug).isDir())
    return vDebug + "/" + cNome;
  // Named here, not after the executable: the tray program and a renamed
  // copy share the day.
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/ORVOBackup/" +
         cNome;
}

bool Devido(const QDateTime &pUltimoSucesso, const QDateTime &pAgora, double pHoras,
            const QString &pArquivoEstado) {
  // Exactly at the limit nothing is due: 26 hours are 93600 seconds, and 93601 is the first value
  // that passes.
  if (pUltimoSucesso.isValid() && double(pUltimoSucesso.secsTo(pAgora)) <= pHoras * 60.0 * 60.0)
    return false;
  QFile f(pArquivoEstado);
  if (f.open(QIODevice::ReadOnly)) {
    // A missing or unreadable date never equals today, so the reminder is due.
    const QDate vUltimo = QDate::fromString(QString::fromLatin1(f.read(64)).trimmed(), Qt::ISODate);
    if (vUltimo == pAgora.date())
      return false;
  }
  return true;
}

void Marcar(const QDate &pDia, const QString &pArquivoEstado) {
  const QFileInfo vInfo(pArquivoEstado);
  if (!QDir().mkpath(vInfo.absolutePath()))
    throw EErro("Não foi possível criar a pasta " + QDir::toNativeSeparators(vInfo.absolutePath()));
  const QString vTemporario = pArquivoEstado + ".tmp";
  // The temporary name is fixed, so a leftover of an interrupted run is cleared first.
  QFile::remove(vTemporario);
  {
    // The block closes the file before it is renamed.
    const auto f = plataforma::CriarArquivoExclusivo(vTemporario, true);
    const QByteArray vTexto = pDia.toString(Qt::ISODate).toLatin1() + "\n";
    if (f->write(vTexto) != vTexto.size())
      throw EErro("Não foi possível gravar " + QDir::toNativeSeparators(vTemporario) + ": " +
                  f->errorString());
  }
  plataforma::Substituir(vTemporario, pArquivoEstado);
}

} // namespace lembrete
