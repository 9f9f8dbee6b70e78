#include "uRestaurarArquivo.h"

#include "uCopiaDescompactada.h"
#include "uDados.h"
#include "uErro.h"
#include "uServicoFirebird.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

QString PastaDoBancoNesteComputador(const TDadosIni &pDadosIni, const QString &pCaminhoBancoRede) {
  return pCaminhoBancoRede.isEmpty() ? pDadosIni.CaminhoBD : pCaminhoBancoRede;
}

namespace {

// The verification writes over and deletes its scratch database, and the
// clean-ups remove unpacked copies, in the database folder. The target is a
// path as the server sees it, which this computer cannot always tell apart
// from that folder (a link, a share, another spelling or case): such names
// are refused in any folder.
bool NomeDaVerificacao(const QString &pDestino) {
  QString vNome =
      pDestino.mid(std::max(pDestino.lastIndexOf(u'/'), pDestino.lastIndexOf(u'\\')) + 1);
  // Windows drops the dots and blanks that end a name.
  while (vNome.endsWith(u'.') || vNome.endsWith(u' '))
    vNome.chop(1);
  return vNome.compare(cBancoDeTeste, Qt::CaseInsensitive) == 0 ||
         TCopiaDescompactada::NomeReservado(vNome);
}

} // namespace

QString RestaurarArquivo(const QString &pArquivoZip, const QString &pDestino,
                         const std::function<void(const QString &)> &pLog,
                         const TCancelamento *pCancelamento, const QString &pSenha) {
  const auto Log = [&pLog](const QString &pLinha) {
    if (pLog)
      pLog(pLinha);
  };
  if (Trim(pDestino).isEmpty())
    throw EErro("Informe o arquivo do novo banco de dados.");
  const QString vDestino =
      QDir::isRelativePath(pDestino) ? QFileInfo(pDestino).absoluteFilePath() : pDestino;
  if (NomeDaVerificacao(vDestino))
    throw EErro(QString("O nome do arquivo %1 é reservado à verificação das cópias de segurança, "
                        "que grava e apaga arquivos com esse nome. Informe outro nome para o "
                        "novo banco de dados.")
                    .arg(vDestino));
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

  // Only the copies of restores killed earlier: a run's verification uses
  // names of its own, and a restore still alive holds its copy.
  for (const QString &vSobra :
       TCopiaDescompactada::RemoverSobras(vPasta, TCopiaDescompactada::TUso::Restauracao))
    Log("Removida a cópia descompactada de uma restauração interrompida: " + vSobra);
  Log(QString("Descompactando %1 em %2").arg(pArquivoZip, vPasta));
  const TCopiaDescompactada vCopia(pArquivoZip, vPasta, pCancelamento,
                                   TCopiaDescompactada::TUso::Restauracao, nullptr, pSenha);
  Log("Arquivo descompactado: " + vCopia.Caminho());
  TServicoFirebird vRestore = TServicoFirebird::ParaRestauracao(vDadosIni);
  vRestore.OnProgress = Log;
  // The page size and cache of the backed-up database stay as they were.
  vRestore.Restaurar(vDadosIni.CaminhoBD + vCopia.Nome(), vDestino, 0, 0, false);
  return vDestino;
}
