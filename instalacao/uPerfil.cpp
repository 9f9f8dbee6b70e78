#include "uPerfil.h"

#include "uCodePage.h"

#include <QFile>

namespace {
constexpr int cTamanhoMaximo = 2047;

QString SemBrancos(const QString &s) {
  int i = 0, j = s.size();
  while (i < j && (s[i] == u' ' || s[i] == u'\t'))
    ++i;
  while (j > i && (s[j - 1] == u' ' || s[j - 1] == u'\t' || s[j - 1] == u'\r'))
    --j;
  return s.mid(i, j - i);
}
} // namespace

bool TArquivoPerfil::Ler(const QString &pSecao, const QString &pChave, QString &pValor) const {
  QFile vArquivo(FArquivo);
  if (!vArquivo.open(QIODevice::ReadOnly))
    return false;
  QByteArray vBytes = vArquivo.readAll();
  vArquivo.close();
  if (vBytes.startsWith("\xEF\xBB\xBF"))
    vBytes.remove(0, 3);
  const QString vTexto = plataforma::TextoDoBanco(vBytes);

  bool vNaSecao = false;
  for (const QString &vLinhaBruta : vTexto.split(u'\n')) {
    const QString vLinha = SemBrancos(vLinhaBruta);
    if (vLinha.startsWith(u'[')) {
      int vFim = vLinha.indexOf(u']');
      QString vNome = SemBrancos(vLinha.mid(1, vFim < 0 ? -1 : vFim - 1));
      vNaSecao = vNome.compare(pSecao, Qt::CaseInsensitive) == 0;
      continue;
    }
    if (!vNaSecao)
      continue;
    int vIgual = vLinha.indexOf(u'=');
    if (vIgual < 0)
      continue;
    if (SemBrancos(vLinha.left(vIgual)).compare(pChave, Qt::CaseInsensitive) != 0)
      continue;
    QString vValor = SemBrancos(vLinha.mid(vIgual + 1));
    if (vValor.size() >= 2 && (vValor.front() == u'"' || vValor.front() == u'\'') &&
        vValor.back() == vValor.front())
      vValor = vValor.mid(1, vValor.size() - 2);
    pValor = vValor.left(cTamanhoMaximo);
    return true;
  }
  return false;
}

QString TArquivoPerfil::ReadString(const QString &pSecao, const QString &pChave,
                                   const QString &pPadrao) const {
  QString vValor;
  return Ler(pSecao, pChave, vValor) ? vValor : pPadrao;
}

bool TArquivoPerfil::Existe(const QString &pSecao, const QString &pChave) const {
  QString vValor;
  return Ler(pSecao, pChave, vValor);
}
