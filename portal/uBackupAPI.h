#pragma once
// The report of the newest backup run to the portal.
#include <QString>
#include <functional>

class TRequisicaoBackup {
public:
  TRequisicaoBackup() = delete;
  // The portal's answer, the message of whatever went wrong, or empty.
  // Control characters in it are blanks, so it is one line. Never raises.
  static QString PostIntranetBackup();
  // The same in two halves: the database and the settings are read here, on
  // the calling thread; the step returned only sends the request, on any
  // thread, and never raises either.
  static std::function<QString()> PrepararPostIntranetBackup();
};
