// The weekday archive in the first destination and its copy in the second.
#include "uArquivoZip.h"
#include "uArquivos.h"
#include "uArquivosSistema.h"
#include "uCompressaoSimultanea.h"
#include "uCopiaDescompactada.h"
#include "uErro.h"
#include "uEsperaTrabalho.h"
#include "uExecucaoBackup.h"
#include "uPlataforma.h"
#include "uRegional.h"
#include "uRestauracaoSimultanea.h"
#include "uRestaurarArquivo.h"
#include "uSalvarLog.h"
#include "uServicoFirebird.h"
#include "uTextosArquivo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <memory>

const char *const cMsgMesmoDestino =
    "O segundo caminho é a mesma pasta do primeiro; a cópia não foi feita.";

void TExecucaoBackup::PrepararCompressaoSimultanea(const TDadosExecucao &pDados) {
  DescartarSimultaneas();
  const QString vBackupCompactado = pDados.Arquivo1;
  const QString vOrigem = pDados.FbkLocal();
  // Only when the server's file is visible here and the archive's folder
  // exists; otherwise the compression after the backup does it all.
  if (!QFileInfo(QFileInfo(vOrigem).path()).isDir() ||
      !QFileInfo(QFileInfo(vBackupCompactado).path()).isDir())
    return;
  arquivos::RemoverSobras(vBackupCompactado);
  // Read back as it grows, while the server still writes; a verified run's
  // test restore takes what that reading inflates, so it begins now too.
  std::shared_ptr<arquivozip::TFilaFluxo> vRestauracao;
  if (pDados.Verificar) {
    const QString vPasta = PastaDoBancoNesteComputador(pDados.DadosIni, pDados.PastaBancoRede);
    // Earlier versions unpacked the archive beside the database; a run
    // killed then left its copy behind.
    EsperarTrabalho([&] { TCopiaDescompactada::RemoverSobras(vPasta); });
    FRestauracaoSimultanea = std::make_unique<TRestauracaoSimultanea>(
        TServicoFirebird::ParaRestauracao(pDados.DadosIni),
        pDados.DadosIni.CaminhoBD + cBancoDeTeste, vPasta + cBancoDeTeste, FCancelamento);
    vRestauracao = FRestauracaoSimultanea->Fila();
  }
  FSimultanea = std::make_unique<TCompressaoSimultanea>(
      vOrigem, vBackupCompactado + ".tmp", arquivozip::cNivelPadrao, pDados.Cancelamento,
      pDados.SenhaArquivo, true, std::move(vRestauracao));
}

bool TExecucaoBackup::ComprimirBackup(const TDadosExecucao &pDados, QString &pCaminhoCompactado,
                                      const TVerificacao &pVerificar) {
  FJanela.ZerarProgresso();
  FSegundoCopiado = false;
  const QString &vBackupCompactado = pDados.Arquivo1;
  // The new archive stays under a temporary name until it may take the place
  // of last week's: at once, or once it passed its test restore.
  const QString vTemporario = vBackupCompactado + ".tmp";
  const arquivozip::TResumoZip vResumo = EscreverArquivo(pDados, vTemporario);

  // From here the temporary archive is this call's: on every way out that
  // did not put it in place it goes (a read-back that failed, a stop, an
  // error), and what it must read back to is known.
  struct TDescartar {
    TExecucaoBackup &e;
    QString Nome;
    ~TDescartar() {
      e.FLeitura.reset();
      QFile::remove(Nome);
    }
  } vDescartar{*this, vTemporario};
  FLeitura = TLeitura{vTemporario, QFileInfo(pDados.FbkLocal()).fileName(), vResumo, false,
                      pDados.SenhaArquivo};

  FJanela.AdicionarLog("Compressão Finalizada: " + regional::AgoraTexto());
  FJanela.AdicionarLog("");
  if (!pVerificar)
    ColocarNoLugar(vTemporario, vBackupCompactado, true);
  const bool vResultado = QFileInfo(pVerificar ? vTemporario : vBackupCompactado).isFile();

  if (vResultado && pVerificar) {
    bool vVerificado = false;
    try {
      vVerificado = pVerificar(vTemporario);
    } catch (...) {
      try {
        pCaminhoCompactado = GuardarNaoVerificado(vTemporario, vBackupCompactado);
      } catch (...) {
        // The error of the verification is the one the run records.
      }
      throw;
    }
    if (!vVerificado) {
      pCaminhoCompactado = GuardarNaoVerificado(vTemporario, vBackupCompactado);
      return vResultado;
    }
    ColocarNoLugar(vTemporario, vBackupCompactado, true);
  }

  if (vResultado)
    CopiarParaSegundoDestino(pDados);
  else
    FJanela.AdicionarLog("Backup finalizado!");
  pCaminhoCompactado = vBackupCompactado;
  return vResultado;
}

arquivozip::TResumoZip TExecucaoBackup::EscreverArquivo(const TDadosExecucao &pDados,
                                                        const QString &pTemporario) {
  const QString vOrigem = pDados.FbkLocal();
  std::unique_ptr<TCompressaoSimultanea> vSimultanea = std::move(FSimultanea);

  // What earlier runs, killed while writing, left of this archive (already
  // done before the archive that is being written now was begun). The
  // second destination's are removed just before its copy, once it is known
  // to be another folder.
  if (!vSimultanea)
    arquivos::RemoverSobras(pDados.Arquivo1);

  // The writer works on a worker; its progress steps come back here. A step
  // that raises here stops the writer through the wait's request, checked
  // per block.
  using TTrabalho =
      std::function<void(const arquivozip::TProgressoZip &, const TCancelamento &pParada)>;
  const auto vAguardar = [this, &pDados](const TTrabalho &pTrabalho) {
    TEsperaTrabalho vEspera(pDados.Cancelamento);
    const arquivozip::TProgressoZip vProgresso = [this, &vEspera](qint64 pLidos, qint64 pTamanho) {
      vEspera.NoPrincipal([this, pLidos, pTamanho] { ProgressoCompressao(pLidos, pTamanho); });
    };
    vEspera.Iniciar([&] { pTrabalho(vProgresso, vEspera.Parada()); });
    vEspera.Esperar();
  };
  FJanela.AdicionarLog("");
  if (vSimultanea) {
    // Begun while the server was still writing: the line tells when.
    const auto vDesde =
        std::chrono::duration_cast<std::chrono::milliseconds>(vSimultanea->DesdeOInicio());
    FJanela.AdicionarLog("Compressão iniciada: " +
                         regional::DataHoraTexto(regional::Agora().addMSecs(-vDesde.count())));
    TCompressaoSimultanea::TConclusao c = TCompressaoSimultanea::TConclusao::tcFalhou;
    vAguardar([&](const arquivozip::TProgressoZip &p, const TCancelamento &) {
      c = vSimultanea->Concluir(p);
    });
    if (c == TCompressaoSimultanea::TConclusao::tcConferido)
      return vSimultanea->Resumo();
    // What the test restore got is not the archive that will be written:
    // it is tested afresh.
    FRestauracaoSimultanea.reset();
    if (c == TCompressaoSimultanea::TConclusao::tcDiferente)
      FJanela.AdicionarLog(
          "O arquivo de backup mudou durante a compressão. Compactando novamente.");
  } else {
    FJanela.AdicionarLog("Compressão iniciada: " + regional::AgoraTexto());
  }
  arquivozip::TResumoZip vResumo;
  vAguardar([&](const arquivozip::TProgressoZip &p, const TCancelamento &pParada) {
    vResumo = arquivozip::CompactarArquivo(vOrigem, pTemporario, QFileInfo(vOrigem).fileName(),
                                           arquivozip::cNivelPadrao, p, &pParada,
                                           pDados.SenhaArquivo, !pDados.Verificar);
  });
  return vResumo;
}

void TExecucaoBackup::CopiarParaSegundoDestino(const TDadosExecucao &pDados) {
  if (Trim(pDados.Destino2).isEmpty()) {
    FJanela.AdicionarLog("Backup finalizado!");
    return;
  }
  // Equal texts need no folder; another name of the first folder is told
  // once the second one exists.
  const QString vPasta2 = arquivos::PastaDoCaminho(pDados.Destino2);
  bool vMesmo = arquivos::MesmoDestino(pDados.Destino1, pDados.Destino2);
  if (!vMesmo && !QFileInfo(vPasta2).isDir()) {
    if (vPasta2.isEmpty())
      throw EErro(textos::FalhaAoCriarPasta(vPasta2));
    QDir().mkpath(vPasta2);
    vMesmo = arquivos::MesmoDestino(pDados.Destino1, pDados.Destino2);
  }
  if (vMesmo) {
    // The archive is already there: a copy would only delete it.
    FJanela.AdicionarLog(cMsgMesmoDestino);
    FJanela.AdicionarLog("Backup finalizado!");
    return;
  }
  if (!QFileInfo(vPasta2).isDir()) {
    // A drive that is gone, or a file where the folder should be: told as a
    // failed copy is, or nobody learns that the second copy stopped.
    NaoCopiouSegundo(textos::FalhaAoCriarPasta(vPasta2));
    return;
  }
  arquivos::RemoverSobras(pDados.Arquivo2);
  FJanela.AdicionarLog("Copiando backup para o segundo caminho");
  try {
    EsperarTrabalho([&] {
      arquivos::CopiarSubstituindo(pDados.Arquivo1, pDados.Arquivo2, pDados.Cancelamento);
    });
    FSegundoCopiado = true;
  } catch (const ECancelado &) {
    throw;
  } catch (const std::exception &e) {
    NaoCopiouSegundo(MensagemDoErro(e));
    return;
  }
  FJanela.AdicionarLog("Backup finalizado!");
}

void TExecucaoBackup::NaoCopiouSegundo(const QString &pErro) {
  FJanela.AdicionarLog(pErro);
  FJanela.AdicionarLog("Não foi possível copiar o backup para o segundo caminho!");
  SalvarLogComHora(pErro, TTipoLog::tlogCompressao);
  FJanela.AdicionarLog("Backup finalizado!");
}

void TExecucaoBackup::ColocarNoLugar(const QString &pTemporario, const QString &pDestino,
                                     bool pLerDeVolta) {
  if (pLerDeVolta && (!FLeitura || FLeitura->Arquivo != pTemporario))
    throw EErro(QString("O arquivo \"%1\" não foi lido de volta.").arg(pTemporario));
  const TLeitura vLeitura = pLerDeVolta ? *FLeitura : TLeitura{};
  EsperarTrabalho([&] {
    // The writer flushed the archive under its own name; flushed again under
    // the name that takes the old file's place, so that nothing depends on
    // how the writer got it there.
    plataforma::GravarNoDisco(pTemporario);
    if (pLerDeVolta && !vLeitura.Lida)
      arquivozip::LerDeVolta(pTemporario, vLeitura.Entrada, vLeitura.Esperado, FCancelamento,
                             vLeitura.Senha);
    plataforma::Substituir(pTemporario, pDestino);
  });
}

QString TExecucaoBackup::GuardarNaoVerificado(const QString &pTemporario,
                                              const QString &pBackupCompactado) {
  QString vNaoVerificado = pBackupCompactado;
  vNaoVerificado.chop(QString(".zip").size());
  vNaoVerificado += "_nao_verificado.zip";
  // Kept as it is, for a look: it replaces no good copy.
  ColocarNoLugar(pTemporario, vNaoVerificado, false);
  FJanela.AdicionarLog("A cópia nova não passou na verificação e não substituiu a anterior.");
  FJanela.AdicionarLog("Cópia nova, não verificada: " + vNaoVerificado);
  if (QFileInfo(pBackupCompactado).isFile())
    FJanela.AdicionarLog("Cópia anterior, mantida: " + pBackupCompactado);
  else
    FJanela.AdicionarLog("Não havia cópia anterior em " + pBackupCompactado);
  return vNaoVerificado;
}

void TExecucaoBackup::ProgressoCompressao(qint64 pPosicao, qint64 pTamanho) {
  // Raising here ends the archive's writing and discards its temporary file.
  VerificarCancelamento();
  FJanela.ProgressoCompressao(pPosicao, pTamanho);
}
