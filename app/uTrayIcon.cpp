#include "uTrayIcon.h"

TTrayIcon::TTrayIcon(QObject *pDono) : QObject(pDono) {
  FTimer.setInterval(700);
  connect(&FTimer, &QTimer::timeout, this, &TTrayIcon::Avancar);
  connect(&FIcone, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    if (r == QSystemTrayIcon::DoubleClick)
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
