#pragma once
// The report of the newest backup run to the portal.
#include <QString>

class TRequisicaoBackup {
public:
  TRequisicaoBackup() = delete;
  // The portal's answer, the message of whatever went wrong, or empty.
  // Control characters in it are blanks, so it is one line. Never raises.
  static QString PostIntranetBackup();
};
