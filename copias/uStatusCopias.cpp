#include "uStatusCopias.h"

#include "uArquivos.h"
#include "uCopiasMensais.h"
#include "uDados.h"
#include "uRegional.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace {

const int cExecucoes = 7;

QString DataHoraTexto(const QDateTime &pValor) {
  return regional::EhZero(pValor) ? QString("-")
                                  : regional::Formatar("dd/mm/yyyy hh:nn:ss", pValor);
}

// The weekday archives of a folder, Monday first, each followed by the copy
// that failed its test when one is there.
QVector<TStatusCopias::TArquivo> ArquivosDaPasta(const QString &pPasta) {
  QVector<TStatusCopias::TArquivo> r;
  QDate vDia = QDate::currentDate();
  vDia = vDia.addDays(1 - vDia.dayOfWeek());
  for (int i = 0; i < 7; ++i, vDia = vDia.addDays(1)) {
    const QString vBase = pPasta + "orvo_" + regional::NomeDiaSemana(vDia);
    for (const QString &vCaminho : {vBase + ".zip", vBase + "_nao_verificado.zip"}) {
      const QFileInfo vInfo(vCaminho);
      if (!vInfo.isFile())
        continue;
      const QDateTime vModificado = vInfo.lastModified();
      r.push_back(
          {vCaminho, vInfo.size(), regional::DataHora(vModificado.date(), vModificado.time())});
    }
  }
  return r;
}

TStatusCopias::TArquivo Descrever(const QString &pCaminho) {
  const QFileInfo vInfo(pCaminho);
  const QDateTime vModificado = vInfo.lastModified();
  return {pCaminho, vInfo.size(), regional::DataHora(vModificado.date(), vModificado.time())};
}

QVector<TStatusCopias::TArquivo> ArquivosMensais(const QString &pPasta) {
  QVector<TStatusCopias::TArquivo> r;
  for (const QString &vCaminho :
       mensais::ArquivosMensais(mensais::PastaMensal(pPasta + "orvo_.zip")))
    r.push_back(Descrever(vCaminho));
  return r;
}

QString Idade(qint64 pSegundos) {
  const qint64 vHoras = pSegundos / 3600;
  const qint64 vMinutos = pSegundos % 3600 / 60;
  return QString("%1 hora(s) e %2 minuto(s)").arg(vHoras).arg(vMinutos);
}

void DescreverDestino(QStringList &pLinhas, const QString &pNome,
                      const TStatusCopias::TDestino &pDestino) {
  if (pDestino.Pasta.isEmpty()) {
    pLinhas << pNome + ": não configurado.";
    return;
  }
  if (pDestino.MesmoQueOPrimeiro) {
    pLinhas << pNome + " (" + pDestino.Pasta +
                   "): a mesma pasta do destino; nenhuma cópia é feita.";
    return;
  }
  pLinhas << pNome + " (" + pDestino.Pasta + "):";
  if (pDestino.Arquivos.isEmpty() && pDestino.Mensais.isEmpty())
    pLinhas << "  nenhum arquivo de cópia de segurança.";
  const QLocale vNumeros(QLocale::Portuguese, QLocale::Brazil);
  for (const TStatusCopias::TArquivo &a : pDestino.Arquivos)
    pLinhas << QString("  %1  %2 bytes  %3")
                   .arg(QFileInfo(a.Caminho).fileName(), vNumeros.toString(a.Tamanho),
                        DataHoraTexto(a.Modificado));
  for (const TStatusCopias::TArquivo &a : pDestino.Mensais)
    pLinhas << QString("  mensal/%1  %2 bytes  %3")
                   .arg(QFileInfo(a.Caminho).fileName(), vNumeros.toString(a.Tamanho),
                        DataHoraTexto(a.Modificado));
}

} // namespace

TStatusCopias TStatusCopias::Ler() {
  TStatusCopias r;
  TFDQuery q(dmDados->FDConnection);
  // One row per statement: the query component keeps the first row only.
  for (int i = 0; i < cExecucoes; ++i) {
    q.Clear();
    q.Add("SELECT FIRST 1 SKIP " + QString::number(i));
    q.Add("       bkp_datain + bkp_horain AS Inicio, bkp_dataou + bkp_horaou AS Fim");
    q.Add("     , bkp_status, bkp_maquina, bkp_arquiv, bkp_motivo");
    q.Add("  FROM backup");
    q.Add(" ORDER BY bkp_codigo DESC");
    q.Open();
    if (q.IsEmpty())
      break;
    r.Execucoes.push_back(
        {q.FieldByName("Inicio").AsDateTime(), q.FieldByName("Fim").AsDateTime(),
         q.FieldByName("bkp_status").AsString(), q.FieldByName("bkp_maquina").AsString(),
         q.FieldByName("bkp_arquiv").AsString(), q.FieldByName("bkp_motivo").AsString()});
  }
  q.Close();
  r.UltimaBoa = TdmDados::UltimaCopiaBoa().Fim;
  r.AgoraServidor = TdmDados::PegarDataHoraBanco();
  r.FlagMarcado = TdmDados::BackupEmExecucao();
  r.ExecucaoViva = TdmDados::ExecucaoViva();

  r.Destino1.Pasta = arquivos::PastaDestino(TdmDados::CaminhoBackup1());
  r.Destino1.Arquivos = ArquivosDaPasta(r.Destino1.Pasta);
  r.Destino1.Mensais = ArquivosMensais(r.Destino1.Pasta);
  // The run copies to the second destination only when it is set and is
  // another folder (the run's own rule).
  const QString vDestino2 = arquivos::PastaDestino(TdmDados::CaminhoBackup2());
  if (!Trim(vDestino2).isEmpty()) {
    r.Destino2.Pasta = vDestino2;
    r.Destino2.MesmoQueOPrimeiro = arquivos::MesmoDestino(r.Destino1.Pasta, vDestino2);
    if (!r.Destino2.MesmoQueOPrimeiro) {
      r.Destino2.Arquivos = ArquivosDaPasta(vDestino2);
      r.Destino2.Mensais = ArquivosMensais(vDestino2);
    }
  }
  return r;
}

qint64 TStatusCopias::IdadeSegundos() const {
  if (regional::EhZero(UltimaBoa) || UltimaBoa.isNull())
    return -1;
  return qMax<qint64>(0, UltimaBoa.secsTo(AgoraServidor));
}

QStringList TStatusCopias::Linhas() const {
  QStringList v;
  v << "Últimas execuções (a mais recente primeiro):";
  if (Execucoes.isEmpty())
    v << "  nenhuma execução registrada.";
  for (const TExecucao &e : Execucoes) {
    v << QString("  %1 a %2  %3  computador: %4  arquivo: %5")
             .arg(DataHoraTexto(e.Inicio), DataHoraTexto(e.Fim),
                  e.Status.isEmpty() ? QString("-") : e.Status, e.Maquina, e.Arquivo);
    if (!e.Motivo.isEmpty())
      v << "    motivo: " + e.Motivo;
  }
  const qint64 vIdade = IdadeSegundos();
  if (vIdade < 0)
    v << "Última cópia boa: nenhuma registrada.";
  else
    v << QString("Última cópia boa: terminada em %1, há %2.")
             .arg(DataHoraTexto(UltimaBoa), Idade(vIdade));
  if (!FlagMarcado && !ExecucaoViva)
    v << "Cópia de segurança em andamento: não.";
  else if (ExecucaoViva)
    v << "Cópia de segurança em andamento: sim.";
  else
    v << "Cópia de segurança em andamento: não, mas a marca de execução ficou ligada por uma "
         "execução interrompida; a próxima cópia a libera.";
  DescreverDestino(v, "Destino", Destino1);
  DescreverDestino(v, "Segundo destino", Destino2);
  return v;
}
