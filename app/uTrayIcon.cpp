#include "uTrayIcon.h"

TTrayIcon::TTrayIcon(QObject *pDono) : QObject(pDono) {
  FTimer.setInterval(700);
  connect(&FTimer, &QTimer::timeout, this, &TTrayIcon::Avancar);
  connect(&FIcone, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
  // Panels that speak the D-Bus tray protocol never report a double click,
  // only a click; there a click must open the window or nothing would.
#ifdef Q_OS_WIN
    if (r == QSystemTrayIcon::DoubleClick)
#else
    if (r == QSystemTrayIcon::DoubleClick || r == QSystemTrayIcon::Trigger)
#endif
      emit DblClick();
  });
}

void TTrayIcon::SetIcons(const TImageList *pLista) {
  FLista = pLista;
  Mostrar();
}

void TTrayIcon::SetIconIndex(int pIndice) {
  FIndice = pIndice;
  Mostrar();
}

void TTrayIcon::SetAnimate(bool pAnimar) {
  FAnimar = pAnimar;
  if (FAnimar && Visible())
    FTimer.start();
  else
    FTimer.stop();
}

void TTrayIcon::SetHint(const QString &pHint) {
  // The notification area takes hints of up to 127 characters.
  FIcone.setToolTip(pHint.left(127));
}

void TTrayIcon::SetVisible(bool pVisivel) {
  if (pVisivel) {
    Mostrar();
    FIcone.show();
  } else {
    FIcone.hide();
  }
  SetAnimate(FAnimar);
}

void TTrayIcon::Mostrar() {
  if (FLista)
    FIcone.setIcon(FLista->Imagem(FIndice));
}

void TTrayIcon::Avancar() {
  if (!FLista || FLista->Count() == 0)
    return;
  FIndice = (FIndice + 1) % FLista->Count();
  Mostrar();
}

void TTrayIcon::ShowBalloonHint() {
  FIcone.showMessage(FTituloBalao, FTextoBalao, QSystemTrayIcon::Critical, 15000);
  emit BalloonShown(FTituloBalao, FTextoBalao);
}
