// Verification by test restore: the archive's entry inflated on the way into
// the server's restore of a scratch database, which is deleted afterwards. No
// file of the backup is written anywhere.
#include "uArquivoZip.h"
#include "uCopiaDescompactada.h"
#include "uErro.h"
#include "uEsperaTrabalho.h"
#include "uExecucaoBackup.h"
#include "uRestauracaoSimultanea.h"
#include "uRestaurarArquivo.h"
#include "uServicoFirebird.h"

#include <QFile>
#include <QFileInfo>

bool TExecucaoBackup::Restaurar(const QString &pArquivo, const TDadosExecucao &pDados) {
  if (pArquivo.isEmpty())
    return false;
  const TDadosIni &vDadosIni = pDados.DadosIni;
  TServicoFirebird vRestore = TServicoFirebird::ParaRestauracao(vDadosIni);
  const QString vPasta = PastaDoBancoNesteComputador(vDadosIni, pDados.PastaBancoRede);
  const QString vRascunho = vPasta + cBancoDeTeste;
  if (!QFileInfo::exists(pArquivo))
    Avisar(QString("Arquivo %1 não existe.").arg(pArquivo));
  // The run's new archive: this streamed read is its read-back.
  const bool vLeitura = FLeitura && FLeitura->Arquivo == pArquivo;
  // Begun while the archive was written, from its read-back as written.
  std::unique_ptr<TRestauracaoSimultanea> vSimultanea =
      vLeitura ? std::move(FRestauracaoSimultanea) : nullptr;
  FRestauracaoSimultanea.reset();
  if (!vSimultanea)
    // Earlier versions unpacked the archive beside the database; a run
    // killed then left its copy behind.
    EsperarTrabalho([&] { TCopiaDescompactada::RemoverSobras(vPasta); });

  // The archive's failure (it cannot be opened, its entry is damaged or
  // reads back to other bytes) raises; the server's is the verification's
  // answer.
  QString vErroServidor;
  try {
    if (vSimultanea)
      AguardarServidor([&](const TLinhaServidor &pLinha) { vSimultanea->Concluir(pLinha); },
                       "restaurando a cópia de segurança");
    else
      AguardarServidor(
          vRestore,
          [&] {
            try {
              RestaurarDoArquivo(vRestore, pArquivo, vDadosIni.CaminhoBD + cBancoDeTeste, 4096,
                                 4096, true, FCancelamento,
                                 vLeitura ? &FLeitura->Esperado : nullptr, pDados.SenhaArquivo,
                                 vRascunho);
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
  } catch (const EServidorFalhou &e) {
    vErroServidor = e.Mensagem();
  }
  if (vSimultanea) {
    // Its read-back was whole as the archive was written; what is on disk
    // now must still be those bytes (its directory and the stored data's
    // CRC-32), or the archive is damaged, whatever the server made of it.
    const TLeitura vLida = *FLeitura;
    EsperarTrabalho([&] {
      arquivozip::LerDeVolta(pArquivo, vLida.Entrada, vLida.Esperado, FCancelamento, vLida.Senha);
    });
  }
  if (vLeitura)
    FLeitura->Lida = true;
  if (!vErroServidor.isEmpty()) {
    Avisar(vErroServidor);
    return false;
  }
  return true;
}
