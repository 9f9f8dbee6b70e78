// Verification by test restore: the archive's entry inflated on the way into
// the server's restore of a scratch database, which is deleted afterwards. No
// file of the backup is written anywhere.
#include "uArquivoZip.h"
#include "uCopiaDescompactada.h"
#include "uErro.h"
#include "uEsperaTrabalho.h"
#include "uExecucaoBackup.h"
#include "uPassosExecucao.h"
#include "uRestauracaoSimultanea.h"
#include "uRestaurarArquivo.h"
#include "uServicoFirebird.h"
#include "uValidacao.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The restored copy's validation: damage, or a validation that could not be
// made, fails the verification with the server's first lines as the reason.
bool CopiaValida(TEstadoExecucao &e, const std::optional<TValidacaoBanco> &pValidacao) {
  if (!pValidacao)
    return true;
  const TValidacaoBanco &v = *pValidacao;
  if (v.Desfecho == TDesfechoValidacao::dvLimpa)
    return true;
  const QString vMotivo =
      (v.Desfecho == TDesfechoValidacao::dvErros
           ? QString("O banco de dados restaurado tem erros:\n")
           : QString("Não foi possível validar o banco de dados restaurado:\n")) +
      validacao::Resumo(v);
  for (const QString &vLinha : vMotivo.split(u'\n'))
    e.Eventos.AdicionarLog(vLinha);
  e.Resumo.Motivo = vMotivo;
  passos::Avisar(e, vMotivo);
  return false;
}

} // namespace

bool passos::Restaurar(TEstadoExecucao &e, const QString &pArquivo) {
  if (pArquivo.isEmpty())
    return false;
  const TDadosExecucao &vDados = e.Dados;
  const TDadosIni &vDadosIni = vDados.DadosIni;
  TServicoFirebird vRestore = vDados.ServicoRestauracao();
  const QString vPasta = PastaDoBancoNesteComputador(vDadosIni, vDados.PastaBancoRede);
  const QString vRascunho = vPasta + cBancoDeTeste;
  if (!QFileInfo::exists(pArquivo))
    Avisar(e, QString("Arquivo %1 não existe.").arg(pArquivo));
  // The run's new archive: this streamed read is its read-back.
  const bool vLeitura = e.Leitura && e.Leitura->Arquivo == pArquivo;
  // Begun while the archive was written, from its read-back as written.
  std::unique_ptr<TRestauracaoSimultanea> vSimultanea =
      vLeitura ? std::move(e.RestauracaoSimultanea) : nullptr;
  e.RestauracaoSimultanea.reset();
  if (!vSimultanea)
    // Earlier versions unpacked the archive beside the database; a run
    // killed then left its copy behind.
    EsperarTrabalho([&] { TCopiaDescompactada::RemoverSobras(vPasta); });

  // The archive's failure (it cannot be opened, its entry is damaged or
  // reads back to other bytes) raises; the server's is the verification's
  // answer.
  QString vErroServidor;
  std::optional<TValidacaoBanco> vValidacao;
  try {
    if (vSimultanea)
      AguardarServidor(
          e, [&](const TLinhaServidor &pLinha) { vSimultanea->Concluir(pLinha); },
          "restaurando a cópia de segurança");
    else
      AguardarServidor(
          e, vRestore,
          [&] {
            try {
              RestaurarDoArquivo(vRestore, pArquivo, vDadosIni.CaminhoBD + cBancoDeTeste, 4096,
                                 4096, true, e.Cancelamento,
                                 vLeitura ? &e.Leitura->Esperado : nullptr, vDados.SenhaArquivo,
                                 vRascunho);
              // Restorable is not yet sound: the copy is validated before it goes.
              vValidacao = validacao::ValidarCopia(vRestore, vDadosIni.CaminhoBD + cBancoDeTeste);
            } catch (...) {
              // Removing a database of the suite's size takes a while too.
              if (QFileInfo::exists(vRascunho))
                QFile::remove(vRascunho);
              throw;
            }
            if (QFileInfo::exists(vRascunho))
              QFile::remove(vRascunho);
          },
          "restaurando a cópia de segurança");
  } catch (const EServidorFalhou &vErro) {
    vErroServidor = vErro.Mensagem();
  }
  if (vSimultanea) {
    // Its read-back was whole as the archive was written; what is on disk
    // now must still be those bytes (its directory and the stored data's
    // CRC-32), or the archive is damaged, whatever the server made of it.
    const TLeituraArquivo vLida = *e.Leitura;
    EsperarTrabalho([&] {
      arquivozip::LerDeVolta(pArquivo, vLida.Entrada, vLida.Esperado, e.Cancelamento, vLida.Senha);
    });
  }
  if (vLeitura)
    e.Leitura->Lida = true;
  if (!vErroServidor.isEmpty()) {
    Avisar(e, vErroServidor);
    return false;
  }
  if (vSimultanea)
    vValidacao = vSimultanea->Validacao();
  return CopiaValida(e, vValidacao);
}

bool passos::VerificarCopia(TEstadoExecucao &e, const QString &pArquivo) {
  e.Eventos.DefinirStatus("Cópia de segurança realizada com sucesso!");
  e.Janela.ZerarProgresso();
  e.Eventos.DefinirStatus(QString("Restauração da cópia de segurança em andamento.") + " " +
                          "Por favor aguarde...");
  e.VerificarCancelamento();
  const bool vRestaurou = Restaurar(e, pArquivo);
  e.VerificarCancelamento();
  Avisar(e, vRestaurou ? cMsgDadosVerificados : cMsgFalhaVerificacao);
  return vRestaurou;
}
