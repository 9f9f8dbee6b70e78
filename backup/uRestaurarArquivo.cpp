#include "uRestaurarArquivo.h"

#include "uCopiaDescompactada.h"
#include "uDados.h"
#include "uErro.h"
#include "uServicoFirebird.h"

#include <QDir>
#include <QFileInfo>

QString PastaDoBancoNesteComputador(const TDadosIni &pDadosIni, const QString &pCaminhoBancoRede) {
  return pCaminhoBancoRede.isEmpty() ? pDadosIni.CaminhoBD : pCaminhoBancoRede;
}

QString RestaurarArquivo(const QString &pArquivoZip, const QString &pDestino,
                         const std::function<void(const QString &)> &pLog,
                         const TCancelamento *pCancelamento) {
  const auto Log = [&pLog](const QString &pLinha) {
    if (pLog)
      pLog(pLinha);
  };
  if (Trim(pDestino).isEmpty())
    throw EErro("Informe o arquivo do novo banco de dados.");
  const QString vDestino =
      QDir::isRelativePath(pDestino) ? QFileInfo(pDestino).absoluteFilePath() : pDestino;
  // A quick answer before the unpacking; the server itself refuses any
  // existing name too (no replace), also one that appears meanwhile.
  const QFileInfo vInfoDestino(vDestino);
  if (vInfoDestino.exists() || vInfoDestino.isSymLink())
    throw EErro(QString("O arquivo %1 já existe. A restauração só cria um banco de dados novo: "
                        "informe outro nome.")
                    .arg(vDestino));
  if (!QFileInfo(pArquivoZip).isFile())
    throw EErro(QString("Arquivo %1 não existe.").arg(pArquivoZip));

  const TDadosIni vDadosIni = TdmDados::PegarDadosIni();
  QString vCaminhoBancoRede;
  try {
    vCaminhoBancoRede = TdmDados::GetCaminhoBancoDadosRede();
  } catch (const std::exception &e) {
    // After a disaster the database may be gone: the folder of the settings
    // file still serves on the server itself.
    Log(QString("Não foi possível ler a configuração do banco de dados (%1); o arquivo será "
                "descompactado em %2")
            .arg(MensagemDoErro(e), vDadosIni.CaminhoBD));
  }
  const QString vPasta = PastaDoBancoNesteComputador(vDadosIni, vCaminhoBancoRede);

  // No leftovers are removed here: a run's verification may be using its
  // unpacked copy in the same folder right now.
  Log(QString("Descompactando %1 em %2").arg(pArquivoZip, vPasta));
  const TCopiaDescompactada vCopia(pArquivoZip, vPasta, pCancelamento);
  Log("Arquivo descompactado: " + vCopia.Caminho());
  TServicoFirebird vRestore = TServicoFirebird::ParaRestauracao(vDadosIni);
  vRestore.OnProgress = Log;
  // The page size and cache of the backed-up database stay as they were.
  vRestore.Restaurar(vDadosIni.CaminhoBD + vCopia.Nome(), vDestino, 0, 0, false);
  return vDestino;
}
