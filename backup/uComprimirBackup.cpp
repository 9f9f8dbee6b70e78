// The weekday archive in the first destination and its copy in the second.
#include "uArquivoZip.h"
#include "uArquivos.h"
#include "uArquivosSistema.h"
#include "uErro.h"
#include "uExecucaoBackup.h"
#include "uPlataforma.h"
#include "uRegional.h"
#include "uSalvarLog.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {

// The destination text "./backup/": the folder "backup" in the program's folder.
QString SubstituirPastaPrograma(const QString &pCaminho) {
  if (pCaminho != "./backup/")
    return pCaminho;
  const QChar s = plataforma::SeparadorPasta();
  return plataforma::PastaExecutavel() + s + "backup" + s;
}

QString NomeArquivoSemana(const QString &pPasta) {
  return pPasta + "orvo_" + regional::NomeDiaSemana(regional::Agora().date()) + ".zip";
}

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

} // namespace

bool TExecucaoBackup::ComprimirBackup(QString &pCaminhoCompactado, const QString &pCaminho) {
  FJanela.ZerarProgresso();

  const QString vCaminhoBackup = SubstituirPastaPrograma(TdmDados::CaminhoBackup1());
  const QString vCaminhoBackup2 = SubstituirPastaPrograma(TdmDados::CaminhoBackup2());
  const QString vBackupCompactado = NomeArquivoSemana(vCaminhoBackup);
  const QString vBackupCompactado2 = NomeArquivoSemana(vCaminhoBackup2);
  const QString vCaminhoBancoRede = TdmDados::GetCaminhoBancoDadosRede();

  FJanela.AdicionarLog("");
  FJanela.AdicionarLog("Compressão iniciada: " + regional::AgoraTexto());

  const QString vOrigem = vCaminhoBancoRede.isEmpty() ? pCaminho : vCaminhoBancoRede + "orvo.fbk";
  arquivozip::CompactarArquivo(
      vOrigem, vBackupCompactado, QFileInfo(vOrigem).fileName(), arquivozip::cNivelPadrao,
      [this](qint64 pLidos, qint64 pTamanho) { ProgressoCompressao(pLidos, pTamanho); });

  FJanela.AdicionarLog("Compressão Finalizada: " + regional::AgoraTexto());
  FJanela.AdicionarLog("");
  const bool vResultado = QFileInfo(vBackupCompactado).isFile();

  if (vResultado && !Trim(vCaminhoBackup2).isEmpty() &&
      !IguaisSemCaixa(vCaminhoBackup, vCaminhoBackup2)) {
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
          arquivos::CopiarSubstituindo(vBackupCompactado, vBackupCompactado2);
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

void TExecucaoBackup::ProgressoCompressao(qint64 pPosicao, qint64 pTamanho) {
  FJanela.ProcessarMensagens();
  const double vPorcentagemArquivo =
      pTamanho > 0 ? double(pPosicao) / double(pTamanho) * 100.0 : 100.0;
  FJanela.DefinirTotal(std::clamp(int(vPorcentagemArquivo), 0, 100));
}
