#include "uEstadoRemoto.h"

#include "uErro.h"
#include "uPlataforma.h"
#include "uTextosArquivo.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
// One value per line: no line break may reach it.
QString UmaLinha(const QString &pTexto) {
  QString v = pTexto;
  // A line break in a reason would start a new line that LerEstado could take for another key, and
  // there the later of two equal keys wins.
  for (QChar &c : v)
    if (c.category() == QChar::Other_Control)
      c = u' ';
  return v;
}
} // namespace

namespace remoto {

QString ArquivoEstado(const QString &pNome) {
  const QString vDebug = plataforma::PastaExecutavel() + "debug" + plataforma::SeparadorPasta();
  const QString vPasta = QFileInfo(vDebug).isDir() ? vDebug : plataforma::PastaExecutavel();
  return vPasta + pNome;
}

void GravarEstado(const TEstadoRemoto &pEstado, const QString &pNome) {
  const QString vCaminho = ArquivoEstado(pNome);
  QSaveFile vArquivo(vCaminho);
  if (!vArquivo.open(QIODevice::WriteOnly))
    throw EErro(textos::FalhaAoCriar(vCaminho, vArquivo.errorString()));
  const QString vTexto =
      QString("resultado=%1\nquando=%2\narquivo=%3\nmotivo=%4\n")
          .arg(pEstado.Ok ? "OK" : "FALHA", pEstado.Quando.toUTC().toString(Qt::ISODate),
               UmaLinha(pEstado.Arquivo), UmaLinha(pEstado.Motivo));
  const QByteArray vBytes = vTexto.toUtf8();
  if (vArquivo.write(vBytes) != vBytes.size() || !vArquivo.commit())
    throw EErro(textos::FalhaAoGravar(vCaminho, vArquivo.errorString()));
}

std::optional<TEstadoRemoto> LerEstado(const QString &pNome) {
  QFile vArquivo(ArquivoEstado(pNome));
  if (!vArquivo.open(QIODevice::ReadOnly))
    return std::nullopt;
  TEstadoRemoto v;
  bool vResultado = false;
  for (const QByteArray &vLinha : vArquivo.read(64 * 1024).split('\n')) {
    const QString s = QString::fromUtf8(vLinha);
    const QString vChave = s.section(u'=', 0, 0);
    const QString vValor = s.section(u'=', 1);
    if (vChave == "resultado") {
      v.Ok = vValor == "OK";
      vResultado = true;
    } else if (vChave == "quando") {
      v.Quando = QDateTime::fromString(vValor, Qt::ISODate);
    } else if (vChave == "arquivo") {
      v.Arquivo = vValor;
    } else if (vChave == "motivo") {
      v.Motivo = vValor;
    }
  }
  if (!vResultado || !v.Quando.isValid())
    return std::nullopt;
  return v;
}

} // namespace remoto
