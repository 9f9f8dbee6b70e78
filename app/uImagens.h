#pragma once
// The program's artwork, drawn as SVG resources and rasterised here, and the
// image lists the tray icon shows.
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>

// A list of images of one size, addressed by index.
class TImageList {
public:
  TImageList(int pLargura, int pAltura) : FLargura(pLargura), FAltura(pAltura) {}
  void Add(const QIcon &pImagem) { FImagens << pImagem; }
  int Count() const { return int(FImagens.size()); }
  // An index outside the list gives an empty icon.
  QIcon Imagem(int pIndice) const;
  int Largura() const { return FLargura; }
  int Altura() const { return FAltura; }

private:
  int FLargura, FAltura;
  QList<QIcon> FImagens;
};

namespace imagens {
// The 16 x 16 tray images: a blue database with an emblem in orange
// (start-up), green (last run good) or red (last run failed).
QIcon IconeLaranja();
QIcon IconeVerde();
QIcon IconeVermelho();
// The program's own icon (window, taskbar), the blue database with the
// orange emblem.
QIcon IconePrograma();
// The 80 x 80 grey database with a downward arrow.
QPixmap BancoDeDados();
} // namespace imagens
