#include "uDestinoPasta.h"

#include "uArquivos.h"
#include "uCancelamento.h"
#include "uConfigInstalacao.h"
#include "uErro.h"
#include "uPlataforma.h"
#include "uRegional.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace {

[[noreturn]] void Mal(const QString &pTexto) {
  throw EErro("Cópia remota mal configurada: [REMOTO_PASTA] " + pTexto);
}

// The seven weekday archives' names, as the run names them.
QStringList NomesDaSemana() {
  QStringList v;
  QDate vDia = QDate::currentDate();
  for (int i = 0; i < 7; ++i, vDia = vDia.addDays(1))
    v << "orvo_" + regional::NomeDiaSemana(vDia) + ".zip";
  return v;
}
} // namespace

namespace remoto {

std::optional<TConfigPasta> LerConfiguracaoPasta() {
  TConfigPasta v;
  v.Pasta = TConfigInstalacao::Valor(cfg::cRemotoPastaCaminho).trimmed();
  if (v.Pasta.isEmpty())
    return std::nullopt;
  if (!QDir::isAbsolutePath(v.Pasta))
    Mal("CAMINHO deve ser um caminho completo (como \\\\servidor\\copias\\hotel ou "
        "/mnt/copias/hotel).");
  if (!v.Pasta.endsWith(u'/') && !v.Pasta.endsWith(u'\\'))
    v.Pasta += plataforma::SeparadorPasta();
  const QString vCopias = TConfigInstalacao::Valor(cfg::cRemotoPastaCopias).trimmed();
  if (!vCopias.isEmpty()) {
    bool vOk = false;
    v.Copias = vCopias.toInt(&vOk);
    // There are seven weekday archives, one per weekday name.
    if (!vOk || v.Copias < 1 || v.Copias > 7)
      Mal("COPIAS deve ser um número de 1 a 7.");
  }
  return v;
}

} // namespace remoto

TDestinoPasta::TDestinoPasta() : TDestinoComConfig(&remoto::LerConfiguracaoPasta) {}

QList<TEnvioRemoto> TDestinoPasta::Envios(const TCopiaDaExecucao &pCopia) const {
  QList<TEnvioRemoto> v{{pCopia.Arquivo, QFileInfo(pCopia.Arquivo).fileName()}};
  for (const QString &vMensal : pCopia.Mensais)
    v.append({vMensal, "mensal/" + QFileInfo(vMensal).fileName(), true});
  return v;
}

void TDestinoPasta::ConferirPasta() const {
  ConferirConfiguracao();
  if (!QFileInfo(FConfig->Pasta).isDir())
    throw EErro(QString("A pasta de rede \"%1\" não existe ou está inacessível (compartilhamento "
                        "não montado?); ela não é criada pelo programa. Confira [REMOTO_PASTA] "
                        "CAMINHO.")
                    .arg(FConfig->Pasta));
}

QList<std::optional<QString>> TDestinoPasta::Enviar(const QList<TEnvioRemoto> &pEnvios,
                                                    const TCancelamento *pCancelamento,
                                                    QString &pAtual) {
  ConferirPasta();
  QList<std::optional<QString>> v;
  for (const TEnvioRemoto &e : pEnvios) {
    pAtual = e.Nome;
    const QString vDestino = FConfig->Pasta + e.Nome;
    if (e.SeFaltar && QFileInfo(vDestino).isFile()) {
      v << std::nullopt;
      continue;
    }
    // A subfolder ("mensal/") is made inside the share, never the share
    // itself: mkdir fails when the share went away since it was checked.
    const QString vSubpasta = e.Nome.section(u'/', 0, -2);
    if (!vSubpasta.isEmpty() && !QFileInfo(FConfig->Pasta + vSubpasta).isDir())
      QDir(FConfig->Pasta).mkdir(vSubpasta);
    arquivos::CopiarSubstituindo(e.Local, vDestino, pCancelamento);
    arquivos::RemoverSobras(vDestino);
    v << QString();
  }
  if (!pEnvios.isEmpty())
    AplicarRetencao(pEnvios.front().Nome);
  return v;
}

void TDestinoPasta::AplicarRetencao(const QString &pNovo) const {
  if (FConfig->Copias >= 7)
    return;
  QFileInfoList vArquivos;
  for (const QString &vNome : NomesDaSemana()) {
    const QFileInfo i(FConfig->Pasta + vNome);
    if (vNome != pNovo && i.isFile())
      vArquivos << i;
  }
  std::sort(vArquivos.begin(), vArquivos.end(), [](const QFileInfo &a, const QFileInfo &b) {
    return a.lastModified() > b.lastModified();
  });
  // The new archive is one of the copies kept. One that cannot be removed
  // stays; the next good copy tries again.
  for (qsizetype i = FConfig->Copias - 1; i < vArquivos.size(); ++i)
    QFile::remove(vArquivos[i].filePath());
}

void TDestinoPasta::Listar(TStatusRemoto &pStatus, const TCancelamento *) {
  static const QRegularExpression cSemana("^orvo_[^/]+\\.zip$");
  static const QRegularExpression cMensal("^orvo_\\d{4}-\\d{2}\\.zip$");
  try {
    ConferirPasta();
  } catch (const std::exception &e) {
    throw EErro("não foi possível ler a pasta de rede: " + MensagemDoErro(e));
  }
  const QDir vPasta(FConfig->Pasta);
  for (const QFileInfo &i : vPasta.entryInfoList(QDir::Files, QDir::Name)) {
    if (!cSemana.match(i.fileName()).hasMatch() || cMensal.match(i.fileName()).hasMatch())
      continue;
    pStatus.Arquivos << TArquivoRemoto{i.fileName(), i.size(), i.lastModified(), {}};
    if (!i.fileName().contains("_nao_verificado") &&
        (!pStatus.MaisNova.isValid() || i.lastModified() > pStatus.MaisNova))
      pStatus.MaisNova = i.lastModified();
  }
  for (const QFileInfo &i : QDir(vPasta.filePath("mensal")).entryInfoList(QDir::Files, QDir::Name))
    if (cMensal.match(i.fileName()).hasMatch())
      pStatus.Arquivos << TArquivoRemoto{"mensal/" + i.fileName(), i.size(), i.lastModified(), {}};
}
