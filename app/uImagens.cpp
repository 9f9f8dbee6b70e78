/*
 * Draws SVG resources into transparent pixmaps, bundles them into icons and looks icons up by
 * index. Icone calls Desenhar once per listed size, so a 16 pixel image is rendered from the
 * vector instead of being shrunk from a larger bitmap.
 */
#include "uImagens.h"

#include <QPainter>
#include <QSvgRenderer>

QIcon TImageList::Imagem(int pIndice) const {
  if (pIndice < 0 || pIndice >= FImagens.size())
    return QIcon();
  return FImagens[pIndice];
}

namespace imagens {

namespace {
QPixmap Desenhar(const QString &pRecurso, int pLargura, int pAltura) {
  QSvgRenderer vSvg(pRecurso);
  QPixmap vPixmap(pLargura, pAltura);
  // A new QPixmap holds undefined pixels; without this fill they would show wherever the SVG
  // paints nothing.
  vPixmap.fill(Qt::transparent);
  QPainter vPintor(&vPixmap);
  vPintor.setRenderHint(QPainter::Antialiasing);
  vSvg.render(&vPintor);
  return vPixmap;
}

QIcon Icone(const QString &pRecurso, std::initializer_list<int> pTamanhos) {
  QIcon vIcone;
  for (int t : pTamanhos)
    vIcone.addPixmap(Desenhar(pRecurso, t, t));
  return vIcone;
}
} // namespace

QIcon IconeLaranja() { return Icone(":/imagens/icone_laranja.svg", {16, 32}); }
QIcon IconeVerde() { return Icone(":/imagens/icone_verde.svg", {16, 32}); }
QIcon IconeVermelho() { return Icone(":/imagens/icone_vermelho.svg", {16, 32}); }
QIcon IconePrograma() { return Icone(":/imagens/programa.svg", {16, 32, 48, 64, 128}); }
QPixmap BancoDeDados() { return Desenhar(":/imagens/banco_dados.svg", 80, 80); }

} // namespace imagens
