#pragma once
// Stands in for the portal in a build without the portal library: the
// address lookup fails, so no report is sent.
#include "uInterfacePortal.h"

class TPortalAusente final : public IPortalBackup {
public:
  QString GetIPExternoOrvo() override { return "ERRO"; }
  QString PostIntranetBackup() override { return QString(); }
};
