#include "uMetricas.h"

#include "uArquivosSistema.h"
#include "uConfigInstalacao.h"
#include "uErro.h"
#include "uPlataforma.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <functional>
#include <optional>

namespace metricas {

// The extern declaration in the header gives this constant external linkage; on its own a const at
// namespace scope would be local to this unit.
const char *const cArquivo = "orvobackup.prom";

namespace {

const char *const cUltimoSucesso = "orvobackup_last_success_timestamp_seconds";
const char *const cUltimaExecucao = "orvobackup_last_run_timestamp_seconds";
const char *const cSucesso = "orvobackup_last_run_success";
const char *const cDuracao = "orvobackup_last_run_duration_seconds";
const char *const cTamanho = "orvobackup_archive_size_bytes";

// A temporary file older than this was left by a run killed while writing.
constexpr qint64 cSobraAntiga = 24 * 60 * 60;

// Escapes what would end or break a quoted label: a"b becomes a\"b. Working byte by byte is sound
// because UTF-8 uses no ASCII byte inside a longer character.
QByteArray EscaparRotulo(const QString &pTexto) {
  QByteArray r;
  for (const char c : pTexto.toUtf8()) {
    if (c == '\\')
      r += "\\\\";
    else if (c == '"')
      r += "\\\"";
    else if (c == '\n')
      r += "\\n";
    else
      r += c;
  }
  return r;
}

// The CNPJ label and the value of one series in the last run's file.
struct TSerie {
  QString CNPJ;
  QByteArray Valor;
};
std::optional<TSerie> SerieAnterior(const QByteArray &pAnterior, const char *pNome) {
  // Including the brace and label name keeps HELP and TYPE lines out, as well as series whose
  // names merely begin alike.
  const QByteArray vInicio = QByteArray(pNome) + "{cnpj=\"";
  for (const QByteArray &vLinha : pAnterior.split('\n')) {
    if (!vLinha.startsWith(vInicio))
      continue;
    const qsizetype vFim = vLinha.indexOf("\"} ", vInicio.size());
    if (vFim < 0)
      return std::nullopt;
    QByteArray vRotulo = vLinha.mid(vInicio.size(), vFim - vInicio.size());
    vRotulo.replace("\\n", "\n").replace("\\\"", "\"").replace("\\\\", "\\");
    const QByteArray vValor = vLinha.mid(vFim + 3).trimmed();
    bool vOk = false;
    // The number is parsed only to check it. The original text is returned, so carrying a value
    // from run to run never rounds it.
    vValor.toDouble(&vOk);
    if (!vOk)
      return std::nullopt;
    return TSerie{QString::fromUtf8(vRotulo), vValor};
  }
  return std::nullopt;
}

// pRotulo must already be escaped. The sample line looks like
// orvobackup_last_run_success{cnpj="123"} 1.
void Serie(QByteArray &pTexto, const char *pNome, const char *pAjuda, const QByteArray &pRotulo,
           const QByteArray &pValor) {
  pTexto += QByteArray("# HELP ") + pNome + ' ' + pAjuda + '\n';
  pTexto += QByteArray("# TYPE ") + pNome + " gauge\n";
  pTexto += QByteArray(pNome) + "{cnpj=\"" + pRotulo + "\"} " + pValor + '\n';
}

// The program's date-times are wall-clock values; the file counts seconds
// since the epoch.
QByteArray Epoca(const QDateTime &pValor) {
  // Rebuilding from date and time alone drops the value's own time zone and reads it as local
  // time: 14:00 marked as UTC counts as 14:00 on this computer.
  return QByteArray::number(QDateTime(pValor.date(), pValor.time()).toSecsSinceEpoch());
}

void RemoverSobras(const QString &pPasta) {
  const QDateTime vLimite = QDateTime::currentDateTimeUtc().addSecs(-cSobraAntiga);
  const QFileInfoList vSobras = QDir(pPasta).entryInfoList(
      {QString(cArquivo) + ".*.tmp"}, QDir::Files | QDir::Hidden | QDir::System);
  // Younger files stay, since another run may still be writing them.
  for (const QFileInfo &f : vSobras)
    if (f.lastModified().toUTC() < vLimite)
      QFile::remove(f.filePath());
}

const char *const cIncrementoUltimo = "orvobackup_incremento_ultimo_timestamp_seconds";
const char *const cIncrementoTamanho = "orvobackup_incremento_tamanho_bytes";
const char *const cIncrementoSucesso = "orvobackup_incremento_sucesso";

bool DoIncremento(const QByteArray &pLinha) {
  for (const char *vNome : {cIncrementoUltimo, cIncrementoTamanho, cIncrementoSucesso})
    if (pLinha.startsWith(QByteArray(vNome) + '{') ||
        pLinha.startsWith(QByteArray("# HELP ") + vNome + ' ') ||
        pLinha.startsWith(QByteArray("# TYPE ") + vNome + ' '))
      return true;
  return false;
}

// The lines of pAnterior of the increment's series (pDelas) or of the rest.
QByteArray Linhas(const QByteArray &pAnterior, bool pDelas) {
  QByteArray r;
  for (const QByteArray &vLinha : pAnterior.split('\n'))
    if (!vLinha.isEmpty() && DoIncremento(vLinha) == pDelas)
      r += vLinha + '\n';
  return r;
}

// Writes the text pTexto makes of the old file, as Gravar describes.
void GravarCom(const QString &pPasta, const std::function<QByteArray(const QByteArray &)> &pTexto);

} // namespace

QByteArray TextoIncremento(const TFatosIncremento &pFatos, const QByteArray &pAnterior) {
  QString vCNPJ = pFatos.CNPJ;
  if (vCNPJ.isEmpty())
    if (const auto s = SerieAnterior(pAnterior, cUltimoSucesso))
      vCNPJ = s->CNPJ;
  const QByteArray vRotulo = EscaparRotulo(vCNPJ);
  QByteArray t = Linhas(pAnterior, false);
  QByteArray vUltimo = "0";
  if (pFatos.UltimoProvado.isValid())
    vUltimo = Epoca(pFatos.UltimoProvado);
  Serie(t, cIncrementoUltimo,
        "Início do incremento verificado mais recente, em segundos desde 1970-01-01 UTC "
        "(0: nenhum).",
        vRotulo, vUltimo);
  if (pFatos.Tamanho >= 0)
    Serie(t, cIncrementoTamanho,
          "Tamanho do arquivo do incremento verificado mais recente, em "
          "bytes.",
          vRotulo, QByteArray::number(pFatos.Tamanho));
  Serie(t, cIncrementoSucesso, "1 quando o último incremento foi verificado, 0 quando falhou.",
        vRotulo, pFatos.Sucesso ? "1" : "0");
  return t;
}

void GravarIncremento(const QString &pPasta, const TFatosIncremento &pFatos) {
  GravarCom(pPasta,
            [&](const QByteArray &pAnterior) { return TextoIncremento(pFatos, pAnterior); });
}

QString Pasta() { return TConfigInstalacao::Valor(cfg::cMonitoramentoPastaPrometheus).trimmed(); }

QByteArray Texto(const TFatosExecucao &pFatos, const QByteArray &pAnterior) {
  const auto vSucessoAnterior = SerieAnterior(pAnterior, cUltimoSucesso);
  const auto vTamanhoAnterior = SerieAnterior(pAnterior, cTamanho);
  QString vCNPJ = pFatos.CNPJ;
  if (vCNPJ.isEmpty() && vSucessoAnterior)
    vCNPJ = vSucessoAnterior->CNPJ;
  const QByteArray vRotulo = EscaparRotulo(vCNPJ);

  QByteArray vUltimoSucesso = "0";
  if (pFatos.UltimoSucesso.isValid())
    vUltimoSucesso = Epoca(pFatos.UltimoSucesso);
  else if (vSucessoAnterior)
    vUltimoSucesso = vSucessoAnterior->Valor;
  const qint64 vDuracaoMs = pFatos.Inicio.isValid() && pFatos.Fim.isValid()
                                ? std::max<qint64>(0, pFatos.Inicio.msecsTo(pFatos.Fim))
                                : 0;

  QByteArray t;
  Serie(t, cUltimoSucesso,
        "Fim da cópia de segurança boa mais recente, em segundos desde 1970-01-01 UTC "
        "(0: nenhuma).",
        vRotulo, vUltimoSucesso);
  Serie(t, cUltimaExecucao, "Fim da última execução, em segundos desde 1970-01-01 UTC.", vRotulo,
        Epoca(pFatos.Fim));
  Serie(t, cSucesso, "1 quando a última execução terminou com OK, 0 quando falhou.", vRotulo,
        pFatos.Sucesso ? "1" : "0");
  Serie(t, cDuracao, "Duração da última execução, em segundos.", vRotulo,
        QByteArray::number(double(vDuracaoMs) / 1000.0, 'f', 3));
  if (pFatos.Sucesso && pFatos.TamanhoArquivo >= 0)
    Serie(t, cTamanho, "Tamanho do arquivo da cópia boa mais recente, em bytes.", vRotulo,
          QByteArray::number(pFatos.TamanhoArquivo));
  else if (vTamanhoAnterior)
    Serie(t, cTamanho, "Tamanho do arquivo da cópia boa mais recente, em bytes.", vRotulo,
          vTamanhoAnterior->Valor);
  t += Linhas(pAnterior, true);
  return t;
}

QByteArray TextoSaude(const TEstadoSaude &pSaude, const QString &pCNPJ) {
  const QByteArray vRotulo = EscaparRotulo(pCNPJ);
  QByteArray t;
  if (const auto &v = pSaude.Validacao) {
    const char *vDesfecho = v->Desfecho == TDesfechoValidacao::dvLimpa   ? "1"
                            : v->Desfecho == TDesfechoValidacao::dvErros ? "0"
                                                                         : "-1";
    Serie(t, "orvobackup_db_validation_ok",
          "Última validação do banco de dados: 1 sem erros, 0 com erros, -1 não concluída.",
          vRotulo, vDesfecho);
    Serie(t, "orvobackup_db_validation_timestamp_seconds",
          "Fim da última validação do banco de dados, em segundos desde 1970-01-01 UTC.", vRotulo,
          QByteArray::number(v->Quando.toSecsSinceEpoch()));
    Serie(t, "orvobackup_db_validation_duration_seconds",
          "Duração da última validação do banco de dados, em segundos.", vRotulo,
          QByteArray::number(double(v->Milissegundos) / 1000.0, 'f', 3));
  }
  const TTransacoesBanco &x = pSaude.Transacoes;
  if (!x.Quando.isValid())
    return t;
  const struct {
    const char *Nome;
    const char *Ajuda;
    qint64 Valor;
  } vSeries[] = {
      {"orvobackup_db_oldest_interesting_transaction",
       "Transação mais antiga de interesse (OIT) do banco de dados.", x.MaisAntigaInteressante},
      {"orvobackup_db_oldest_active_transaction",
       "Transação ativa mais antiga (OAT) do banco de dados.", x.MaisAntigaAtiva},
      {"orvobackup_db_oldest_snapshot_transaction",
       "Transação instantânea mais antiga (OST) do banco de dados.", x.MaisAntigaInstantanea},
      {"orvobackup_db_next_transaction", "Próxima transação do banco de dados.", x.Proxima},
      {"orvobackup_db_transaction_gap", "Próxima transação menos a mais antiga de interesse.",
       x.Lacuna()},
      {"orvobackup_db_sweep_interval", "Intervalo da limpeza automática (0: desligada).",
       x.IntervaloLimpeza},
      {"orvobackup_db_pages_used", "Páginas usadas do banco de dados.", x.PaginasUsadas},
      {"orvobackup_db_pages_free", "Páginas livres do banco de dados.", x.PaginasLivres},
  };
  for (const auto &vSerie : vSeries)
    Serie(t, vSerie.Nome, vSerie.Ajuda, vRotulo, QByteArray::number(vSerie.Valor));
  return t;
}

namespace {
void GravarTexto(const QString &vPasta, const QString &vDestino, const QByteArray &vTexto);

QString PastaAbsoluta(const QString &pPasta) {
  const QString vPasta =
      QDir::cleanPath(QDir::isAbsolutePath(pPasta) ? pPasta
                                                   : plataforma::PastaExecutavel() + pPasta) +
      "/";
  if (!QFileInfo(vPasta).isDir())
    throw EErro("A pasta das métricas não existe: " + QDir::toNativeSeparators(vPasta));
  return vPasta;
}
} // namespace

void Gravar(const QString &pPasta, const TFatosExecucao &pFatos) {
  GravarCom(pPasta, [&](const QByteArray &pAnterior) {
    QByteArray vTexto = Texto(pFatos, pAnterior);
    QString vCNPJ = pFatos.CNPJ;
    if (vCNPJ.isEmpty())
      if (const auto vSerie = SerieAnterior(pAnterior, cUltimoSucesso))
        vCNPJ = vSerie->CNPJ;
    return vTexto + TextoSaude(saude::Ler(), vCNPJ);
  });
}

namespace {
void GravarCom(const QString &pPasta, const std::function<QByteArray(const QByteArray &)> &pTexto) {
  const QString vPasta = PastaAbsoluta(pPasta);
  const QString vDestino = vPasta + cArquivo;
  QByteArray vAnterior;
  {
    QFile f(vDestino);
    if (f.open(QIODevice::ReadOnly))
      vAnterior = f.read(64 * 1024);
  }
  const QByteArray vTexto = pTexto(vAnterior);

  GravarTexto(vPasta, vDestino, vTexto);
}
} // namespace

void AtualizarSaude(const QString &pPasta) {
  const QString vPasta = PastaAbsoluta(pPasta);
  const QString vDestino = vPasta + cArquivo;
  QByteArray vAnterior;
  {
    QFile f(vDestino);
    if (!f.open(QIODevice::ReadOnly))
      return; // no run wrote it yet: its first run writes everything
    vAnterior = f.read(64 * 1024);
  }
  QByteArray vTexto;
  for (const QByteArray &vLinha : vAnterior.split('\n'))
    if (!vLinha.isEmpty() && !vLinha.contains("orvobackup_db_"))
      vTexto += vLinha + '\n';
  QString vCNPJ;
  if (const auto vSerie = SerieAnterior(vAnterior, cUltimoSucesso))
    vCNPJ = vSerie->CNPJ;
  vTexto += TextoSaude(saude::Ler(), vCNPJ);
  GravarTexto(vPasta, vDestino, vTexto);
}

namespace {

void GravarTexto(const QString &vPasta, const QString &vDestino, const QByteArray &vTexto) {
  RemoverSobras(vPasta);
  // Its own name in the folder (".tmp": the collector reads only "*.prom").
  const QString vTemporario =
      vDestino + QString(".%1-%2.tmp")
                     .arg(QCoreApplication::applicationPid())
                     .arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0'));
  struct TRemover {
    const QString &Nome;
    bool Ativo = true;
    ~TRemover() {
      if (Ativo)
        QFile::remove(Nome);
    }
  } vRemover{vTemporario};
  {
    const std::unique_ptr<QFile> f = plataforma::CriarArquivoExclusivo(vTemporario, true);
    if (f->write(vTexto) != vTexto.size())
      throw EErro("Não foi possível gravar " + QDir::toNativeSeparators(vTemporario) + ": " +
                  f->errorString());
    f->close();
  }
  plataforma::GravarNoDisco(vTemporario);
  plataforma::Substituir(vTemporario, vDestino);
  vRemover.Ativo = false;
}

} // namespace

} // namespace metricas
