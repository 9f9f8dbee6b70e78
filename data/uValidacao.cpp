#include "uValidacao.h"

#include "uCancelamento.h"
#include "uErro.h"
#include "uFirebird.h"
#include "uFirebirdRaii.h"
#include "uServicoFirebird.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <firebird/Interface.h>
#include <ibase.h>

using namespace Firebird;

namespace {

// The server puts its clock before each line ("05:21:23.32 Error: ...").
QString SemRelogio(const QString &pLinha) {
  static const QRegularExpression cRelogio(R"(^\d\d:\d\d:\d\d\.\d+\s+)");
  return QString(pLinha).remove(cRelogio).trimmed();
}

TValidacaoBanco NaoValidou(const QString &pBanco, const QString &pMotivo, qint64 pMs) {
  TValidacaoBanco r;
  r.Desfecho = TDesfechoValidacao::dvNaoValidou;
  r.Banco = pBanco;
  r.Linhas << pMotivo;
  r.Milissegundos = pMs;
  r.Quando = QDateTime::currentDateTimeUtc();
  return r;
}

} // namespace

namespace validacao {

TValidacaoBanco Classificar(const QStringList &pLinhas) {
  TValidacaoBanco r;
  QStringList vErros;
  QStringList vTravas;
  int vContados = 0; // errors the per-table summaries add up to
  bool vFim = false;
  static const QRegularExpression cContagem(R"(:\s*(\d+)\s+ERRORS found)");
  for (const QString &vLinha : pLinhas) {
    const QString v = SemRelogio(vLinha);
    if (v.startsWith("Error:"))
      vErros << v;
    else if (v.contains("lock failed", Qt::CaseInsensitive))
      vTravas << v;
    else if (v.startsWith("Validation finished"))
      vFim = true;
    const QRegularExpressionMatch m = cContagem.match(v);
    if (m.hasMatch()) {
      vContados += m.captured(1).toInt();
      if (!vErros.isEmpty() || !vTravas.isEmpty())
        (vErros.isEmpty() ? vTravas : vErros) << v;
    }
  }
  // A table's count beyond the locks given up is damage even when the
  // server printed no line for it.
  if (!vErros.isEmpty() || vContados > vTravas.size()) {
    r.Desfecho = TDesfechoValidacao::dvErros;
    r.Linhas = vErros.isEmpty() ? vTravas : vErros;
  } else if (!vTravas.isEmpty() || !vFim) {
    r.Desfecho = TDesfechoValidacao::dvNaoValidou;
    r.Linhas = vTravas;
    if (!vFim)
      r.Linhas << "A validação não chegou ao fim.";
  } else {
    r.Desfecho = TDesfechoValidacao::dvLimpa;
  }
  r.Linhas = r.Linhas.mid(0, saude::cLinhasGuardadas);
  return r;
}

TValidacaoBanco ValidarOnline(TServicoFirebird &pServico, const QString &pBanco,
                              int pEsperaTravaSegundos) {
  QElapsedTimer vTempo;
  vTempo.start();
  QStringList vLinhas;
  try {
    vLinhas = pServico.ValidarOnline(pBanco, pEsperaTravaSegundos);
  } catch (const ECancelado &) {
    throw;
  } catch (const std::exception &e) {
    return NaoValidou(pBanco, MensagemDoErro(e), vTempo.elapsed());
  }
  TValidacaoBanco r = Classificar(vLinhas);
  r.Banco = pBanco;
  r.Milissegundos = vTempo.elapsed();
  r.Quando = QDateTime::currentDateTimeUtc();
  return r;
}

TValidacaoBanco ValidarCopia(TServicoFirebird &pServico, const QString &pBanco) {
  QElapsedTimer vTempo;
  vTempo.start();
  TValidacaoBanco r;
  try {
    r.Linhas = pServico.ValidarCompleto(pBanco).mid(0, saude::cLinhasGuardadas);
  } catch (const ECancelado &) {
    throw;
  } catch (const std::exception &e) {
    return NaoValidou(pBanco, MensagemDoErro(e), vTempo.elapsed());
  }
  r.Desfecho = r.Linhas.isEmpty() ? TDesfechoValidacao::dvLimpa : TDesfechoValidacao::dvErros;
  r.Banco = pBanco;
  r.Milissegundos = vTempo.elapsed();
  r.Quando = QDateTime::currentDateTimeUtc();
  return r;
}

QString Resumo(const TValidacaoBanco &pValidacao, int pLinhas) {
  return pValidacao.Linhas.mid(0, pLinhas).join("\n");
}

TTransacoesBanco LerTransacoes(fb::TConexaoFB &pConexao) {
  if (!pConexao.Conectado())
    throw EErro("Não foi possível ler o cabeçalho do banco de dados: sem conexão.");
  const unsigned char vItens[] = {isc_info_oldest_transaction, isc_info_oldest_active,
                                  isc_info_oldest_snapshot,    isc_info_next_transaction,
                                  isc_info_sweep_interval,     fb_info_pages_used,
                                  fb_info_pages_free,          isc_info_end};
  unsigned char vResposta[512] = {};
  fb::TStatus s;
  try {
    pConexao.Anexo()->getInfo(&s.Wrapper, sizeof(vItens), vItens, sizeof(vResposta), vResposta);
  } catch (const FbException &e) {
    throw EErro("Não foi possível ler o cabeçalho do banco de dados: " + fb::TextoDoErro(e));
  }
  TTransacoesBanco r;
  const unsigned char *p = vResposta;
  const unsigned char *vFim = vResposta + sizeof(vResposta);
  while (p + 3 <= vFim && *p != isc_info_end) {
    const unsigned char vItem = *p++;
    const auto vTamanho = short(isc_portable_integer(p, 2));
    p += 2;
    if (vTamanho < 0 || p + vTamanho > vFim)
      break;
    const qint64 v = isc_portable_integer(p, vTamanho);
    p += vTamanho;
    switch (vItem) {
    case isc_info_oldest_transaction:
      r.MaisAntigaInteressante = v;
      break;
    case isc_info_oldest_active:
      r.MaisAntigaAtiva = v;
      break;
    case isc_info_oldest_snapshot:
      r.MaisAntigaInstantanea = v;
      break;
    case isc_info_next_transaction:
      r.Proxima = v;
      break;
    case isc_info_sweep_interval:
      r.IntervaloLimpeza = v;
      break;
    case fb_info_pages_used:
      r.PaginasUsadas = v;
      break;
    case fb_info_pages_free:
      r.PaginasLivres = v;
      break;
    default:
      break;
    }
  }
  r.Quando = QDateTime::currentDateTimeUtc();
  return r;
}

} // namespace validacao
