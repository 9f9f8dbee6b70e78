/*
 * Forwards the portal interface of a backup run to the functions that do the work.
 */
#include "uPortalBackup.h"

#include "uBackupAPI.h"
#include "uIPExterno.h"

// The leading :: reaches the free function; without it the method would call itself.
QString TPortalBackup::GetIPExternoOrvo() { return ::GetIPExternoOrvo(); }

QString TPortalBackup::PostIntranetBackup() { return TRequisicaoBackup::PostIntranetBackup(); }

std::function<QString()> TPortalBackup::PrepararPostIntranetBackup() {
  return TRequisicaoBackup::PrepararPostIntranetBackup();
}
