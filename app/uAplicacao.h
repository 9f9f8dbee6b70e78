#pragma once
// The application object. No exception may cross Qt's event loop: an error
// that escapes an event's handler is shown in the standard error box titled
// "ORVOBackup" and the program goes on.
#include <QApplication>

class TAplicacao final : public QApplication {
public:
  TAplicacao(int &argc, char **argv);
  bool notify(QObject *pReceptor, QEvent *pEvento) override;
};
