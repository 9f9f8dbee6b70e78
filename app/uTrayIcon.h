#pragma once
// The notification-area icon: an image list with the index shown, a timed
// animation over that list, a hint and a pop-up menu. The animation advances
// only while the icon is visible and resumes when it is shown again.
#include "uImagens.h"

#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>

class QMenu;

class TTrayIcon : public QObject {
  Q_OBJECT
public:
  explicit TTrayIcon(QObject *pDono = nullptr);

  void SetIcons(const TImageList *pLista);
  const TImageList *Icons() const { return FLista; }
  void SetIconIndex(int pIndice);
  int IconIndex() const { return FIndice; }
  void SetAnimate(bool pAnimar);
  bool Animate() const { return FAnimar; }
  void SetAnimateInterval(int pMs) { FTimer.setInterval(pMs); }
  int AnimateInterval() const { return FTimer.interval(); }
  void SetHint(const QString &pHint);
  QString Hint() const { return FIcone.toolTip(); }
  void SetPopupMenu(QMenu *pMenu) { FIcone.setContextMenu(pMenu); }
  QMenu *PopupMenu() const { return FIcone.contextMenu(); }
  void SetVisible(bool pVisivel);
  bool Visible() const { return FIcone.isVisible(); }
  // The image the icon shows now.
  QIcon Imagem() const { return FIcone.icon(); }
  // The notification balloon: its title and text, and showing it.
  void SetBalloonTitle(const QString &pTitulo) { FTituloBalao = pTitulo; }
  QString BalloonTitle() const { return FTituloBalao; }
  void SetBalloonHint(const QString &pTexto) { FTextoBalao = pTexto; }
  QString BalloonHint() const { return FTextoBalao; }
  void ShowBalloonHint();

signals:
  void DblClick();
  // A balloon was handed to the notification area.
  void BalloonShown(const QString &pTitulo, const QString &pTexto);

private:
  void Mostrar();
  void Avancar();

  QSystemTrayIcon FIcone;
  QTimer FTimer;
  const TImageList *FLista = nullptr;
  int FIndice = 0;
  bool FAnimar = false;
  QString FTituloBalao;
  QString FTextoBalao;
};
