// Verification by test restore: unpack the archive, restore it into a
// scratch database, delete the scratch database.
#include "uArquivoZip.h"
#include "uConfigInstalacao.h"
#include "uErro.h"
#include "uExecucaoBackup.h"
#include "uServicoFirebird.h"

#include <QFile>
#include <QFileInfo>

bool TExecucaoBackup::Restaurar(const QString &pArquivo, const TDadosIni &pDadosIni) {
  const TDadosIni vDadosIni = pDadosIni;
  bool vResultado = false;
  TServicoFirebird vRestore;
  const QString vCaminhoBancoRede = TdmDados::GetCaminhoBancoDadosRede();
  const QString vPasta = vCaminhoBancoRede.isEmpty() ? vDadosIni.CaminhoBD : vCaminhoBancoRede;

  if (!VerificarArquivo(pArquivo, vPasta))
    return vResultado;

  try {
    vRestore.Usuario = TConfigInstalacao::UsuarioBanco();
    vRestore.Senha = TConfigInstalacao::SenhaRestauracao();
    vRestore.Host = vDadosIni.IPServidor;
    vRestore.Protocolo = TServicoFirebird::ProtocoloRestauracao(vDadosIni.IPServidor);
    vRestore.OnProgress = [this](const QString &pLinha) { FDIBBackupProgress(pLinha); };
    vRestore.Restaurar(vDadosIni.CaminhoBD + "orvo.fbk",
                       vDadosIni.CaminhoBD + "orvo_restaurado.fdb", 4096, 4096);
    const QString vRascunho = vPasta + "orvo_restaurado.fdb";
    if (QFileInfo::exists(vRascunho))
      QFile::remove(vRascunho);
    vResultado = true;
  } catch (const std::exception &e) {
    if (FJanela.JanelaVisivel())
      FJanela.Mensagem(MensagemDoErro(e));
    vResultado = false;
  }
  return vResultado;
}

bool TExecucaoBackup::VerificarArquivo(const QString &pArquivo, const QString &pPasta) {
  if (pArquivo.isEmpty())
    return false;
  if (!QFileInfo::exists(pArquivo) && FJanela.JanelaVisivel())
    FJanela.Mensagem(QString("Arquivo %1 não existe.").arg(pArquivo));
  arquivozip::ExtrairTudo(pArquivo, pPasta);
  return true;
}
