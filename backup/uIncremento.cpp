// An increment's run: the server's page-level copy of the database between
// the nightly copies, its archive in "incremental/" of each destination and
// the chain in the program's state file. It shares the run flag with the full
// copies, so that the two never overlap, and writes no row of `backup`.
#include "uArquivoZip.h"
#include "uArquivos.h"
#include "uDados.h"
#include "uEmail.h"
#include "uErro.h"
#include "uEsperaTrabalho.h"
#include "uExecucaoBackup.h"
#include "uIncrementos.h"
#include "uMetricas.h"
#include "uPassosExecucao.h"
#include "uRegional.h"
#include "uServicoFirebird.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

// The names of the files an increment puts beside the database; a killed
// run leaves them behind, and the next one removes them before the server's
// copy (the server must never be handed a name that exists).
const char *const cPrefixoCopia = "orvo_incremento_";
const char *const cPrefixoProva = "orvo_prova_";

QString PastaBancoLocal(const TDadosExecucao &d) {
  return d.PastaBancoRede.isEmpty() ? d.DadosIni.CaminhoBD : d.PastaBancoRede;
}

TServicoFirebird ServicoBackup(const TDadosExecucao &d) {
  TServicoFirebird s;
  s.Usuario = d.UsuarioBanco;
  s.Senha = d.SenhaBanco;
  s.Host = d.DadosIni.IPServidor;
  s.Protocolo = TServicoFirebird::ProtocoloBackup(d.DadosIni.IPServidor, d.HostName);
  return s;
}

fb::TResultado Consultar(const QString &pSql) {
  return dmDados->FDConnection.Usar([&](fb::TConexaoFB &c) { return c.Executar(pSql); });
}

void RemoverSobrasIncremento(const QString &pPasta) {
  const QDir d(pPasta);
  for (const QString &vNome :
       d.entryList({QString(cPrefixoCopia) + "*", QString(cPrefixoProva) + "*"},
                   QDir::Files | QDir::System | QDir::Hidden))
    QFile::remove(d.filePath(vNome));
}

} // namespace

QString passos::GuidDoHistorico(int pNivel, QString *pArquivo) {
  const fb::TResultado r =
      Consultar(QString("SELECT FIRST 1 RDB$GUID, RDB$FILE_NAME FROM RDB$BACKUP_HISTORY "
                        "WHERE RDB$BACKUP_LEVEL = %1 ORDER BY RDB$BACKUP_ID DESC")
                    .arg(pNivel));
  if (!r.TemLinha)
    return {};
  if (pArquivo)
    *pArquivo = r.Campos[1].Texto.trimmed();
  return r.Campos[0].Texto.trimmed();
}

void passos::LerEntradasIncremento(TEstadoExecucao &e, const QDateTime &pInicio) {
  e.Dados = LerDadosExecucao(pInicio, false, e.Cancelamento);
  e.UsuarioBanco = e.Dados.UsuarioBanco;
  TIncrementoExecucao &i = e.Incremento;
  i.Config = incrementos::LerConfig();
  if (!i.Config.Aviso.isEmpty())
    e.Eventos.AdicionarLog(i.Config.Aviso);
  i.Cadeia = incrementos::LerEstado();
  i.Novo.Momento = pInicio;
}

void passos::NormalizarBackupBanco(TEstadoExecucao &e) noexcept {
  try {
    const fb::TResultado r = Consultar("SELECT MON$BACKUP_STATE FROM MON$DATABASE");
    if (!r.TemLinha || r.Campos[0].Inteiro == 0)
      return;
    Consultar("ALTER DATABASE END BACKUP");
    e.Eventos.AdicionarLog("O banco estava no estado de cópia física; foi liberado (END BACKUP).");
  } catch (const std::exception &vErro) {
    e.Eventos.AdicionarLog("Não foi possível conferir o estado de cópia física do banco: " +
                           MensagemDoErro(vErro));
  }
}

void passos::EscolherNivel(TEstadoExecucao &e) {
  TIncrementoExecucao &i = e.Incremento;
  const auto vBase = i.Cadeia.Base();
  QString vMotivo;
  if (!vBase)
    vMotivo = "nenhuma base";
  else if (i.Cadeia.ProximoNivel0)
    vMotivo = "o último incremento não foi verificado";
  else if (!QFileInfo::exists(incrementos::PastaIncrementos(e.Dados.Destino1) + vBase->Arquivo))
    vMotivo = "o arquivo da base falta no destino";
  else if (TdmDados::UltimaCopiaBoa().Fim > vBase->Momento)
    vMotivo = "nova cópia completa";
  else if (GuidDoHistorico(0) != vBase->Guid)
    // The suite's own tools (or a restore) wrote a level 0 of their own:
    // a level 1 now would be taken against it.
    vMotivo = "outro nível 0 no histórico do servidor";
  i.Novo.Nivel = vMotivo.isEmpty() ? 1 : 0;
  i.Novo.Base = i.Novo.Nivel == 1 ? vBase->Arquivo : QString();
  e.Eventos.AdicionarLog(i.Novo.Nivel == 1
                             ? QString("Incremento de nível 1 sobre %1.").arg(vBase->Arquivo)
                             : QString("Incremento de nível 0 (%1).").arg(vMotivo));
}

void passos::BackupIncremento(TEstadoExecucao &e) {
  const TDadosExecucao &d = e.Dados;
  TIncrementoExecucao &i = e.Incremento;
  const QString vPasta = PastaBancoLocal(d);
  if (!QFileInfo(vPasta).isDir())
    throw EErro(QString("A pasta do banco \"%1\" não pode ser lida deste computador; o "
                        "incremento precisa dela.")
                    .arg(vPasta));
  RemoverSobrasIncremento(vPasta);
  const QString vNome = QString("%1%2_%3.nbk")
                            .arg(cPrefixoCopia, i.Novo.Momento.toString("yyyyMMdd_HHmmss"))
                            .arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0'));
  i.ArquivoLocal = vPasta + vNome;
  if (QFileInfo::exists(i.ArquivoLocal) || QFileInfo(i.ArquivoLocal).isSymLink())
    throw EErro(QString("O arquivo \"%1\" já existe.").arg(i.ArquivoLocal));
  i.ArquivoServidor = d.DadosIni.CaminhoBD + vNome;
  TServicoFirebird s = ServicoBackup(d);
  AguardarServidor(
      e, s,
      [&] { s.BackupNivel(d.DadosIni.CaminhoBD + "orvo.fdb", i.ArquivoServidor, i.Novo.Nivel); },
      "gravando o incremento");
  QString vArquivoHistorico;
  i.Novo.Guid = GuidDoHistorico(i.Novo.Nivel, &vArquivoHistorico);
  if (i.Novo.Guid.isEmpty() || vArquivoHistorico != i.ArquivoServidor)
    throw EErro("O servidor não registrou o incremento no histórico de cópias físicas.");
  if (!QFileInfo::exists(i.ArquivoLocal))
    throw EErro(QString("O arquivo do incremento \"%1\" não foi encontrado.").arg(i.ArquivoLocal));
}

void passos::ComprimirIncremento(TEstadoExecucao &e) {
  TIncrementoExecucao &i = e.Incremento;
  // Only inside a destination that is there: a drive that is not plugged in
  // is never made anew as a folder of the system disk.
  if (!QFileInfo(e.Dados.Destino1).isDir())
    throw EErro(QString("Pasta de destino inacessível: %1").arg(e.Dados.Destino1));
  const QString vPasta = incrementos::PastaIncrementos(e.Dados.Destino1);
  if (!QDir().mkpath(vPasta))
    throw EErro(QString("Não foi possível criar a pasta \"%1\".").arg(vPasta));
  const QString vArquivo = vPasta + incrementos::NomeArquivo(i.Novo.Momento, i.Novo.Nivel);
  if (QFileInfo::exists(vArquivo))
    throw EErro(QString("O arquivo \"%1\" já existe.").arg(vArquivo));
  arquivos::RemoverSobras(vArquivo);
  const QString vEntrada = incrementos::NomeEntrada(vArquivo);
  e.Eventos.DefinirStatus("Compactando o incremento...");
  EsperarTrabalho([&] {
    const arquivozip::TResumoZip r = arquivozip::CompactarArquivo(
        i.ArquivoLocal, vArquivo, vEntrada, arquivozip::cNivelPadrao, [](qint64, qint64) {},
        e.Cancelamento, e.Dados.SenhaArquivo, true);
    // Counted only once what is on disk reads back to what the server wrote.
    try {
      arquivozip::LerDeVolta(vArquivo, vEntrada, r, e.Cancelamento, e.Dados.SenhaArquivo);
    } catch (...) {
      QFile::remove(vArquivo);
      throw;
    }
  });
  i.Arquivo = vArquivo;
  i.Novo.Arquivo = QFileInfo(vArquivo).fileName();
  i.Novo.Tamanho = QFileInfo(vArquivo).size();
  e.Eventos.AdicionarLog(QString("Incremento compactado: %1").arg(vArquivo));
}

void passos::CopiarIncremento(TEstadoExecucao &e) {
  const TDadosExecucao &d = e.Dados;
  const TIncrementoExecucao &i = e.Incremento;
  if (d.Destino2.isEmpty() || arquivos::MesmoDestino(d.Destino1, d.Destino2))
    return;
  const QString vPasta = incrementos::PastaIncrementos(d.Destino2);
  try {
    if (!QFileInfo(d.Destino2).isDir())
      throw EErro(QString("Pasta de destino inacessível: %1").arg(d.Destino2));
    if (!QDir().mkpath(vPasta))
      throw EErro(QString("Não foi possível criar a pasta \"%1\".").arg(vPasta));
    EsperarTrabalho(
        [&] { arquivos::CopiarSubstituindo(i.Arquivo, vPasta + i.Novo.Arquivo, e.Cancelamento); });
    e.Eventos.AdicionarLog(QString("Incremento copiado para %1").arg(vPasta));
  } catch (const ECancelado &) {
    throw;
  } catch (const std::exception &vErro) {
    e.Eventos.AdicionarLog("Falha ao copiar o incremento para o segundo destino: " +
                           MensagemDoErro(vErro));
  }
}

void passos::RegistrarIncremento(TEstadoExecucao &e) noexcept {
  TIncrementoExecucao &i = e.Incremento;
  if (!i.ArquivoLocal.isEmpty() && QFileInfo::exists(i.ArquivoLocal))
    QFile::remove(i.ArquivoLocal);
  NormalizarBackupBanco(e);
  try {
    if (i.Novo.Momento.isValid())
      i.Cadeia.UltimaTentativa = i.Novo.Momento;
    if (!i.Novo.Arquivo.isEmpty()) {
      i.Cadeia.Lista << i.Novo;
      if (!i.Novo.Provado)
        i.Cadeia.ProximoNivel0 = true;
      else if (i.Novo.Nivel == 0)
        i.Cadeia.ProximoNivel0 = false;
    }
    // Retention: what is past DIAS goes from both destinations, never a
    // level 0 a kept level 1 needs.
    const auto vExpirados = incrementos::Expirados(i.Cadeia, regional::Agora(), i.Config.Dias);
    for (const incrementos::TIncremento &x : vExpirados) {
      for (const QString &vDestino : {e.Dados.Destino1, e.Dados.Destino2})
        if (!vDestino.isEmpty())
          QFile::remove(incrementos::PastaIncrementos(vDestino) + x.Arquivo);
      i.Cadeia.Lista.removeIf(
          [&](const incrementos::TIncremento &y) { return y.Arquivo == x.Arquivo; });
    }
    incrementos::GravarEstado(i.Cadeia);
  } catch (const std::exception &vErro) {
    e.Eventos.AdicionarLog("Falha ao gravar o estado dos incrementos: " + MensagemDoErro(vErro));
  }
}

void passos::AvisarIncremento(TEstadoExecucao &e) noexcept {
  const TIncrementoExecucao &vIncremento = e.Incremento;
  if (!vIncremento.Novo.Provado && !e.Cancelado()) {
    // Told like a failed copy: one e-mail per failed increment.
    try {
      const TEmail vEmail;
      if (!vEmail.Problema().isEmpty())
        e.Eventos.AdicionarLog("E-mail não enviado: " + vEmail.Problema());
      else if (vEmail.Ativo()) {
        QString vCorpo = QString("O incremento de nível %1 iniciado em %2 no computador %3 "
                                 "falhou.\n\nMotivo: %4\n\nO próximo incremento será de nível 0.\n")
                             .arg(vIncremento.Novo.Nivel)
                             .arg(vIncremento.Novo.Momento.toString("dd/MM/yyyy HH:mm:ss"),
                                  e.Dados.HostName, vIncremento.Motivo);
        if (e.UltimasLinhas && !e.UltimasLinhas->isEmpty())
          vCorpo += "\nÚltimas linhas do registro:\n" + e.UltimasLinhas->join('\n') + "\n";
        EsperarTrabalho([&] {
          vEmail.Enviar("ORVOBackup: falha no incremento em " + e.Dados.HostName, vCorpo);
        });
      }
    } catch (const std::exception &vErro) {
      e.Eventos.AdicionarLog("E-mail não enviado: " + MensagemDoErro(vErro));
    }
  }
  const QString vPasta = metricas::Pasta();
  if (vPasta.isEmpty())
    return;
  try {
    metricas::TFatosIncremento f;
    try {
      f.CNPJ = TdmDados::GetCNPJ();
    } catch (const std::exception &) {
      // The previous file's label stays.
    }
    const TIncrementoExecucao &i = e.Incremento;
    if (const auto p = i.Cadeia.UltimoProvado()) {
      f.UltimoProvado = p->Momento;
      f.Tamanho = p->Tamanho;
    }
    f.Sucesso = i.Novo.Provado;
    metricas::GravarIncremento(vPasta, f);
  } catch (const std::exception &vErro) {
    e.Eventos.AdicionarLog("Falha ao gravar as métricas do incremento: " + MensagemDoErro(vErro));
  }
}
