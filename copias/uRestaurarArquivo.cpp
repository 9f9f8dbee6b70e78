#include "uRestaurarArquivo.h"

#include "uArquivoZip.h"
#include "uCancelamento.h"
#include "uCopiaDescompactada.h"
#include "uDados.h"
#include "uErro.h"
#include "uServicoFirebird.h"

#include <QDir>
#include <QFile>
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

  // Only the copies that restores of earlier versions, killed meanwhile,
  // unpacked: a restore no longer writes one, and a run's verification uses
  // names of its own.
  for (const QString &vSobra :
       TCopiaDescompactada::RemoverSobras(vPasta, TCopiaDescompactada::TUso::Restauracao))
    Log("Removida a cópia descompactada de uma restauração interrompida: " + vSobra);
  TServicoFirebird vRestore = TServicoFirebird::ParaRestauracao(vDadosIni);
  vRestore.OnProgress = Log;
  // The page size and cache of the backed-up database stay as they were.
  RestaurarDoArquivo(vRestore, pArquivoZip, vDestino, 0, 0, false, pCancelamento, nullptr, pSenha,
                     vDestino);
  return vDestino;
}

void RestaurarDoArquivo(TServicoFirebird &pServico, const QString &pArquivoZip,
                        const QString &pBanco, int pTamanhoPagina, int pBuffers, bool pSubstituir,
                        const TCancelamento *pCancelamento, const arquivozip::TResumoZip *pEsperado,
                        const QString &pSenha, const QString &pBancoAqui) {
  arquivozip::TEntradaEmFluxo vEntrada(pArquivoZip, "orvo.fbk", pCancelamento, pEsperado, pSenha);
  RestaurarDaFonte(
      pServico, [&](unsigned char *p, std::size_t n) { return vEntrada.Ler(p, n); },
      [&] { vEntrada.Concluir(); }, pBanco, pTamanhoPagina, pBuffers, pSubstituir, pCancelamento,
      pBancoAqui);
}

void RestaurarDaFonte(TServicoFirebird &pServico, const TServicoFirebird::TLerFluxo &pLer,
                      const std::function<void()> &pConcluir, const QString &pBanco,
                      int pTamanhoPagina, int pBuffers, bool pSubstituir,
                      const TCancelamento *pCancelamento, const QString &pBancoAqui) {
  // A restore that did not end well leaves no database behind: the server
  // keeps what it made of a stream that stopped or failed.
  struct TApagar {
    const QString &Banco;
    bool Restaurado = false;
    ~TApagar() {
      if (!Restaurado && !Banco.isEmpty() && QFileInfo(Banco).isFile())
        QFile::remove(Banco);
    }
  } vApagar{pBancoAqui};
  try {
    pServico.RestaurarDoFluxo(pLer, pBanco, pTamanhoPagina, pBuffers, pSubstituir, pCancelamento);
  } catch (const ECancelado &) {
    throw;
  } catch (const EErro &e) {
    // The archive's fault, when there is one, is the reason: the server only
    // failed on what it was given.
    pConcluir();
    throw EServidorFalhou(e.Mensagem());
  }
  // The server may have stopped asking before the entry's end: what it did
  // not take is read too, and the whole entry checked.
  pConcluir();
  vApagar.Restaurado = true;
}
