// The weekday archive in the first destination and its copy in the second.
#include "uArquivoZip.h"
#include "uArquivos.h"
#include "uArquivosSistema.h"
#include "uCompressaoSimultanea.h"
#include "uErro.h"
#include "uEsperaTrabalho.h"
#include "uExecucaoBackup.h"
#include "uPlataforma.h"
#include "uRegional.h"
#include "uSalvarLog.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <memory>

namespace {

// Equal when only the case of the letters a to z differs.
bool IguaisSemCaixa(const QString &a, const QString &b) {
  if (a.size() != b.size())
    return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    char16_t x = a[i].unicode();
    char16_t y = b[i].unicode();
    if (x >= u'A' && x <= u'Z')
      x = char16_t(x + 32);
    if (y >= u'A' && y <= u'Z')
      y = char16_t(y + 32);
    if (x != y)
      return false;
  }
  return true;
}

// The writer flushed the archive under its own name; flushed again under the
// name that replaces the old file, so that nothing depends on how the
// writer got it there.
void ColocarNoLugar(const QString &pTemporario, const QString &pDestino) {
  plataforma::GravarNoDisco(pTemporario);
  plataforma::Substituir(pTemporario, pDestino);
}

// The backup file as this computer reads it.
QString OrigemLocal(const QString &pCaminho, const QString &pCaminhoBancoRede) {
  return pCaminhoBancoRede.isEmpty() ? pCaminho : pCaminhoBancoRede + "orvo.fbk";
}

} // namespace

void TExecucaoBackup::PrepararCompressaoSimultanea(const QString &pCaminho) {
  FSimultanea.reset();
  QString vOrigem, vBackupCompactado;
  try {
    vBackupCompactado =
        arquivos::ArquivoDaSemana(arquivos::PastaDestino(TdmDados::CaminhoBackup1()));
    vOrigem = OrigemLocal(pCaminho, TdmDados::GetCaminhoBancoDadosRede());
  } catch (const std::exception &) {
    return; // the compression after the backup meets the error and reports it
  }
  // Only when the server's file is visible here and the archive's folder
  // exists; otherwise the compression after the backup does it all.
  if (!QFileInfo(QFileInfo(vOrigem).path()).isDir() ||
      !QFileInfo(QFileInfo(vBackupCompactado).path()).isDir())
    return;
  arquivos::RemoverSobras(vBackupCompactado);
  FSimultanea = std::make_unique<TCompressaoSimultanea>(vOrigem, vBackupCompactado + ".tmp",
                                                        arquivozip::cNivelPadrao, FCancelamento);
}

bool TExecucaoBackup::ComprimirBackup(QString &pCaminhoCompactado, const QString &pCaminho,
                                      const TVerificacao &pVerificar) {
  FJanela.ZerarProgresso();

  const QString vCaminhoBackup = arquivos::PastaDestino(TdmDados::CaminhoBackup1());
  const QString vCaminhoBackup2 = arquivos::PastaDestino(TdmDados::CaminhoBackup2());
  const QString vBackupCompactado = arquivos::ArquivoDaSemana(vCaminhoBackup);
  const QString vBackupCompactado2 = arquivos::ArquivoDaSemana(vCaminhoBackup2);
  const QString vCaminhoBancoRede = TdmDados::GetCaminhoBancoDadosRede();
  const bool vSegundoDestino =
      !Trim(vCaminhoBackup2).isEmpty() && !IguaisSemCaixa(vCaminhoBackup, vCaminhoBackup2);

  // The new archive stays under a temporary name until it may take the place
  // of last week's: at once, or once it passed its test restore.
  const QString vTemporario = vBackupCompactado + ".tmp";
  const QString vOrigem = OrigemLocal(pCaminho, vCaminhoBancoRede);
  std::unique_ptr<TCompressaoSimultanea> vSimultanea = std::move(FSimultanea);
  if (vSimultanea && (vSimultanea->Origem() != vOrigem || vSimultanea->ArquivoZip() != vTemporario))
    vSimultanea.reset(); // the settings or the weekday changed meanwhile

  // What earlier runs, killed while writing, left of these archives (already
  // done before the archive that is being written now was begun).
  if (!vSimultanea)
    arquivos::RemoverSobras(vBackupCompactado);
  if (vSegundoDestino)
    arquivos::RemoverSobras(vBackupCompactado2);

  // The writer works on a worker; its progress steps come back here.
  const auto vAguardar =
      [this](const std::function<void(const arquivozip::TProgressoZip &)> &pTrabalho) {
        TEsperaTrabalho vEspera;
        const arquivozip::TProgressoZip vProgresso = [this, &vEspera](qint64 pLidos,
                                                                      qint64 pTamanho) {
          if (!vEspera.NoPrincipal(
                  [this, pLidos, pTamanho] { ProgressoCompressao(pLidos, pTamanho); }))
            throw EErro("Compressão interrompida.");
        };
        vEspera.Iniciar([&] { pTrabalho(vProgresso); });
        vEspera.Esperar();
      };
  FJanela.AdicionarLog("");
  bool vComprimido = false;
  if (vSimultanea) {
    // Begun while the server was still writing: the line tells when.
    const auto vDesde =
        std::chrono::duration_cast<std::chrono::milliseconds>(vSimultanea->DesdeOInicio());
    FJanela.AdicionarLog("Compressão iniciada: " +
                         regional::DataHoraTexto(regional::Agora().addMSecs(-vDesde.count())));
    TCompressaoSimultanea::TConclusao c = TCompressaoSimultanea::TConclusao::tcFalhou;
    vAguardar([&](const arquivozip::TProgressoZip &p) { c = vSimultanea->Concluir(p); });
    vComprimido = c == TCompressaoSimultanea::TConclusao::tcConferido;
    if (c == TCompressaoSimultanea::TConclusao::tcDiferente)
      FJanela.AdicionarLog(
          "O arquivo de backup mudou durante a compressão. Compactando novamente.");
  } else {
    FJanela.AdicionarLog("Compressão iniciada: " + regional::AgoraTexto());
  }
  if (!vComprimido)
    vAguardar([&](const arquivozip::TProgressoZip &p) {
      arquivozip::CompactarArquivo(vOrigem, vTemporario, QFileInfo(vOrigem).fileName(),
                                   arquivozip::cNivelPadrao, p, FCancelamento);
    });
  if (!pVerificar)
    EsperarTrabalho([&] { ColocarNoLugar(vTemporario, vBackupCompactado); });

  FJanela.AdicionarLog("Compressão Finalizada: " + regional::AgoraTexto());
  FJanela.AdicionarLog("");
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
    EsperarTrabalho([&] { ColocarNoLugar(vTemporario, vBackupCompactado); });
  }

  if (vResultado && vSegundoDestino) {
    const QString vPasta2 = arquivos::PastaDoCaminho(vCaminhoBackup2);
    if (!QFileInfo(vPasta2).isDir()) {
      if (vPasta2.isEmpty())
        throw EErro("Não foi possível criar a pasta \"\".");
      QDir().mkpath(vPasta2);
    }
    if (QFileInfo(vPasta2).isDir()) {
      // Another spelling of the first destination (a link, a second name of
      // the same folder): the archive is already there.
      if (!plataforma::MesmoArquivo(vBackupCompactado, vBackupCompactado2)) {
        FJanela.AdicionarLog("Copiando backup para o segundo caminho");
        try {
          EsperarTrabalho([&] {
            arquivos::CopiarSubstituindo(vBackupCompactado, vBackupCompactado2, FCancelamento);
          });
        } catch (const ECancelado &) {
          throw;
        } catch (const std::exception &e) {
          const QString vErro = MensagemDoErro(e);
          FJanela.AdicionarLog(vErro);
          FJanela.AdicionarLog("Não foi possível copiar o backup para o segundo caminho!");
          SalvarLog("[" + regional::AgoraTexto() + "]" + " " + vErro, TTipoLog::tlogCompressao);
        }
      }
      FJanela.AdicionarLog("Backup finalizado!");
    }
  } else {
    FJanela.AdicionarLog("Backup finalizado!");
  }

  pCaminhoCompactado = vBackupCompactado;
  return vResultado;
}

QString TExecucaoBackup::GuardarNaoVerificado(const QString &pTemporario,
                                              const QString &pBackupCompactado) {
  QString vNaoVerificado = pBackupCompactado;
  vNaoVerificado.chop(QString(".zip").size());
  vNaoVerificado += "_nao_verificado.zip";
  ColocarNoLugar(pTemporario, vNaoVerificado);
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
  FJanela.ProcessarMensagens();
  const double vPorcentagemArquivo =
      pTamanho > 0 ? double(pPosicao) / double(pTamanho) * 100.0 : 100.0;
  FJanela.DefinirTotal(std::clamp(int(vPorcentagemArquivo), 0, 100));
}
