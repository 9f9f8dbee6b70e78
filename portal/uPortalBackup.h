#pragma once
// The portal operations a backup run calls at its end: the public address
// lookup and the report of the newest run.
#include "uInterfacePortal.h"

class TPortalBackup final : public IPortalBackup {
public:
  QString GetIPExternoOrvo() override;
  QString PostIntranetBackup() override;
  QString ProblemaDeConfiguracao() override;
  std::function<QString()> PrepararPostIntranetBackup() override;
};
