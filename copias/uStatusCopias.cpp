#include "uStatusCopias.h"

#include "uIncrementos.h"

#include "uArquivoZip.h"
#include "uArquivos.h"
#include "uCopiasMensais.h"
#include "uDados.h"
#include "uErro.h"
#include "uRegional.h"
#include "uResultadoCopia.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <array>

namespace {

// How many of the latest runs are read; each one costs a statement of its own in Ler.
const int cExecucoes = 7;

// A zero date-time stands for a missing value, so it is shown as a dash and not as a formatted
// date.
QString DataHoraTexto(const QDateTime &pValor) {
  return regional::EhZero(pValor) ? QString("-")
                                  : regional::Formatar("dd/mm/yyyy hh:nn:ss", pValor);
}

// An archive that fails its check is still returned, with the failure's text in Erro, so that one
// damaged file does not end the reading of the whole status.
TStatusCopias::TArquivo Descrever(const QString &pCaminho) {
  const QFileInfo vInfo(pCaminho);
  const QDateTime vModificado = vInfo.lastModified();
  TStatusCopias::TArquivo r;
  r.Caminho = pCaminho;
  r.Tamanho = vInfo.size();
  r.Modificado = regional::DataHora(vModificado.date(), vModificado.time());
  // The central directory and the first block only: the status is asked
  // every few minutes, and a full read of every archive would cost minutes.
  try {
    // Raises when the archive does not open as expected; Legivel is therefore set only after the
    // call has returned.
    arquivozip::ConferirAbertura(pCaminho, "orvo.fbk");
    r.Legivel = true;
  } catch (const std::exception &e) {
    r.Erro = MensagemDoErro(e);
  }
  return r;
}

// The weekday archive's name in a row's archive path, as the run named it
// ("C:\\copias\\orvo_sábado.zip" gives "orvo_sábado.zip"); empty when the
// path holds none.
QString NomeArquivoSemana(const QString &pCaminho) {
  // Both separators are excluded, so paths of Windows and of other systems work alike. The start
  // is not anchored: "C:\copias\loja_orvo_sábado.zip" gives "orvo_sábado.zip", which fits again
  // behind a destination that ends with "loja_".
  static const QRegularExpression cNome(R"((orvo_[^/\\]+\.zip)$)");
  const QRegularExpressionMatch m = cNome.match(pCaminho);
  return m.hasMatch() ? m.captured(1) : QString();
}

// The names a weekday's archive may have, without "orvo_" and ".zip", Monday
// first: a run names it in its own language, so in those the program runs in
// (this process's, Brazilian Portuguese, which the C locale runs in, and
// English), then the names the recorded runs gave it.
using TNomesDaSemana = std::array<QStringList, 7>;
TNomesDaSemana NomesDaSemana(const QVector<QPair<QDate, QString>> &pRegistrados) {
  TNomesDaSemana r;
  const QLocale vIdiomas[] = {regional::Localidade(), QLocale(QLocale::Portuguese, QLocale::Brazil),
                              QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c()};
  for (int d = 0; d < 7; ++d)
    for (const QLocale &l : vIdiomas) {
      const QString vNome = l.dayName(d + 1, QLocale::LongFormat);
      if (!r[d].contains(vNome))
        r[d] << vNome;
    }
  static const QRegularExpression cMensal("^orvo_\\d{4}-\\d{2}\\.zip$");
  for (const auto &[vDia, vCaminho] : pRegistrados) {
    QString vNome = NomeArquivoSemana(vCaminho);
    if (!vDia.isValid() || vNome.isEmpty() || cMensal.match(vNome).hasMatch())
      continue;
    vNome = vNome.mid(5, vNome.size() - 9);
    if (vNome.endsWith("_nao_verificado"))
      vNome.chop(15);
    // A name already known keeps its weekday: the row's date is the
    // server's, the name the computer's.
    if (vNome.isEmpty() ||
        std::any_of(r.begin(), r.end(), [&](const QStringList &d) { return d.contains(vNome); }))
      continue;
    r[vDia.dayOfWeek() - 1] << vNome;
  }
  return r;
}

// The weekday archives of a folder, Monday first, each followed by the copy
// that failed its test when one is there.
QVector<TStatusCopias::TArquivo> ArquivosDaPasta(const QString &pPasta,
                                                 const TNomesDaSemana &pNomes) {
  QVector<TStatusCopias::TArquivo> r;
  for (const QStringList &vNomes : pNomes)
    for (const QString &vNome : vNomes) {
      const QString vBase = pPasta + "orvo_" + vNome;
      for (const QString &vCaminho : {vBase + ".zip", vBase + "_nao_verificado.zip"}) {
        if (!QFileInfo(vCaminho).isFile())
          continue;
        r.push_back(Descrever(vCaminho));
        r.back().NaoVerificado = vCaminho.endsWith("_nao_verificado.zip");
      }
    }
  return r;
}

// PastaMensal expects the path of an archive and uses only its folder, so any file name serves
// here. It is appended to pPasta as it stands, which also works when pPasta ends with a name's
// beginning: "D:\copias\loja_" becomes "D:\copias\loja_orvo_.zip", whose folder is still
// "D:\copias\".
QVector<TStatusCopias::TArquivo> ArquivosMensais(const QString &pPasta) {
  QVector<TStatusCopias::TArquivo> r;
  for (const QString &vCaminho :
       mensais::ArquivosMensais(mensais::PastaMensal(pPasta + "orvo_.zip")))
    r.push_back(Descrever(vCaminho));
  return r;
}

TStatusCopias::TDestino LerDestino(const QString &pPasta, const TNomesDaSemana &pNomes) {
  TStatusCopias::TDestino r;
  r.Pasta = pPasta;
  // The folder part: a destination may end with a name's beginning.
  r.Acessivel = QFileInfo(arquivos::PastaDoCaminho(pPasta)).isDir();
  r.Arquivos = ArquivosDaPasta(pPasta, pNomes);
  r.Mensais = ArquivosMensais(pPasta);
  return r;
}

// Hours are not folded into days and leftover seconds are dropped: 93784 seconds give 26 hours and
// 3 minutes. The callers rule out a negative age first.
QString Idade(qint64 pSegundos) {
  const qint64 vHoras = pSegundos / 3600;
  const qint64 vMinutos = pSegundos % 3600 / 60;
  return QString("%1 hora(s) e %2 minuto(s)").arg(vHoras).arg(vMinutos);
}

QString LinhaArquivo(const TStatusCopias::TArquivo &pArquivo, const QString &pPrefixo) {
  const QLocale vNumeros(QLocale::Portuguese, QLocale::Brazil);
  // The four texts go in with one arg call, which fills all the places in a single pass: a "%1"
  // inside a file name is not taken for a place to fill.
  QString v = QString("  %1%2  %3 bytes  %4")
                  .arg(pPrefixo, QFileInfo(pArquivo.Caminho).fileName(),
                       vNumeros.toString(pArquivo.Tamanho), DataHoraTexto(pArquivo.Modificado));
  if (!pArquivo.Legivel)
    v += "  ilegível: " + pArquivo.Erro;
  return v;
}

// The order of the tests matters. For a second destination equal to the first, Ler sets only Pasta
// and MesmoQueOPrimeiro, so that case must be settled before Acessivel, which was not measured for
// it, is looked at.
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
  if (!pDestino.Acessivel) {
    pLinhas << pNome + " (" + pDestino.Pasta + "): pasta inacessível.";
    return;
  }
  pLinhas << pNome + " (" + pDestino.Pasta + "):";
  if (pDestino.Arquivos.isEmpty() && pDestino.Mensais.isEmpty())
    pLinhas << "  nenhum arquivo de cópia de segurança.";
  for (const TStatusCopias::TArquivo &a : pDestino.Arquivos)
    pLinhas << LinhaArquivo(a, QString());
  for (const TStatusCopias::TArquivo &a : pDestino.Mensais)
    pLinhas << LinhaArquivo(a, "mensal/");
}

std::optional<TStatusCopias::TIncrementos> LerIncrementos() {
  TStatusCopias::TIncrementos r;
  const incrementos::TConfigIncrementos c = incrementos::LerConfig();
  r.IntervaloMinutos = c.IntervaloMinutos;
  r.Agora = regional::Agora();
  r.DentroDaJanela = incrementos::DentroDaJanela(c, r.Agora);
  try {
    const incrementos::TEstadoIncrementos e = incrementos::LerEstado();
    // Before the first increment, the report stays as it was.
    if (e.Lista.isEmpty())
      return std::nullopt;
    if (const auto p = e.UltimoProvado()) {
      r.UltimoProvado = p->Momento;
      r.Arquivo = p->Arquivo;
      r.Nivel = p->Nivel;
      r.Tamanho = p->Tamanho;
    }
    r.UltimoFalhou = e.Ultimo() && !e.Ultimo()->Provado;
  } catch (const std::exception &vErro) {
    r.Erro = QString::fromUtf8(vErro.what());
  }
  return r;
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
  if (!regional::EhZero(r.UltimaBoa)) {
    // The row of that copy, for its archive's name; the latest end, as
    // UltimaCopiaBoa counts.
    q.Clear();
    q.Add("SELECT FIRST 1 bkp_datain + bkp_horain AS Inicio, bkp_arquiv");
    q.Add("  FROM backup");
    q.Add(" WHERE bkp_status <> " + QuotedStr(TextoDoResultado(TResultadoCopia::rcFalha)));
    q.Add(" ORDER BY bkp_dataou + bkp_horaou DESC NULLS LAST, bkp_codigo DESC");
    q.Open();
    r.InicioUltimaBoa = q.FieldByName("Inicio").AsDateTime();
    r.ArquivoUltimaBoa = NomeArquivoSemana(q.FieldByName("bkp_arquiv").AsString());
    // A row without the path (written by hand, or an old version): the name
    // the run gives an archive started that day.
    if (r.ArquivoUltimaBoa.isEmpty() && !regional::EhZero(r.InicioUltimaBoa))
      r.ArquivoUltimaBoa = "orvo_" + regional::NomeDiaSemana(r.InicioUltimaBoa.date()) + ".zip";
    q.Close();
  }
  r.AgoraServidor = TdmDados::PegarDataHoraBanco();
  r.FlagMarcado = TdmDados::BackupEmExecucao();
  r.ExecucaoViva = TdmDados::ExecucaoViva();

  QVector<QPair<QDate, QString>> vRegistrados;
  for (const TExecucao &x : r.Execucoes)
    if (!regional::EhZero(x.Inicio))
      vRegistrados.push_back({x.Inicio.date(), x.Arquivo});
  if (!regional::EhZero(r.InicioUltimaBoa))
    vRegistrados.push_back({r.InicioUltimaBoa.date(), r.ArquivoUltimaBoa});
  const TNomesDaSemana vNomes = NomesDaSemana(vRegistrados);
  r.Destino1 = LerDestino(arquivos::PastaDestino(TdmDados::CaminhoBackup1()), vNomes);
  // The run copies to the second destination only when it is set and is
  // another folder (the run's own rule).
  const QString vDestino2 = arquivos::PastaDestino(TdmDados::CaminhoBackup2());
  if (!Trim(vDestino2).isEmpty()) {
    r.Destino2.Pasta = vDestino2;
    r.Destino2.MesmoQueOPrimeiro = arquivos::MesmoDestino(r.Destino1.Pasta, vDestino2);
    if (!r.Destino2.MesmoQueOPrimeiro)
      r.Destino2 = LerDestino(vDestino2, vNomes);
  }
  r.Saude = saude::Ler();
  r.ValidarDias = saude::ValidarDias();
  r.LimiteLacuna = saude::LimiteLacuna();
  r.Incrementos = LerIncrementos();
  // Remotos stays empty here: the CLI fills it from each off-site target's
  // own record (the listing and how the last upload ended).
  return r;
}

qint64 TStatusCopias::TIncrementos::IdadeSegundos() const {
  if (!UltimoProvado.isValid())
    return -1;
  return qMax<qint64>(0, UltimoProvado.secsTo(Agora));
}

// Gives -1 when there is no good copy. An end later than the server's clock counts as age 0: a
// difference of -10 seconds would otherwise be read as "no copy".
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
  if (Incrementos) {
    const TIncrementos &i = *Incrementos;
    if (!i.Erro.isEmpty())
      v << "Incrementos: " + i.Erro;
    else if (i.IdadeSegundos() < 0)
      v << "Último incremento verificado: nenhum.";
    else
      v << QString("Último incremento verificado: %1 (nível %2, %3), há %4.")
               .arg(DataHoraTexto(i.UltimoProvado))
               .arg(i.Nivel)
               .arg(i.Arquivo, Idade(i.IdadeSegundos()));
    if (i.UltimoFalhou)
      v << "  o incremento mais recente não foi verificado.";
  }
  const auto vConfigurada = [](const TRemoto &r) { return r.Configurada; };
  if (std::none_of(Remotos.begin(), Remotos.end(), vConfigurada))
    v << "Cópia remota: não configurada.";
  for (const TRemoto &r : Remotos) {
    if (!r.Configurada)
      continue;
    v << QString("%1 (%2):").arg(r.Titulo, r.Destino);
    if (regional::EhZero(r.UltimoEnvio))
      v << "  nenhum envio registrado.";
    else
      v << QString("  último envio: %1, %2")
               .arg(DataHoraTexto(r.UltimoEnvio),
                    r.UltimoEnvioFalhou ? "falhou: " + r.Motivo : QString("OK"));
    if (!r.Erro.isEmpty())
      v << "  " + r.Erro;
    for (const TArquivo &a : r.Arquivos)
      v << QString("  %1  %2 bytes  %3%4")
               .arg(a.Caminho, QLocale(QLocale::Portuguese, QLocale::Brazil).toString(a.Tamanho),
                    DataHoraTexto(a.Modificado),
                    a.RetidoAte.isValid() ? "  retido até " + DataHoraTexto(a.RetidoAte)
                                          : QString());
  }
  v << saude::TextoValidacao(Saude.Validacao);
  if (Saude.Validacao && Saude.Validacao->Desfecho != TDesfechoValidacao::dvLimpa)
    for (const QString &l : Saude.Validacao->Linhas.mid(0, 5))
      v << "  " + l;
  const TTransacoesBanco &t = Saude.Transacoes;
  if (!t.Quando.isValid())
    v << "Transações do banco de dados: não lidas.";
  else
    v << QString("Transações do banco de dados (%1): mais antiga de interesse %2, mais antiga "
                 "ativa %3, mais antiga instantânea %4, próxima %5 (lacuna %6); limpeza a cada "
                 "%7; páginas usadas %8, livres %9.")
             .arg(t.Quando.toLocalTime().toString("dd/MM/yyyy HH:mm:ss"))
             .arg(t.MaisAntigaInteressante)
             .arg(t.MaisAntigaAtiva)
             .arg(t.MaisAntigaInstantanea)
             .arg(t.Proxima)
             .arg(t.Lacuna())
             .arg(t.IntervaloLimpeza)
             .arg(t.PaginasUsadas)
             .arg(t.PaginasLivres);
  return v;
}

// ---------------------------------------------------------------------------

qint64 TLimitesIdade::AvisoSegundos() const { return qRound64(AvisoHoras * 3600.0); }
// Limits may hold fractions of an hour and are rounded to whole seconds: 1.5 hours give 5400.
qint64 TLimitesIdade::CriticoSegundos() const { return qRound64(CriticoHoras * 3600.0); }

namespace {

// An archive made within two days: the copies reach back that far whatever
// happened to the newest one. A critical age set beyond the default widens
// it to that age, so that a site that backs up every few days is not
// critical before its own limit.
constexpr qint64 cJanelaRecente = 48 * 3600;
// A weekday archive older than its row's start by more than this is an
// earlier week's under the same name (the clocks of the computer and of the
// server may differ by minutes, never by a week).
constexpr qint64 cToleranciaRelogios = 24 * 3600;

QString Horas(double pHoras) {
  return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(pHoras, 'g', 6) + " hora(s)";
}

// One line of the plugin's first line: no line breaks, and no "|", which
// would start the performance data.
QString UmaLinha(QString pTexto) {
  for (QChar &c : pTexto)
    if (c == u'|')
      c = u'/';
    else if (c.category() == QChar::Other_Control)
      c = u' ';
  return pTexto;
}

// Compares the text exactly, which suffices because both paths are the same destination followed
// by a file name. The result points into pLista and holds only while that list is unchanged; null
// when the path is not in it.
const TStatusCopias::TArquivo *Procurar(const QVector<TStatusCopias::TArquivo> &pLista,
                                        const QString &pCaminho) {
  for (const TStatusCopias::TArquivo &a : pLista)
    if (a.Caminho == pCaminho)
      return &a;
  return nullptr;
}

// The text carries no time zone or offset, so a reader has to take it as clock time.
QString DataIso(const QDateTime &pValor) {
  return regional::EhZero(pValor) || pValor.isNull() ? QString()
                                                     : pValor.toString("yyyy-MM-ddTHH:mm:ss");
}

// A missing date becomes a JSON null, not an empty string.
QJsonValue DataJson(const QDateTime &pValor) {
  const QString v = DataIso(pValor);
  return v.isEmpty() ? QJsonValue() : QJsonValue(v);
}

// Negative means unknown and becomes null. JSON numbers are doubles here, exact for whole numbers
// up to 2^53, far beyond a file's size.
QJsonValue NumeroOuNulo(qint64 pValor) {
  return pValor < 0 ? QJsonValue() : QJsonValue(double(pValor));
}

// The keys "erro" and "retido_ate" appear only where they apply; the others are in each entry.
QJsonArray ArquivosJson(const QVector<TStatusCopias::TArquivo> &pLista, bool pMensal) {
  QJsonArray r;
  for (const TStatusCopias::TArquivo &a : pLista) {
    QJsonObject o{{"caminho", a.Caminho},
                  {"tamanho_bytes", double(a.Tamanho)},
                  {"modificado", DataJson(a.Modificado)},
                  {"mensal", pMensal},
                  {"nao_verificado", a.NaoVerificado},
                  {"legivel", a.Legivel}};
    if (!a.Legivel)
      o.insert("erro", a.Erro);
    if (a.RetidoAte.isValid())
      o.insert("retido_ate", DataJson(a.RetidoAte));
    r.append(o);
  }
  return r;
}

// Weekday and monthly archives share one array, the weekday ones first, and are told apart by
// "mensal".
QJsonObject DestinoJson(const TStatusCopias::TDestino &pDestino) {
  QJsonArray vArquivos = ArquivosJson(pDestino.Arquivos, false);
  for (const QJsonValue &v : ArquivosJson(pDestino.Mensais, true))
    vArquivos.append(v);
  return {{"pasta", pDestino.Pasta.isEmpty() ? QJsonValue() : QJsonValue(pDestino.Pasta)},
          {"mesmo_que_o_primeiro", pDestino.MesmoQueOPrimeiro},
          {"acessivel", pDestino.Acessivel},
          {"arquivos", vArquivos}};
}

QJsonValue DataUtcJson(const QDateTime &pValor) {
  return pValor.isValid() ? QJsonValue(pValor.toUTC().toString(Qt::ISODate)) : QJsonValue();
}

QJsonObject SaudeJson(const TStatusCopias &pFatos) {
  const TEstadoSaude &s = pFatos.Saude;
  QJsonValue vValidacao;
  if (s.Validacao)
    vValidacao = QJsonObject{{"desfecho", saude::NomeDesfecho(s.Validacao->Desfecho)},
                             {"quando", DataUtcJson(s.Validacao->Quando)},
                             {"milissegundos", double(s.Validacao->Milissegundos)},
                             {"banco", s.Validacao->Banco},
                             {"linhas", QJsonArray::fromStringList(s.Validacao->Linhas)}};
  QJsonValue vTransacoes;
  const TTransacoesBanco &t = s.Transacoes;
  if (t.Quando.isValid())
    vTransacoes = QJsonObject{{"quando", DataUtcJson(t.Quando)},
                              {"oldest_interesting", double(t.MaisAntigaInteressante)},
                              {"oldest_active", double(t.MaisAntigaAtiva)},
                              {"oldest_snapshot", double(t.MaisAntigaInstantanea)},
                              {"next_transaction", double(t.Proxima)},
                              {"lacuna", double(t.Lacuna())},
                              {"sweep_interval", double(t.IntervaloLimpeza)},
                              {"pages_used", double(t.PaginasUsadas)},
                              {"pages_free", double(t.PaginasLivres)}};
  return {{"validacao", vValidacao},
          {"ultima_validacao_concluida", DataUtcJson(s.UltimaConcluida)},
          {"transacoes", vTransacoes},
          {"validar_dias", pFatos.ValidarDias},
          {"limite_lacuna", double(pFatos.LimiteLacuna)}};
}

} // namespace

TSituacaoCopias TSituacaoCopias::Avaliar(const TStatusCopias &pFatos,
                                         const TLimitesIdade &pLimites) {
  TSituacaoCopias r;
  r.Limites = pLimites;
  r.Fatos = pFatos;
  r.IdadeSegundos = pFatos.IdadeSegundos();
  QStringList vCriticos;
  QStringList vAvisos;
  if (r.IdadeSegundos < 0)
    vCriticos << "nenhuma cópia boa registrada";
  else if (r.IdadeSegundos > pLimites.CriticoSegundos())
    vCriticos << "a última cópia boa tem mais de " + Horas(pLimites.CriticoHoras);
  else if (r.IdadeSegundos > pLimites.AvisoSegundos())
    vAvisos << "a última cópia boa tem mais de " + Horas(pLimites.AvisoHoras);

  QVector<const TStatusCopias::TDestino *> vDestinos{&pFatos.Destino1};
  if (!pFatos.Destino2.Pasta.isEmpty() && !pFatos.Destino2.MesmoQueOPrimeiro)
    vDestinos << &pFatos.Destino2;

  if (r.IdadeSegundos >= 0) {
    // The newest good copy's archive, in every destination it was put in.
    for (const TStatusCopias::TDestino *d : vDestinos) {
      if (d->Pasta.isEmpty()) {
        vAvisos << "destino não configurado";
        continue;
      }
      if (!d->Acessivel) {
        vAvisos << "pasta de destino inacessível: " + d->Pasta;
        continue;
      }
      const QString vCaminho = d->Pasta + pFatos.ArquivoUltimaBoa;
      const TStatusCopias::TArquivo *a = Procurar(d->Arquivos, vCaminho);
      if (!a)
        vAvisos << "arquivo da última cópia boa ausente: " + vCaminho;
      else if (!a->Legivel)
        vAvisos << "arquivo da última cópia boa ilegível: " + a->Erro;
      else if (!regional::EhZero(pFatos.InicioUltimaBoa) &&
               a->Modificado.secsTo(pFatos.InicioUltimaBoa) > cToleranciaRelogios)
        vAvisos << "arquivo anterior à última cópia boa: " + vCaminho;
      else if (r.TamanhoBytes < 0)
        r.TamanhoBytes = a->Tamanho;
    }

    const qint64 vJanela = pLimites.CriticoHoras > TLimitesIdade::cCriticoPadrao
                               ? qMax(cJanelaRecente, pLimites.CriticoSegundos())
                               : cJanelaRecente;
    bool vRecente = false;
    for (const TStatusCopias::TDestino *d : vDestinos)
      for (const auto *vLista : {&d->Arquivos, &d->Mensais})
        for (const TStatusCopias::TArquivo &a : *vLista)
          vRecente = vRecente || (a.Legivel && !a.NaoVerificado &&
                                  a.Modificado.secsTo(pFatos.AgoraServidor) <= vJanela);
    if (!vRecente)
      vCriticos << "nenhum destino tem um arquivo legível das últimas " +
                       Horas(double(vJanela) / 3600.0);
  }

  for (const TStatusCopias::TRemoto &vRemoto : pFatos.Remotos) {
    if (!vRemoto.Configurada)
      continue;
    QString vNome = vRemoto.Titulo;
    if (!vNome.isEmpty())
      vNome[0] = vNome[0].toLower();
    if (vRemoto.UltimoEnvioFalhou)
      vAvisos << QString("o último envio da %1 falhou: ").arg(vNome) + vRemoto.Motivo;
    if (!vRemoto.Erro.isEmpty())
      vAvisos << vNome + ": " + vRemoto.Erro;
    else if (!vRemoto.MaisNova.isValid() ||
             vRemoto.MaisNova.secsTo(QDateTime::currentDateTime()) > pLimites.AvisoSegundos())
      vAvisos << QString("nenhuma %1 nas últimas ").arg(vNome) + Horas(pLimites.AvisoHoras);
  }

  // The database's health: damage found is critical; a validation long
  // overdue or a transaction gap past its limit is a warning.
  const TEstadoSaude &vSaude = pFatos.Saude;
  if (vSaude.Validacao && vSaude.Validacao->Desfecho == TDesfechoValidacao::dvErros)
    vCriticos << "o banco de dados tem erros: " + vSaude.Validacao->Linhas.value(0);
  if (vSaude.Validacao && pFatos.ValidarDias > 0) {
    const QDateTime vAgora = QDateTime::currentDateTimeUtc();
    const qint64 vLimite = qint64(pFatos.ValidarDias) * 2 * 86400;
    if (!vSaude.UltimaConcluida.isValid() || vSaude.UltimaConcluida.secsTo(vAgora) > vLimite)
      vAvisos << QString("nenhuma validação do banco de dados concluída nos últimos %1 dias")
                     .arg(pFatos.ValidarDias * 2);
  }
  if (vSaude.Transacoes.Quando.isValid() && vSaude.Transacoes.Lacuna() > pFatos.LimiteLacuna)
    vAvisos << QString("lacuna de %1 transações entre a próxima e a mais antiga de interesse "
                       "(limite %2)")
                   .arg(vSaude.Transacoes.Lacuna())
                   .arg(pFatos.LimiteLacuna);
  // Inside the window, the newest proven increment may be at most two
  // intervals old.
  if (pFatos.Incrementos) {
    const TStatusCopias::TIncrementos &i = *pFatos.Incrementos;
    r.IdadeIncrementoSegundos = i.IdadeSegundos();
    if (!i.Erro.isEmpty())
      vAvisos << "incrementos: " + i.Erro;
    else if (i.IntervaloMinutos > 0 && i.DentroDaJanela &&
             (r.IdadeIncrementoSegundos < 0 ||
              r.IdadeIncrementoSegundos > qint64(i.IntervaloMinutos) * 120))
      vAvisos << QString("o último incremento verificado tem mais de %1 minutos")
                     .arg(i.IntervaloMinutos * 2);
    if (i.UltimoFalhou)
      vAvisos << "o último incremento falhou";
  }

  r.Estado = !vCriticos.isEmpty() ? TEstadoMonitor::emCritico
             : !vAvisos.isEmpty() ? TEstadoMonitor::emAviso
                                  : TEstadoMonitor::emOk;
  r.Motivos = vCriticos + vAvisos;
  return r;
}

TSituacaoCopias TSituacaoCopias::SemBanco(const QString &pMotivo, const TLimitesIdade &pLimites,
                                          const QStringList &pChavesRemotas) {
  TSituacaoCopias r;
  r.Estado = TEstadoMonitor::emCritico;
  r.Limites = pLimites;
  r.ChavesRemotas = pChavesRemotas;
  r.Motivos << "banco de dados inacessível: " + pMotivo;
  return r;
}

TSituacaoCopias TSituacaoCopias::Desconhecida(const QString &pMotivo, const TLimitesIdade &pLimites,
                                              const QStringList &pChavesRemotas) {
  TSituacaoCopias r;
  r.Estado = TEstadoMonitor::emDesconhecido;
  r.Limites = pLimites;
  r.ChavesRemotas = pChavesRemotas;
  r.Motivos << pMotivo;
  return r;
}

// The words are the usual state names of monitoring plugins. With no default label, a compiler can
// warn when a new state is not handled; the last return also serves a value outside the
// enumeration.
QString TSituacaoCopias::NomeDoEstado(TEstadoMonitor pEstado) {
  switch (pEstado) {
  case TEstadoMonitor::emOk:
    return "OK";
  case TEstadoMonitor::emAviso:
    return "WARNING";
  case TEstadoMonitor::emCritico:
    return "CRITICAL";
  case TEstadoMonitor::emDesconhecido:
    break;
  }
  return "UNKNOWN";
}

// The age leads when it is known, so even a state without reasons has a text.
QString TSituacaoCopias::Texto() const {
  QStringList v;
  if (Fatos && IdadeSegundos >= 0)
    v << "última cópia boa há " + Idade(IdadeSegundos);
  return (v + Motivos).join("; ");
}

QString TSituacaoCopias::LinhaMonitor() const {
  const QString vIdade = IdadeSegundos < 0 ? QString("U") : QString::number(IdadeSegundos) + "s";
  const QString vTamanho = TamanhoBytes < 0 ? QString("U") : QString::number(TamanhoBytes) + "B";
  QString vLinha = QString("ORVOBACKUP %1 - %2 | idade=%3;%4;%5;0 tamanho=%6;;;0")
                       .arg(NomeDoEstado(Estado), UmaLinha(Texto()), vIdade)
                       .arg(Limites.AvisoSegundos())
                       .arg(Limites.CriticoSegundos())
                       .arg(vTamanho);
  if (Fatos && Fatos->Incrementos)
    vLinha += QString(" incremento=%1;%2;;0")
                  .arg(IdadeIncrementoSegundos < 0 ? QString("U")
                                                   : QString::number(IdadeIncrementoSegundos) + "s")
                  .arg(qint64(Fatos->Incrementos->IntervaloMinutos) * 120);
  return vLinha;
}

// The monitoring line must stay first; what follows is for people. Without facts the reasons are
// repeated, one on each line.
QStringList TSituacaoCopias::Relatorio() const {
  QStringList v{LinhaMonitor()};
  if (Fatos)
    v += Fatos->Linhas();
  else
    v += Motivos;
  return v;
}

QByteArray TSituacaoCopias::Json() const {
  QJsonObject o{{"estado", NomeDoEstado(Estado)},
                {"codigo_saida", CodigoSaida()},
                {"texto", Texto()},
                {"motivos", QJsonArray::fromStringList(Motivos)},
                {"idade_segundos", NumeroOuNulo(IdadeSegundos)},
                {"aviso_segundos", double(Limites.AvisoSegundos())},
                {"critico_segundos", double(Limites.CriticoSegundos())},
                {"tamanho_bytes", NumeroOuNulo(TamanhoBytes)}};
  if (!Fatos) {
    o.insert("ultima_copia_boa", QJsonValue());
    o.insert("execucoes", QJsonArray());
    o.insert("destinos", QJsonArray());
    for (const QString &vChave : ChavesRemotas)
      o.insert(vChave, QJsonValue());
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
  }
  const TStatusCopias &f = *Fatos;
  o.insert("agora_servidor", DataJson(f.AgoraServidor));
  o.insert("ultima_copia_boa", IdadeSegundos < 0
                                   ? QJsonValue()
                                   : QJsonObject{{"inicio", DataJson(f.InicioUltimaBoa)},
                                                 {"fim", DataJson(f.UltimaBoa)},
                                                 {"arquivo", f.ArquivoUltimaBoa}});
  o.insert("em_andamento", f.ExecucaoViva);
  o.insert("marca_execucao", f.FlagMarcado);
  QJsonArray vExecucoes;
  for (const TStatusCopias::TExecucao &e : f.Execucoes)
    vExecucoes.append(QJsonObject{{"inicio", DataJson(e.Inicio)},
                                  {"fim", DataJson(e.Fim)},
                                  {"status", e.Status},
                                  {"computador", e.Maquina},
                                  {"arquivo", e.Arquivo},
                                  {"motivo", e.Motivo}});
  o.insert("execucoes", vExecucoes);
  o.insert("destinos", QJsonArray{DestinoJson(f.Destino1), DestinoJson(f.Destino2)});
  o.insert("saude", SaudeJson(f));
  if (f.Incrementos) {
    const TStatusCopias::TIncrementos &i = *f.Incrementos;
    o.insert("incremento",
             QJsonObject{{"intervalo_minutos", i.IntervaloMinutos},
                         {"dentro_da_janela", i.DentroDaJanela},
                         {"ultimo_verificado",
                          i.UltimoProvado.isValid() ? DataJson(i.UltimoProvado) : QJsonValue()},
                         {"idade_segundos", NumeroOuNulo(i.IdadeSegundos())},
                         {"arquivo", i.Arquivo},
                         {"nivel", i.Nivel},
                         {"tamanho_bytes", NumeroOuNulo(i.Tamanho)},
                         {"ultimo_falhou", i.UltimoFalhou},
                         {"erro", i.Erro}});
  }
  for (const TStatusCopias::TRemoto &r : f.Remotos) {
    if (!r.Configurada) {
      o.insert(r.Chave, QJsonValue());
      continue;
    }
    o.insert(r.Chave, QJsonObject{{"destino", r.Destino},
                                  {"ultimo_envio", DataJson(r.UltimoEnvio)},
                                  {"ultimo_envio_falhou", r.UltimoEnvioFalhou},
                                  {"motivo", r.Motivo},
                                  {"mais_nova", DataJson(r.MaisNova)},
                                  {"erro", r.Erro},
                                  {"arquivos", ArquivosJson(r.Arquivos, false)}});
  }
  return QJsonDocument(o).toJson(QJsonDocument::Indented);
}
