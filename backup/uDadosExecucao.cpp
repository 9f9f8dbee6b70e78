/*
 * Fills one TDadosExecucao from the settings in a single pass, destination folders before the
 * archive paths derived from them, and any read that raises leaves the caller with no half-filled
 * result.
 */
#include "uDadosExecucao.h"

#include "uArquivos.h"
#include "uConfigInstalacao.h"
#include "uCopiasMensais.h"
#include "uCrypt.h"
#include "uErro.h"

QString TDadosExecucao::FbkLocal() const {
  // Joined without adding a separator: "//srv/dados/" gives "//srv/dados/orvo.fbk".
  return PastaBancoRede.isEmpty() ? Fbk() : PastaBancoRede + "orvo.fbk";
}

QString LerSenhaArquivo() {
  const QString vCifrada = TConfigInstalacao::Valor("BACKUP", "SENHA_ARQUIVO").trimmed();
  if (vCifrada.isEmpty())
    return {};
  try {
    return TCrypt::Decrypt(vCifrada);
  } catch (const std::exception &) {
    // Returning an empty password here would make the run write unencrypted archives, so an
    // undecipherable value stops it.
    throw EErro("Configuração inválida: [BACKUP] SENHA_ARQUIVO não está na forma cifrada "
                "(use orvocifra).");
  }
}

TDadosExecucao LerDadosExecucao(const QDateTime &pInicio, bool pVerificar,
                                const TCancelamento *pCancelamento) {
  TDadosExecucao d;
  d.HostName = TdmDados::PegarHostName();
  d.DadosIni = TdmDados::PegarDadosIni();
  d.UsuarioBanco = TConfigInstalacao::UsuarioBanco();
  d.Destino1 = arquivos::PastaDestino(TdmDados::CaminhoBackup1());
  d.Destino2 = arquivos::PastaDestino(TdmDados::CaminhoBackup2());
  d.Arquivo1 = arquivos::ArquivoDaSemana(d.Destino1);
  d.Arquivo2 = arquivos::ArquivoDaSemana(d.Destino2);
  d.PastaBancoRede = TdmDados::GetCaminhoBancoDadosRede();
  d.Inicio = pInicio;
  d.Verificar = pVerificar;
  d.CopiasMensais = mensais::LerQuantidade(TConfigInstalacao::Valor("BACKUP", "COPIAS_MENSAIS"),
                                           d.AvisoCopiasMensais);
  d.SenhaArquivo = LerSenhaArquivo();
  // Only the pointer is kept: the object must outlive every use of the returned data.
  d.Cancelamento = pCancelamento;
  return d;
}
