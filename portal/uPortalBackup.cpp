#include "uPortalBackup.h"

#include "uBackupAPI.h"
#include "uBackupHttp.h"
#include "uIPExterno.h"

// The leading :: reaches the free function; without it the method would call itself.
QString TPortalBackup::GetIPExternoOrvo() { return ::GetIPExternoOrvo(); }

QString TPortalBackup::PostIntranetBackup() { return TRequisicaoBackup::PostIntranetBackup(); }

QString TPortalBackup::ProblemaDeConfiguracao() {
  try {
    return TBackupHttp::ProblemaDoEndereco(TBackupHttp::GetInstance()->GetUrl("/register_backup"));
  } catch (const std::exception &) {
    return {};
  }
}

std::function<QString()> TPortalBackup::PrepararPostIntranetBackup() {
  return TRequisicaoBackup::PrepararPostIntranetBackup();
}
