/*
 * Moves the previous backup file aside before a new one is written, then removes it or puts it
 * back according to the outcome. Afastar comes first, then ServidorConcluiu or Devolver; if
 * neither is called, the destructor puts the file back.
 */
#include "uBackupAnterior.h"

#include "uArquivosSistema.h"
#include "uErro.h"

#include <QFile>
#include <QFileInfo>

TBackupAnterior::TBackupAnterior(const QString &pArquivo)
    : FArquivo(pArquivo), FAfastadoNome(NomeAfastado(pArquivo)) {}

TBackupAnterior::~TBackupAnterior() {
  if (FIniciado && !FConcluido)
    Devolver();
}

bool TBackupAnterior::Afastar(bool pRenomear) {
  FIniciado = true;
  const bool vSobra = QFileInfo::exists(FAfastadoNome);
  if (pRenomear && !vSobra && QFileInfo::exists(FArquivo)) {
    try {
      plataforma::RenomearSemSubstituir(FArquivo, FAfastadoNome);
      FAfastado = true;
      const QFileInfo vPasta(QFileInfo(FArquivo).path());
      // Read after the rename, which itself changes the folder's times; taken earlier, they would
      // never match in PastaIntocada.
      FPastaModificada = vPasta.lastModified();
      FPastaAlterada = vPasta.metadataChangeTime();
    } catch (const EErro &) {
      return false; // no right to rename there: the server writes over it as before
    }
  }
  return !NovoExiste();
}

bool TBackupAnterior::NovoExiste() const { return QFileInfo::exists(FArquivo); }

bool TBackupAnterior::PastaIntocada() const {
  if (!FAfastado || NovoExiste())
    return false;
  const QFileInfo vPasta(QFileInfo(FArquivo).path());
  return FPastaModificada.isValid() && vPasta.lastModified() == FPastaModificada &&
         vPasta.metadataChangeTime() == FPastaAlterada;
}

void TBackupAnterior::ServidorConcluiu() {
  // Set before the removal, so the destructor does not put the old file over the new one even if
  // the aside file remains.
  FConcluido = true;
  FAfastado = false;
  if (QFileInfo::exists(FAfastadoNome))
    QFile::remove(FAfastadoNome);
}

void TBackupAnterior::Devolver() noexcept {
  try {
    // Looks at the disk, not at FAfastado, so an aside file left by an earlier run is put back
    // too, and a second call finds nothing to do.
    if (QFileInfo::exists(FAfastadoNome))
      plataforma::Substituir(FAfastadoNome, FArquivo);
    FAfastado = false;
  } catch (...) {
    // Stays aside; the next run finds it and keeps it.
  }
}
