// Free space before the server's backup: a run that cannot fit fails at once
// instead of after an hour of work.
#include "uArquivos.h"
#include "uArquivosSistema.h"
#include "uCopiasMensais.h"
#include "uDados.h"
#include "uErro.h"
#include "uPassosExecucao.h"
#include "uServicoFirebird.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>
#include <map>

namespace {

// The new files are estimated from the last ones, plus this share.
constexpr double cMargem = 1.10;

qint64 Tamanho(const QString &pArquivo) {
  const QFileInfo i(pArquivo);
  return i.isFile() ? i.size() : -1;
}

// The newest weekday archive of a folder (any weekday); -1 when there is none.
qint64 ArquivoMaisNovo(const QString &pPasta) {
  const QFileInfoList v =
      QDir(pPasta).entryInfoList({"orvo_*.zip"}, QDir::Files | QDir::Hidden, QDir::Time);
  return v.isEmpty() ? -1 : v.first().size();
}

// What a zip archive adds to a source that does not compress at all (headers,
// Deflate's stored blocks and block ends): well under this plus a thousandth.
constexpr qint64 cFolgaZip = qint64(1) << 20;

qint64 ComMargem(qint64 pBytes) { return qint64(double(pBytes) * cMargem); }

QString TextoTamanho(qint64 pBytes) {
  return QLocale::system().formattedDataSize(pBytes, 1, QLocale::DataSizeTraditionalFormat);
}

// What the folders on one volume need together.
struct TVolume {
  QStringList Pastas;
  qint64 Livre = 0;
  qint64 Necessario = 0;
};

} // namespace

bool passos::VerificarEspacoLivre(TEstadoExecucao &e) {
  const TDadosExecucao &vDados = e.Dados;
  // Only where the server writes on this computer can its folder be measured.
  if (TServicoFirebird::ProtocoloBackup(vDados.DadosIni.IPServidor, vDados.HostName) !=
      TProtocoloServico::psLocal)
    return true;
  const QString vPastaBanco = vDados.DadosIni.CaminhoBD;
  if (!QFileInfo(vPastaBanco).isDir())
    return true;
  const QString &vDestino1 = vDados.Destino1;
  const QString &vDestino2 = vDados.Destino2;
  const QString vPasta2 = arquivos::PastaDoCaminho(vDestino2);
  const bool vSegundo = !Trim(vDestino2).isEmpty() && QFileInfo(vPasta2).isDir() &&
                        !arquivos::MesmoDestino(vDestino1, vDestino2);

  // Leftovers of killed runs are no part of what is free.
  arquivos::RemoverSobras(vDados.Arquivo1);
  if (vSegundo)
    arquivos::RemoverSobras(vDados.Arquivo2);

  std::map<QString, TVolume> vVolumes;
  auto Precisa = [&](const QString &pPasta, qint64 pBytes) {
    const QStorageInfo vInfo(pPasta);
    if (!vInfo.isValid() || pBytes <= 0)
      return;
    TVolume &v = vVolumes[vInfo.rootPath()];
    if (!v.Pastas.contains(pPasta))
      v.Pastas << pPasta;
    v.Livre = vInfo.bytesAvailable();
    v.Necessario += pBytes;
  };

  // Written over in place, only the growth of orvo.fbk is new. A
  // verification adds the scratch database (the archive streams into it).
  const qint64 vFbk = Tamanho(vPastaBanco + "orvo.fbk");
  if (vFbk >= 0) {
    Precisa(vPastaBanco, ComMargem(vFbk) - vFbk);
    if (vDados.Verificar)
      Precisa(vPastaBanco, std::max<qint64>(Tamanho(vPastaBanco + "orvo.fdb"), 0));
  }
  // The new archive is written beside last week's before it replaces it. Its
  // size is taken from the newest archive the program knows of: in this
  // destination, in the other one, the last good run's (a new disk or share
  // holds none); failing those, from the server's last backup file, which an
  // archive of it does not outgrow.
  qint64 vZip = ArquivoMaisNovo(arquivos::PastaDoCaminho(vDestino1));
  if (vZip < 0 && !Trim(vDestino2).isEmpty())
    vZip = ArquivoMaisNovo(vPasta2);
  if (vZip < 0) {
    const QString vUltimo = TdmDados::ArquivoUltimaCopiaOk();
    if (!vUltimo.isEmpty())
      vZip = Tamanho(vUltimo);
  }
  vZip = vZip >= 0 ? ComMargem(vZip) : vFbk >= 0 ? vFbk + vFbk / 1000 + cFolgaZip : -1;
  if (vZip >= 0) {
    Precisa(arquivos::PastaDoCaminho(vDestino1), vZip);
    if (vSegundo)
      Precisa(vPasta2, vZip);
  }

  for (const auto &[vRaiz, v] : vVolumes)
    if (v.Livre < v.Necessario)
      throw EErro(QString("Espaço insuficiente na pasta %1: %2 livres, %3 necessários.")
                      .arg("\"" + v.Pastas.join("\", \"") + "\"", TextoTamanho(v.Livre),
                           TextoTamanho(v.Necessario)));
  // The month's archive, when one is due and must be a copy (a link takes no
  // room): estimated as the archive is. Without room it is skipped, and the
  // run goes ahead with the weekday archive.
  if (vDados.CopiasMensais > 0 && vZip >= 0) {
    QStringList vSemanas{vDados.Arquivo1};
    if (vSegundo)
      vSemanas << vDados.Arquivo2;
    for (const QString &vSemana : vSemanas) {
      const QString vMensal = mensais::PastaMensal(vSemana);
      const QString vDoMes = mensais::ArquivoDoMes(vMensal, vDados.Inicio.date());
      if (QFileInfo(vMensal).isDir())
        arquivos::RemoverSobras(vDoMes);
      if (QFileInfo::exists(vDoMes) ||
          !mensais::SeriaCopia(arquivos::PastaDoCaminho(vSemana), vMensal))
        continue;
      const QStorageInfo vInfo(vMensal);
      if (!vInfo.isValid())
        continue;
      TVolume &v = vVolumes[vInfo.rootPath()];
      v.Livre = vInfo.bytesAvailable();
      if (v.Livre - v.Necessario < vZip)
        e.MensaisSemEspaco << vMensal;
      else
        v.Necessario += vZip;
    }
  }
  // Created anew while the old one waits aside, all of orvo.fbk is new.
  if (vFbk < 0)
    return true;
  const QStorageInfo vInfo(vPastaBanco);
  if (!vInfo.isValid())
    return true;
  const auto vVolume = vVolumes.find(vInfo.rootPath());
  const qint64 vNecessario = (vVolume == vVolumes.end() ? 0 : vVolume->second.Necessario) + vFbk;
  return vInfo.bytesAvailable() >= vNecessario;
}
