#include "uPing.h"

#include "uClienteHttp.h"
#include "uConfigInstalacao.h"
#include "uErro.h"

namespace {
// The service's answer is not used; this much of it is read at most.
constexpr qsizetype cLimiteResposta = 64 * 1024;
// A monitoring service that does not answer at once is not waited for:
// the run goes on (the ping is a signal, not a step of the copy).
constexpr long cTempoConexao = 5;
constexpr long cTempoTotalPadrao = 10;
// The body carries one line of the reason, not a whole log.
constexpr qsizetype cLimiteCorpo = 1000;

QString Config(const cfg::TChaveConfig &pChave) {
  return TConfigInstalacao::Valor(pChave).trimmed();
}
} // namespace

TPing::TPing() {
  const QString vUrl = Config(cfg::cMonitoramentoUrlAviso);
  if (vUrl.isEmpty())
    return;
  const QString vMinusculo = vUrl.toLower();
  if (!vMinusculo.startsWith("http://") && !vMinusculo.startsWith("https://")) {
    FProblema = "[MONITORAMENTO] URL_AVISO deve começar com http:// ou https://; o aviso de "
                "monitoramento não é enviado.";
    return;
  }
  if (clientehttp::Servidor(vUrl).isEmpty()) {
    FProblema = "[MONITORAMENTO] URL_AVISO não tem servidor; o aviso de monitoramento não é "
                "enviado.";
    return;
  }
  bool vOk = false;
  const long vTempo = Config(cfg::cMonitoramentoTempoAviso).toLong(&vOk);
  if (vOk && vTempo > 0)
    FTempoTotal = vTempo;
  // The portal's rule: a file of its own, else the portal's, else the
  // system's store; certificates are always verified.
  FArquivoCA = clientehttp::CaminhoArquivoCA(Config(cfg::cMonitoramentoCaCertificados));
  if (FArquivoCA.isEmpty())
    FArquivoCA =
        clientehttp::CaminhoArquivoCA(TConfigInstalacao::Valor(cfg::cPortalCaCertificados));
  FUrl = vUrl;
}

QString TPing::Endereco(const QString &pUrl, const QString &pSufixo) {
  qsizetype vFim = pUrl.size();
  for (const QChar c : {u'?', u'#'}) {
    const qsizetype i = pUrl.indexOf(c, pUrl.indexOf(u"://") + 3);
    if (i >= 0)
      vFim = std::min(vFim, i);
  }
  QString vCaminho = pUrl.left(vFim);
  while (!pSufixo.isEmpty() && vCaminho.endsWith(u'/'))
    vCaminho.chop(1);
  return vCaminho + pSufixo + pUrl.mid(vFim);
}

void TPing::Enviar(const QString &pSufixo, const QString &pCorpo) const {
  if (!Ativo())
    return;
  TClienteHttp vCliente("http,https", cLimiteResposta);
  vCliente.DefinirTempos(std::min(cTempoConexao, FTempoTotal), FTempoTotal);
  vCliente.DefinirArquivoCA(FArquivoCA);
  vCliente.DefinirCabecalho("Content-Type", "text/plain; charset=utf-8");
  vCliente.DefinirCabecalho("User-Agent", "ORVOBackup");
  const QByteArray vCorpo = pCorpo.left(cLimiteCorpo).toUtf8();
  TRespostaHttp vResposta;
  try {
    vResposta = vCliente.Executar("POST", Endereco(FUrl, pSufixo), &vCorpo);
  } catch (const EErro &e) {
    throw EErro("Aviso de monitoramento não enviado: " + e.Mensagem());
  }
  if (vResposta.Status < 200 || vResposta.Status > 299)
    throw EErro(
        QString("Aviso de monitoramento recusado: o serviço respondeu %1.").arg(vResposta.Status));
}
