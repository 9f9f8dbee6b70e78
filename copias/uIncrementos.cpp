#include "uIncrementos.h"

#include "uConfigInstalacao.h"
#include "uErro.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

namespace incrementos {

namespace {

const char *const cFormatoMomento = "yyyy-MM-ddTHH:mm:ss";

QJsonObject ParaJson(const TIncremento &i) {
  return {{"momento", i.Momento.toString(cFormatoMomento)},
          {"nivel", i.Nivel},
          {"arquivo", i.Arquivo},
          {"base", i.Base},
          {"guid", i.Guid},
          {"provado", i.Provado},
          {"tamanho", double(i.Tamanho)},
          {"duracao_ms", double(i.Duracao)}};
}

TIncremento DoJson(const QJsonObject &o) {
  TIncremento i;
  i.Momento = QDateTime::fromString(o["momento"].toString(), cFormatoMomento);
  i.Nivel = o["nivel"].toInt();
  i.Arquivo = o["arquivo"].toString();
  i.Base = o["base"].toString();
  i.Guid = o["guid"].toString();
  i.Provado = o["provado"].toBool();
  i.Tamanho = qint64(o["tamanho"].toDouble());
  i.Duracao = qint64(o["duracao_ms"].toDouble());
  return i;
}

int Inteiro(const cfg::TChaveConfig &pChave, int pPadrao, int pMinimo, QString &pAviso) {
  const QString vTexto = TConfigInstalacao::Valor(pChave).trimmed();
  bool vOk = false;
  const int v = vTexto.toInt(&vOk);
  if (vOk && v >= pMinimo)
    return v;
  pAviso += QString("Valor inválido em [%1] %2: %3\n").arg(pChave.Secao, pChave.Chave, vTexto);
  return pPadrao;
}

} // namespace

std::optional<TIncremento> TEstadoIncrementos::Base() const {
  for (auto i = Lista.crbegin(); i != Lista.crend(); ++i)
    if (i->Nivel == 0 && i->Provado)
      return *i;
  return std::nullopt;
}

std::optional<TIncremento> TEstadoIncrementos::UltimoProvado() const {
  for (auto i = Lista.crbegin(); i != Lista.crend(); ++i)
    if (i->Provado)
      return *i;
  return std::nullopt;
}

std::optional<TIncremento> TEstadoIncrementos::Ultimo() const {
  if (Lista.isEmpty())
    return std::nullopt;
  return Lista.last();
}

QString ArquivoEstado() {
  return QFileInfo(TConfigInstalacao::Arquivo()).absolutePath() + "/orvobackup_incrementos.json";
}

TEstadoIncrementos LerEstado(const QString &pArquivo) {
  TEstadoIncrementos r;
  QFile f(pArquivo);
  if (!f.exists())
    return r;
  if (!f.open(QIODevice::ReadOnly))
    throw EErro(QString("Não foi possível ler \"%1\": %2").arg(pArquivo, f.errorString()));
  QJsonParseError vErro;
  const QJsonDocument d = QJsonDocument::fromJson(f.readAll(), &vErro);
  if (vErro.error != QJsonParseError::NoError || !d.isObject())
    throw EErro(QString("O arquivo \"%1\" está danificado: %2").arg(pArquivo, vErro.errorString()));
  r.ProximoNivel0 = d["proximo_nivel0"].toBool();
  r.UltimaTentativa = QDateTime::fromString(d["ultima_tentativa"].toString(), cFormatoMomento);
  for (const QJsonValue &v : d["incrementos"].toArray())
    r.Lista << DoJson(v.toObject());
  return r;
}

void GravarEstado(const TEstadoIncrementos &pEstado, const QString &pArquivo) {
  QJsonArray vLista;
  for (const TIncremento &i : pEstado.Lista)
    vLista.append(ParaJson(i));
  const QJsonObject o{{"proximo_nivel0", pEstado.ProximoNivel0},
                      {"ultima_tentativa", pEstado.UltimaTentativa.toString(cFormatoMomento)},
                      {"incrementos", vLista}};
  QSaveFile f(pArquivo);
  if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(o).toJson()) < 0 || !f.commit())
    throw EErro(QString("Não foi possível gravar \"%1\": %2").arg(pArquivo, f.errorString()));
}

QString PastaIncrementos(const QString &pDestino) { return pDestino + "incremental/"; }

QString NomeArquivo(const QDateTime &pMomento, int pNivel, bool pNaoVerificado) {
  return QString("orvo_%1_nivel%2%3.zip")
      .arg(pMomento.toString("yyyy-MM-dd_HHmmss"))
      .arg(pNivel)
      .arg(pNaoVerificado ? "_nao_verificado" : "");
}

QString NomeEntrada(const QString &pArquivo) {
  QString v = QFileInfo(pArquivo).fileName();
  v.remove("_nao_verificado");
  v.chop(4);
  return v + ".nbk";
}

bool LerNome(const QString &pArquivo, QDateTime &pMomento, int &pNivel) {
  static const QRegularExpression cNome(
      R"(^orvo_(\d{4}-\d{2}-\d{2}_\d{6})_nivel(\d)(_nao_verificado)?\.zip$)");
  const auto m = cNome.match(QFileInfo(pArquivo).fileName());
  if (!m.hasMatch())
    return false;
  pMomento = QDateTime::fromString(m.captured(1), "yyyy-MM-dd_HHmmss");
  pNivel = m.captured(2).toInt();
  return pMomento.isValid();
}

bool LerJanela(const QString &pTexto, QTime &pInicio, QTime &pFim) {
  const QStringList v = pTexto.trimmed().split(u'-');
  if (v.size() != 2)
    return false;
  pInicio = QTime::fromString(v[0].trimmed(), "HH:mm");
  pFim = QTime::fromString(v[1].trimmed(), "HH:mm");
  return pInicio.isValid() && pFim.isValid();
}

TConfigIncrementos LerConfig() {
  TConfigIncrementos c;
  c.IntervaloMinutos = Inteiro(cfg::cIncrementalIntervaloMinutos, 60, 0, c.Aviso);
  c.Dias = Inteiro(cfg::cIncrementalDias, 7, 1, c.Aviso);
  const QString vJanela = TConfigInstalacao::Valor(cfg::cIncrementalJanela);
  if (!LerJanela(vJanela, c.JanelaInicio, c.JanelaFim)) {
    c.JanelaInicio = QTime(6, 0);
    c.JanelaFim = QTime(23, 59);
    c.Aviso += QString("Valor inválido em [INCREMENTAL] JANELA: %1\n").arg(vJanela.trimmed());
  }
  c.Aviso = c.Aviso.trimmed();
  return c;
}

bool DentroDaJanela(const TConfigIncrementos &c, const QDateTime &pAgora) {
  // Minutes: "23:59" takes in the whole of that last minute.
  const QTime t = pAgora.time();
  const int m = t.hour() * 60 + t.minute();
  const int i = c.JanelaInicio.hour() * 60 + c.JanelaInicio.minute();
  const int f = c.JanelaFim.hour() * 60 + c.JanelaFim.minute();
  return i <= f ? (m >= i && m <= f) : (m >= i || m <= f);
}

bool Devido(const TConfigIncrementos &c, const TEstadoIncrementos &pEstado,
            const QDateTime &pAgora) {
  if (c.IntervaloMinutos <= 0 || !DentroDaJanela(c, pAgora))
    return false;
  QDateTime vUltimo = pEstado.UltimaTentativa;
  if (const auto u = pEstado.Ultimo(); u && (!vUltimo.isValid() || u->Momento > vUltimo))
    vUltimo = u->Momento;
  // A last one "in the future" (the clock turned back) does not hold the
  // next one up for ever.
  return !vUltimo.isValid() || vUltimo > pAgora ||
         vUltimo.secsTo(pAgora) >= qint64(c.IntervaloMinutos) * 60;
}

QList<TIncremento> Expirados(const TEstadoIncrementos &pEstado, const QDateTime &pAgora,
                             int pDias) {
  const QDateTime vLimite = pAgora.addDays(-pDias);
  QStringList vNecessarios;
  for (const TIncremento &i : pEstado.Lista)
    if (i.Momento >= vLimite && !i.Base.isEmpty())
      vNecessarios << i.Base;
  // The base of the next level 1 stays too.
  if (const auto b = pEstado.Base())
    vNecessarios << b->Arquivo;
  QList<TIncremento> r;
  for (const TIncremento &i : pEstado.Lista)
    if (i.Momento < vLimite && !vNecessarios.contains(i.Arquivo))
      r << i;
  return r;
}

QList<TIncremento> CadeiaAte(const TEstadoIncrementos &pEstado, const QDateTime &pMomento) {
  for (auto i = pEstado.Lista.crbegin(); i != pEstado.Lista.crend(); ++i) {
    if (!i->Provado || i->Momento > pMomento)
      continue;
    if (i->Nivel == 0)
      return {*i};
    for (const TIncremento &b : pEstado.Lista)
      if (b.Arquivo == i->Base && b.Provado)
        return {b, *i};
  }
  return {};
}

} // namespace incrementos
