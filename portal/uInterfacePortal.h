#pragma once
// What a backup run needs of the maker's portal at its end: the public
// address lookup and the report of the newest run. The portal library
// implements it; a build without that library stands in with a portal that
// is never reached.
#include <QString>
#include <functional>

// The portal operations a run calls at its end. The run waits for the
// requests on a worker thread, so the window keeps answering meanwhile.
class IPortalBackup {
public:
  virtual ~IPortalBackup() = default;
  // The public address, possibly empty, or "ERRO"; never raises. Called on
  // a worker thread: it touches no database.
  virtual QString GetIPExternoOrvo() = 0;
  // The portal's answer or the error text; never raises.
  virtual QString PostIntranetBackup() = 0;
  // Why no report can be sent at all (no portal configured), for the log;
  // empty when one is. Touches no database; never raises.
  virtual QString ProblemaDeConfiguracao() { return {}; }
  // The same report in two halves: what reads the database runs now, on the
  // calling thread; the step returned only sends, and runs on a worker.
  virtual std::function<QString()> PrepararPostIntranetBackup() {
    return [this] { return PostIntranetBackup(); };
  }
};
