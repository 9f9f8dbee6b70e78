#include "uDadosExecucao.h"

#include "uArquivos.h"
#include "uConfigInstalacao.h"
#include "uCopiasMensais.h"
#include "uCrypt.h"
#include "uDestinoRemoto.h"
#include "uErro.h"
#include "uPassosExecucao.h"
#include "uServicoFirebird.h"

QString TDadosExecucao::FbkLocal() const {
  // Joined without adding a separator: "//srv/dados/" gives "//srv/dados/orvo.fbk".
  return PastaBancoRede.isEmpty() ? Fbk() : PastaBancoRede + "orvo.fbk";
}

const char *const cMsgSemDestino =
    "Pasta de destino das cópias não configurada (tabela cfg, coluna cfg_cambkp vazia): "
    "informe nela a pasta onde as cópias devem ser gravadas, terminada por separador.";

TServicoFirebird TDadosExecucao::ServicoRestauracao() const {
  TServicoFirebird r;
  r.Usuario = UsuarioBanco;
  r.Senha = SenhaRestauracao;
  r.Host = DadosIni.IPServidor;
  r.Protocolo = TServicoFirebird::ProtocoloRestauracao(DadosIni.IPServidor);
  return r;
}

QString LerSenhaArquivo() {
  const QString vCifrada = TConfigInstalacao::Valor(cfg::cBackupSenhaArquivo).trimmed();
  if (vCifrada.isEmpty())
    return {};
  try {
    return TCrypt::Decrypt(vCifrada);
  } catch (const std::exception &) {
    throw EErro("Configuração inválida: [BACKUP] SENHA_ARQUIVO não está na forma cifrada "
                "(use orvocifra).");
  }
}

TDadosExecucao LerDadosExecucao(const QDateTime &pInicio, bool pVerificar,
                                const TCancelamento *pCancelamento) {
  TConfigInstalacao::ConferirLeitura();
  TDadosExecucao d;
  d.HostName = TdmDados::PegarHostName();
  d.DadosIni = TdmDados::PegarDadosIni();
  d.UsuarioBanco = TConfigInstalacao::UsuarioBanco();
  d.SenhaBanco = TConfigInstalacao::SenhaBanco();
  d.SenhaRestauracao = TConfigInstalacao::SenhaRestauracao();
  d.IPExcluido = TConfigInstalacao::Valor(cfg::cPortalIpExcluido);
  d.Destino1 = arquivos::PastaDestino(TdmDados::CaminhoBackup1());
  // An empty folder text would put the archive wherever the program was
  // started from, and call that a copy.
  if (Trim(d.Destino1).isEmpty())
    throw EErro(cMsgSemDestino);
  d.Destino2 = arquivos::PastaDestino(TdmDados::CaminhoBackup2());
  d.Arquivo1 = arquivos::ArquivoDaSemana(d.Destino1);
  d.Arquivo2 = arquivos::ArquivoDaSemana(d.Destino2);
  d.PastaBancoRede = TdmDados::GetCaminhoBancoDadosRede();
  d.Inicio = pInicio;
  d.Verificar = pVerificar;
  d.CopiasMensais = mensais::LerQuantidade(TConfigInstalacao::Valor(cfg::cBackupCopiasMensais),
                                           d.AvisoCopiasMensais);
  d.SenhaArquivo = LerSenhaArquivo();
  for (std::unique_ptr<IDestinoRemoto> &vDestino : remoto::Destinos())
    d.Remotos.push_back(std::move(vDestino));
  d.Cancelamento = pCancelamento;
  return d;
}

void passos::LerEntradas(TEstadoExecucao &e, const QDateTime &pInicio, bool pVerificar) {
  // First, alone: the report's rule holds for a run that could not read the
  // rest (the database) too.
  e.Dados.IPExcluido = TConfigInstalacao::Valor(cfg::cPortalIpExcluido);
  e.Dados = LerDadosExecucao(pInicio, pVerificar, e.Cancelamento);
  e.UsuarioBanco = e.Dados.UsuarioBanco;
  if (!e.Dados.AvisoCopiasMensais.isEmpty())
    e.Eventos.AdicionarLog(e.Dados.AvisoCopiasMensais);
}
