#include "uDestinoSftp.h"

#include "uClienteSftp.h"
#include "uErro.h"

#include <QFileInfo>
#include <QRegularExpression>

TDestinoSftp::TDestinoSftp() : TDestinoComConfig(&remoto::LerConfiguracao) {}

QString TDestinoSftp::Destino() const { return remoto::UrlSemUsuario(FConfig->Url); }

QList<TEnvioRemoto> TDestinoSftp::Envios(const TCopiaDaExecucao &pCopia) const {
  QList<TEnvioRemoto> v{{pCopia.Arquivo, QFileInfo(pCopia.Arquivo).fileName()}};
  for (const QString &vMensal : pCopia.Mensais)
    v.append({vMensal, "mensal/" + QFileInfo(vMensal).fileName(), true});
  return v;
}

QList<std::optional<QString>> TDestinoSftp::Enviar(const QList<TEnvioRemoto> &pEnvios,
                                                   const TCancelamento *pCancelamento,
                                                   QString &pAtual) {
  ConferirConfiguracao();
  TClienteSftp vCliente(*FConfig, pCancelamento);
  QList<std::optional<QString>> v;
  for (const TEnvioRemoto &e : pEnvios) {
    pAtual = e.Nome;
    if (e.SeFaltar && vCliente.Consultar(e.Nome)) {
      v << std::nullopt;
      continue;
    }
    vCliente.Enviar(e.Local, e.Nome);
    v << QString();
  }
  return v;
}

void TDestinoSftp::Listar(TStatusRemoto &pStatus, const TCancelamento *pCancelamento) {
  static const QRegularExpression cSemana("^orvo_[^/]+\\.zip$");
  static const QRegularExpression cMensal("^orvo_\\d{4}-\\d{2}\\.zip$");
  try {
    TClienteSftp vCliente(*FConfig, pCancelamento);
    for (const TArquivoRemoto &a : vCliente.Listar())
      if (cSemana.match(a.Nome).hasMatch() && !cMensal.match(a.Nome).hasMatch()) {
        pStatus.Arquivos << TArquivoRemoto{a.Nome, a.Tamanho, a.Modificado.toLocalTime(), {}};
        if (!a.Nome.contains("_nao_verificado") &&
            (!pStatus.MaisNova.isValid() || a.Modificado > pStatus.MaisNova))
          pStatus.MaisNova = a.Modificado.toLocalTime();
      }
    QList<TArquivoRemoto> vMensais;
    try {
      vMensais = vCliente.Listar("mensal");
    } catch (const ECancelado &) {
      throw;
    } catch (const std::exception &) {
      // No monthly archive was uploaded yet: no folder.
    }
    for (TArquivoRemoto a : vMensais)
      if (cMensal.match(a.Nome).hasMatch()) {
        a.Nome = "mensal/" + a.Nome;
        a.Modificado = a.Modificado.toLocalTime();
        pStatus.Arquivos << a;
      }
  } catch (const std::exception &e) {
    throw EErro("não foi possível ler a pasta remota: " + MensagemDoErro(e));
  }
}
