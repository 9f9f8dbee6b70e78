#include "uEstadoSaude.h"

#include "uConfigInstalacao.h"
#include "uErro.h"
#include "uTextosArquivo.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

namespace {

// One value per line: no line break may reach it.
QString UmaLinha(const QString &pTexto) {
  QString v = pTexto;
  for (QChar &c : v)
    if (c.category() == QChar::Other_Control)
      c = u' ';
  return v;
}

QString Data(const QDateTime &pValor) {
  return pValor.isValid() ? pValor.toUTC().toString(Qt::ISODateWithMs) : QString();
}

qint64 Inteiro(const QString &pTexto, qint64 pPadrao, qint64 pMinimo) {
  bool vOk = false;
  const qint64 v = pTexto.trimmed().toLongLong(&vOk);
  return vOk && v >= pMinimo ? v : pPadrao;
}

} // namespace

void TEstadoSaude::Registrar(const TValidacaoBanco &pValidacao) {
  Validacao = pValidacao;
  if (pValidacao.Desfecho != TDesfechoValidacao::dvNaoValidou)
    UltimaConcluida = pValidacao.Quando;
}

namespace saude {

QString ArquivoEstado() {
  return QFileInfo(TConfigInstalacao::Arquivo()).absolutePath() + "/orvobackup.saude";
}

QString NomeDesfecho(TDesfechoValidacao pDesfecho) {
  switch (pDesfecho) {
  case TDesfechoValidacao::dvLimpa:
    return "limpa";
  case TDesfechoValidacao::dvErros:
    return "erros";
  case TDesfechoValidacao::dvNaoValidou:
    break;
  }
  return "nao_validou";
}

TEstadoSaude Ler() {
  TEstadoSaude r;
  QFile vArquivo(ArquivoEstado());
  if (!vArquivo.open(QIODevice::ReadOnly))
    return r;
  TValidacaoBanco v;
  bool vTemValidacao = false;
  TTransacoesBanco &t = r.Transacoes;
  for (const QByteArray &vLinha : vArquivo.read(256 * 1024).split('\n')) {
    const QString s = QString::fromUtf8(vLinha);
    const QString vChave = s.section(u'=', 0, 0);
    const QString vValor = s.section(u'=', 1);
    const qint64 n = Inteiro(vValor, 0, 0);
    if (vChave == "validacao") {
      vTemValidacao = true;
      v.Desfecho = vValor == "limpa"   ? TDesfechoValidacao::dvLimpa
                   : vValor == "erros" ? TDesfechoValidacao::dvErros
                                       : TDesfechoValidacao::dvNaoValidou;
    } else if (vChave == "validacao_quando")
      v.Quando = QDateTime::fromString(vValor, Qt::ISODateWithMs);
    else if (vChave == "validacao_ms")
      v.Milissegundos = n;
    else if (vChave == "validacao_banco")
      v.Banco = vValor;
    else if (vChave == "concluida_quando")
      r.UltimaConcluida = QDateTime::fromString(vValor, Qt::ISODateWithMs);
    else if (vChave == "validacao_linha")
      v.Linhas << vValor;
    else if (vChave == "transacoes_quando")
      t.Quando = QDateTime::fromString(vValor, Qt::ISODateWithMs);
    else if (vChave == "oldest_interesting")
      t.MaisAntigaInteressante = n;
    else if (vChave == "oldest_active")
      t.MaisAntigaAtiva = n;
    else if (vChave == "oldest_snapshot")
      t.MaisAntigaInstantanea = n;
    else if (vChave == "next_transaction")
      t.Proxima = n;
    else if (vChave == "sweep_interval")
      t.IntervaloLimpeza = n;
    else if (vChave == "pages_used")
      t.PaginasUsadas = n;
    else if (vChave == "pages_free")
      t.PaginasLivres = n;
  }
  // A validation without its time cannot say how old it is: as none.
  if (vTemValidacao && v.Quando.isValid())
    r.Validacao = v;
  return r;
}

void Gravar(const TEstadoSaude &pEstado) {
  const QString vCaminho = ArquivoEstado();
  QString vTexto;
  if (const auto &v = pEstado.Validacao) {
    vTexto += "validacao=" + NomeDesfecho(v->Desfecho) + "\n";
    vTexto += "validacao_quando=" + Data(v->Quando) + "\n";
    vTexto += "validacao_ms=" + QString::number(v->Milissegundos) + "\n";
    vTexto += "validacao_banco=" + UmaLinha(v->Banco) + "\n";
    for (const QString &l : v->Linhas.mid(0, cLinhasGuardadas))
      vTexto += "validacao_linha=" + UmaLinha(l) + "\n";
  }
  if (pEstado.UltimaConcluida.isValid())
    vTexto += "concluida_quando=" + Data(pEstado.UltimaConcluida) + "\n";
  const TTransacoesBanco &t = pEstado.Transacoes;
  if (t.Quando.isValid()) {
    vTexto += "transacoes_quando=" + Data(t.Quando) + "\n";
    vTexto += QString("oldest_interesting=%1\noldest_active=%2\noldest_snapshot=%3\n"
                      "next_transaction=%4\nsweep_interval=%5\npages_used=%6\npages_free=%7\n")
                  .arg(t.MaisAntigaInteressante)
                  .arg(t.MaisAntigaAtiva)
                  .arg(t.MaisAntigaInstantanea)
                  .arg(t.Proxima)
                  .arg(t.IntervaloLimpeza)
                  .arg(t.PaginasUsadas)
                  .arg(t.PaginasLivres);
  }
  QSaveFile vArquivo(vCaminho);
  if (!vArquivo.open(QIODevice::WriteOnly))
    throw EErro(textos::FalhaAoCriar(vCaminho, vArquivo.errorString()));
  const QByteArray vBytes = vTexto.toUtf8();
  if (vArquivo.write(vBytes) != vBytes.size() || !vArquivo.commit())
    throw EErro(textos::FalhaAoGravar(vCaminho, vArquivo.errorString()));
}

void Atualizar(const std::function<void(TEstadoSaude &)> &pMudar) {
  TEstadoSaude v = Ler();
  pMudar(v);
  Gravar(v);
}

QString TextoValidacao(const std::optional<TValidacaoBanco> &pValidacao) {
  if (!pValidacao)
    return "Validação do banco de dados: nenhuma registrada.";
  const TValidacaoBanco &v = *pValidacao;
  const QString vQuando = v.Quando.toLocalTime().toString("dd/MM/yyyy HH:mm:ss");
  const QString vDuracao = QLocale(QLocale::Portuguese, QLocale::Brazil)
                               .toString(double(v.Milissegundos) / 1000.0, 'f', 1);
  switch (v.Desfecho) {
  case TDesfechoValidacao::dvLimpa:
    return QString("Validação do banco de dados: sem erros em %1 (%2 s).").arg(vQuando, vDuracao);
  case TDesfechoValidacao::dvErros:
    return QString("Validação do banco de dados: O banco de dados tem erros (%1).").arg(vQuando);
  case TDesfechoValidacao::dvNaoValidou:
    break;
  }
  return QString("Validação do banco de dados: não concluída em %1.").arg(vQuando);
}

int ValidarDias() { return int(Inteiro(TConfigInstalacao::Valor(cfg::cSaudeValidarDias), 7, 0)); }

int EsperaTravaSegundos() {
  return int(Inteiro(TConfigInstalacao::Valor(cfg::cSaudeEsperaTrava), 10, 1));
}

qint64 LimiteLacuna() {
  return Inteiro(TConfigInstalacao::Valor(cfg::cSaudeLimiteLacuna), 100000, 1);
}

bool ValidacaoDevida(const TEstadoSaude &pEstado, const QDateTime &pAgora) {
  const int vDias = ValidarDias();
  if (vDias <= 0)
    return false;
  // A validation that could not finish is tried again at the next run.
  if (!pEstado.Validacao || pEstado.Validacao->Desfecho == TDesfechoValidacao::dvNaoValidou)
    return true;
  return pEstado.Validacao->Quando.secsTo(pAgora) >= qint64(vDias) * 86400 - 3600;
}

} // namespace saude
