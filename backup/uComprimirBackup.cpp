// The weekday archive in the first destination: written under a temporary
// name (taking over the compression begun while the server wrote), read
// back, tested first when the run verifies, then put in place of last
// week's and copied on.
#include "uArquivoZip.h"
#include "uArquivos.h"
#include "uArquivosSistema.h"
#include "uCompressaoSimultanea.h"
#include "uCopiaDescompactada.h"
#include "uErro.h"
#include "uEsperaTrabalho.h"
#include "uExecucaoBackup.h"
#include "uPassosExecucao.h"
#include "uPlataforma.h"
#include "uRegional.h"
#include "uRestauracaoSimultanea.h"
#include "uRestaurarArquivo.h"
#include "uServicoFirebird.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <memory>

namespace {

// The one place where a new archive takes its name (last week's, or the
// unverified one's): flushed, then, with pLerDeVolta, read back whole from
// disk by its name unless the test restore's unpacking already did
// (e.Leitura), then renamed. A read-back that fails raises, naming the
// file, and leaves pDestino as it was.
void ColocarNoLugar(TEstadoExecucao &e, const QString &pTemporario, const QString &pDestino,
                    bool pLerDeVolta) {
  if (pLerDeVolta && (!e.Leitura || e.Leitura->Arquivo != pTemporario))
    throw EErro(QString("O arquivo \"%1\" não foi lido de volta.").arg(pTemporario));
  const TLeituraArquivo vLeitura = pLerDeVolta ? *e.Leitura : TLeituraArquivo{};
  const TCancelamento *vCancelamento = e.Cancelamento;
  EsperarTrabalho([&] {
    // The writer flushed the archive under its own name; flushed again under
    // the name that takes the old file's place, so that nothing depends on
    // how the writer got it there.
    plataforma::GravarNoDisco(pTemporario);
    if (pLerDeVolta && !vLeitura.Lida)
      arquivozip::LerDeVolta(pTemporario, vLeitura.Entrada, vLeitura.Esperado, vCancelamento,
                             vLeitura.Senha);
    plataforma::Substituir(pTemporario, pDestino);
  });
}

// Puts a new archive that failed its test beside last week's and says in
// the log which file is which; its path.
QString GuardarNaoVerificado(TEstadoExecucao &e, const QString &pTemporario,
                             const QString &pBackupCompactado) {
  QString vNaoVerificado = pBackupCompactado;
  vNaoVerificado.chop(QString(".zip").size());
  vNaoVerificado += "_nao_verificado.zip";
  // Kept as it is, for a look: it replaces no good copy.
  ColocarNoLugar(e, pTemporario, vNaoVerificado, false);
  e.Eventos.AdicionarLog("A cópia nova não passou na verificação e não substituiu a anterior.");
  e.Eventos.AdicionarLog("Cópia nova, não verificada: " + vNaoVerificado);
  if (QFileInfo(pBackupCompactado).isFile())
    e.Eventos.AdicionarLog("Cópia anterior, mantida: " + pBackupCompactado);
  else
    e.Eventos.AdicionarLog("Não havia cópia anterior em " + pBackupCompactado);
  return vNaoVerificado;
}

// Writes the archive of the server's backup file under pTemporario: takes
// over the compression begun while the server wrote, or compresses the
// whole file now when there was none or it did not match the final file.
// What the archive's one entry must read back to.
arquivozip::TResumoZip EscreverArquivo(TEstadoExecucao &e, const QString &pTemporario) {
  const TDadosExecucao &vDados = e.Dados;
  const QString vOrigem = vDados.FbkLocal();
  std::unique_ptr<TCompressaoSimultanea> vSimultanea = std::move(e.Simultanea);

  // What earlier runs, killed while writing, left of this archive (already
  // done before the archive that is being written now was begun). The
  // second destination's are removed just before its copy, once it is known
  // to be another folder.
  if (!vSimultanea)
    arquivos::RemoverSobras(vDados.Arquivo1);

  // The writer works on a worker; its progress steps come back here. A step
  // that raises here stops the writer through the wait's request, checked
  // per block.
  using TTrabalho =
      std::function<void(const arquivozip::TProgressoZip &, const TCancelamento &pParada)>;
  const auto vAguardar = [&e](const TTrabalho &pTrabalho) {
    TEsperaTrabalho vEspera(e.Cancelamento);
    const arquivozip::TProgressoZip vProgresso = [&e, &vEspera](qint64 pLidos, qint64 pTamanho) {
      vEspera.NoPrincipal(
          [&e, pLidos, pTamanho] { passos::ProgressoCompressao(e, pLidos, pTamanho); });
    };
    vEspera.Iniciar([&] { pTrabalho(vProgresso, vEspera.Parada()); });
    vEspera.Esperar();
  };
  e.Eventos.AdicionarLog("");
  if (vSimultanea) {
    // Begun while the server was still writing: the line tells when.
    const auto vDesde =
        std::chrono::duration_cast<std::chrono::milliseconds>(vSimultanea->DesdeOInicio());
    e.Eventos.AdicionarLog("Compressão iniciada: " +
                           regional::DataHoraTexto(regional::Agora().addMSecs(-vDesde.count())));
    TCompressaoSimultanea::TConclusao c = TCompressaoSimultanea::TConclusao::tcFalhou;
    // Handed over checked, the archive is this call's until it returns: a
    // stop the wait raises after the hand-over (seen by the last progress
    // step, which runs here behind it) must not leave it under its
    // temporary name either.
    struct TDescartarEntregue {
      const TCompressaoSimultanea::TConclusao &Conclusao;
      const QString &Nome;
      bool Levado = false;
      ~TDescartarEntregue() {
        if (!Levado && Conclusao == TCompressaoSimultanea::TConclusao::tcConferido)
          QFile::remove(Nome);
      }
    } vDescartar{c, pTemporario};
    vAguardar([&](const arquivozip::TProgressoZip &p, const TCancelamento &) {
      c = vSimultanea->Concluir(p);
    });
    if (c == TCompressaoSimultanea::TConclusao::tcConferido) {
      vDescartar.Levado = true;
      return vSimultanea->Resumo();
    }
    // What the test restore got is not the archive that will be written:
    // it is tested afresh.
    e.RestauracaoSimultanea.reset();
    if (c == TCompressaoSimultanea::TConclusao::tcDiferente)
      e.Eventos.AdicionarLog(
          "O arquivo de backup mudou durante a compressão. Compactando novamente.");
  } else {
    e.Eventos.AdicionarLog("Compressão iniciada: " + regional::AgoraTexto());
  }
  arquivozip::TResumoZip vResumo;
  vAguardar([&](const arquivozip::TProgressoZip &p, const TCancelamento &pParada) {
    vResumo = arquivozip::CompactarArquivo(vOrigem, pTemporario, QFileInfo(vOrigem).fileName(),
                                           arquivozip::cNivelPadrao, p, &pParada,
                                           vDados.SenhaArquivo, !vDados.Verificar);
  });
  return vResumo;
}

} // namespace

void passos::PrepararCompressaoSimultanea(TEstadoExecucao &e) {
  e.DescartarSimultaneas();
  const TDadosExecucao &vDados = e.Dados;
  const QString vBackupCompactado = vDados.Arquivo1;
  const QString vOrigem = vDados.FbkLocal();
  // Only when the server's file is visible here and the archive's folder
  // exists; otherwise the compression after the backup does it all.
  if (!QFileInfo(QFileInfo(vOrigem).path()).isDir() ||
      !QFileInfo(QFileInfo(vBackupCompactado).path()).isDir())
    return;
  arquivos::RemoverSobras(vBackupCompactado);
  // Read back as it grows, while the server still writes; a verified run's
  // test restore takes what that reading inflates, so it begins now too.
  std::shared_ptr<arquivozip::TFilaFluxo> vRestauracao;
  if (vDados.Verificar) {
    const QString vPasta = PastaDoBancoNesteComputador(vDados.DadosIni, vDados.PastaBancoRede);
    // Earlier versions unpacked the archive beside the database; a run
    // killed then left its copy behind.
    EsperarTrabalho([&] { TCopiaDescompactada::RemoverSobras(vPasta); });
    e.RestauracaoSimultanea = std::make_unique<TRestauracaoSimultanea>(
        vDados.ServicoRestauracao(), vDados.DadosIni.CaminhoBD + cBancoDeTeste,
        vPasta + cBancoDeTeste, e.Cancelamento);
    vRestauracao = e.RestauracaoSimultanea->Fila();
  }
  e.Simultanea = std::make_unique<TCompressaoSimultanea>(
      vOrigem, vBackupCompactado + ".tmp", arquivozip::cNivelPadrao, vDados.Cancelamento,
      vDados.SenhaArquivo, true, std::move(vRestauracao));
}

bool passos::ComprimirBackup(TEstadoExecucao &e, QString &pCaminhoCompactado,
                             const TVerificacao &pVerificar) {
  const TDadosExecucao &vDados = e.Dados;
  e.Janela.ZerarProgresso();
  e.SegundoCopiado = false;
  const QString &vBackupCompactado = vDados.Arquivo1;
  // The new archive stays under a temporary name until it may take the place
  // of last week's: at once, or once it passed its test restore.
  const QString vTemporario = vBackupCompactado + ".tmp";
  const arquivozip::TResumoZip vResumo = EscreverArquivo(e, vTemporario);

  // From here the temporary archive is this call's: on every way out that
  // did not put it in place it goes (a read-back that failed, a stop, an
  // error), and what it must read back to is known.
  struct TDescartar {
    TEstadoExecucao &Estado;
    QString Nome;
    ~TDescartar() {
      Estado.Leitura.reset();
      QFile::remove(Nome);
    }
  } vDescartar{e, vTemporario};
  e.Leitura = TLeituraArquivo{vTemporario, QFileInfo(vDados.FbkLocal()).fileName(), vResumo, false,
                              vDados.SenhaArquivo};

  e.Eventos.AdicionarLog("Compressão Finalizada: " + regional::AgoraTexto());
  e.Eventos.AdicionarLog("");
  if (!pVerificar)
    ColocarNoLugar(e, vTemporario, vBackupCompactado, true);
  const bool vResultado = QFileInfo(pVerificar ? vTemporario : vBackupCompactado).isFile();

  if (vResultado && pVerificar) {
    bool vVerificado = false;
    try {
      vVerificado = pVerificar(vTemporario);
    } catch (...) {
      try {
        pCaminhoCompactado = GuardarNaoVerificado(e, vTemporario, vBackupCompactado);
      } catch (...) {
        // The error of the verification is the one the run records.
      }
      throw;
    }
    if (!vVerificado) {
      pCaminhoCompactado = GuardarNaoVerificado(e, vTemporario, vBackupCompactado);
      return vResultado;
    }
    ColocarNoLugar(e, vTemporario, vBackupCompactado, true);
  }

  if (vResultado)
    CopiarParaSegundoDestino(e);
  else
    e.Eventos.AdicionarLog("Backup finalizado!");
  pCaminhoCompactado = vBackupCompactado;
  return vResultado;
}

void passos::Comprimir(TEstadoExecucao &e) {
  // With verification the new archive is tested before it replaces last
  // week's and before the second copy (ComprimirBackup calls back); the
  // test's outcome is the run's.
  TVerificacao vVerificar;
  if (e.Dados.Verificar)
    vVerificar = [&e](const QString &pArquivo) {
      const bool vVerificado = VerificarCopia(e, pArquivo);
      e.Resumo.Resultado = vVerificado ? TResultadoCopia::rcOk : TResultadoCopia::rcFalha;
      return vVerificado;
    };
  const bool vComprimiu = ComprimirBackup(e, e.Resumo.Arquivo, vVerificar);
  if (vComprimiu && !vVerificar) {
    e.Resumo.Resultado = TResultadoCopia::rcOk;
    e.Eventos.DefinirStatus("Cópia de segurança realizada com sucesso!");
  }
}

void passos::ProgressoCompressao(TEstadoExecucao &e, qint64 pPosicao, qint64 pTamanho) {
  // Raising here ends the archive's writing and discards its temporary file.
  e.VerificarCancelamento();
  e.Eventos.ProgressoCompressao(pPosicao, pTamanho);
}
