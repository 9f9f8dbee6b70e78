// The weekday archive's copy in the second destination.
#include "uArquivoZip.h"
#include "uArquivos.h"
#include "uErro.h"
#include "uEsperaTrabalho.h"
#include "uExecucaoBackup.h"
#include "uPassosExecucao.h"
#include "uSalvarLog.h"
#include "uTextosArquivo.h"

#include <QDir>
#include <QFileInfo>

const char *const cMsgMesmoDestino =
    "O segundo caminho é a mesma pasta do primeiro; a cópia não foi feita.";

namespace {

// The second copy was not made: the log, the window and its error file say why.
void NaoCopiouSegundo(TEstadoExecucao &e, const QString &pErro) {
  e.Eventos.AdicionarLog(pErro);
  e.Eventos.AdicionarLog("Não foi possível copiar o backup para o segundo caminho!");
  SalvarLogComHora(pErro, TTipoLog::tlogCompressao);
  e.Eventos.AdicionarLog("Backup finalizado!");
}

} // namespace

std::function<void(const QString &)> passos::ConferirCopia(const TEstadoExecucao &e) {
  if (!e.Verificada)
    return {};
  return [vLeitura = *e.Verificada, vCancelamento = e.Dados.Cancelamento](const QString &pCopia) {
    arquivozip::LerDeVolta(pCopia, vLeitura.Entrada, vLeitura.Esperado, vCancelamento,
                           vLeitura.Senha);
  };
}

void passos::CopiarParaSegundoDestino(TEstadoExecucao &e) {
  const TDadosExecucao &vDados = e.Dados;
  // The archive just put in place, as the archive step read it back.
  e.Verificada = e.Leitura;
  if (Trim(vDados.Destino2).isEmpty()) {
    e.Eventos.AdicionarLog("Backup finalizado!");
    return;
  }
  // Equal texts need no folder; another name of the first folder is told
  // once the second one exists.
  const QString vPasta2 = arquivos::PastaDoCaminho(vDados.Destino2);
  bool vMesmo = arquivos::MesmoDestino(vDados.Destino1, vDados.Destino2);
  if (!vMesmo && !QFileInfo(vPasta2).isDir()) {
    if (vPasta2.isEmpty())
      throw EErro(textos::FalhaAoCriarPasta(vPasta2));
    QDir().mkpath(vPasta2);
    vMesmo = arquivos::MesmoDestino(vDados.Destino1, vDados.Destino2);
  }
  if (vMesmo) {
    // The archive is already there: a copy would only delete it.
    e.Eventos.AdicionarLog(cMsgMesmoDestino);
    e.Eventos.AdicionarLog("Backup finalizado!");
    return;
  }
  if (!QFileInfo(vPasta2).isDir()) {
    // A drive that is gone, or a file where the folder should be: told as a
    // failed copy is, or nobody learns that the second copy stopped.
    NaoCopiouSegundo(e, textos::FalhaAoCriarPasta(vPasta2));
    return;
  }
  arquivos::RemoverSobras(vDados.Arquivo2);
  e.Eventos.AdicionarLog("Copiando backup para o segundo caminho");
  try {
    EsperarTrabalho([&] {
      arquivos::CopiarSubstituindo(vDados.Arquivo1, vDados.Arquivo2, vDados.Cancelamento,
                                   ConferirCopia(e));
    });
    e.SegundoCopiado = true;
  } catch (const ECancelado &) {
    throw;
  } catch (const std::exception &vErro) {
    NaoCopiouSegundo(e, MensagemDoErro(vErro));
    return;
  }
  e.Eventos.AdicionarLog("Backup finalizado!");
}
