// Verification by test restore: unpack the archive into a file of its own,
// restore that into a scratch database, delete both.
#include "uCopiaDescompactada.h"
#include "uErro.h"
#include "uEsperaTrabalho.h"
#include "uExecucaoBackup.h"
#include "uRestaurarArquivo.h"
#include "uServicoFirebird.h"

#include <QFile>
#include <QFileInfo>

bool TExecucaoBackup::Restaurar(const QString &pArquivo, const TDadosExecucao &pDados) {
  const TDadosIni &vDadosIni = pDados.DadosIni;
  bool vResultado = false;
  TServicoFirebird vRestore = TServicoFirebird::ParaRestauracao(vDadosIni);
  const QString vPasta = PastaDoBancoNesteComputador(vDadosIni, pDados.PastaBancoRede);

  const std::unique_ptr<TCopiaDescompactada> vCopia =
      VerificarArquivo(pArquivo, vPasta, pDados.SenhaArquivo);
  if (!vCopia)
    return vResultado;

  try {
    const QString vRascunho = vPasta + cBancoDeTeste;
    AguardarServidor(
        vRestore,
        [&] {
          vRestore.Restaurar(vDadosIni.CaminhoBD + vCopia->Nome(),
                             vDadosIni.CaminhoBD + cBancoDeTeste, 4096, 4096);
          // Removing a database of the suite's size takes a while too.
          if (QFileInfo::exists(vRascunho))
            QFile::remove(vRascunho);
        },
        "restaurando a cópia de segurança");
    vResultado = true;
  } catch (const std::exception &e) {
    Avisar(MensagemDoErro(e));
    vResultado = false;
  }
  return vResultado;
}

std::unique_ptr<TCopiaDescompactada> TExecucaoBackup::VerificarArquivo(const QString &pArquivo,
                                                                       const QString &pPasta,
                                                                       const QString &pSenha) {
  if (pArquivo.isEmpty())
    return nullptr;
  if (!QFileInfo::exists(pArquivo))
    Avisar(QString("Arquivo %1 não existe.").arg(pArquivo));
  // The run's new archive: this unpacking is its read-back.
  const bool vLeitura = FLeitura && FLeitura->Arquivo == pArquivo;
  auto vCopia = EsperarTrabalho([&] {
    // A run killed during an earlier verification left its copy behind.
    TCopiaDescompactada::RemoverSobras(pPasta);
    return std::make_unique<TCopiaDescompactada>(pArquivo, pPasta, FCancelamento,
                                                 TCopiaDescompactada::TUso::Verificacao,
                                                 vLeitura ? &FLeitura->Esperado : nullptr, pSenha);
  });
  if (vLeitura)
    FLeitura->Lida = true;
  return vCopia;
}
