#include "uDestinoS3.h"

#include "uClienteS3.h"
#include "uErro.h"

#include <QRegularExpression>

TDestinoS3::TDestinoS3() : TDestinoComConfig(&remoto::LerConfiguracaoS3) {}

QString TDestinoS3::Destino() const { return remoto::DestinoS3(*FConfig); }

QList<TEnvioRemoto> TDestinoS3::Envios(const TCopiaDaExecucao &pCopia) const {
  return {{pCopia.Arquivo, "orvo_" + pCopia.Dia.toString("yyyy-MM-dd") + ".zip"}};
}

QList<std::optional<QString>> TDestinoS3::Enviar(const QList<TEnvioRemoto> &pEnvios,
                                                 const TCancelamento *pCancelamento,
                                                 QString &pAtual) {
  ConferirConfiguracao();
  TClienteS3 vCliente(*FConfig, pCancelamento);
  QList<std::optional<QString>> v;
  for (const TEnvioRemoto &e : pEnvios) {
    pAtual = e.Nome;
    const TObjetoS3 vObjeto = vCliente.Enviar(e.Local, e.Nome);
    v << (vObjeto.RetidoAte.isValid()
              ? " (protegida contra exclusão até " +
                    vObjeto.RetidoAte.toLocalTime().toString("dd/MM/yyyy HH:mm") + ")"
              : QString());
  }
  return v;
}

void TDestinoS3::Listar(TStatusRemoto &pStatus, const TCancelamento *pCancelamento) {
  static const QRegularExpression cDatado("^orvo_\\d{4}-\\d{2}-\\d{2}\\.zip$");
  try {
    TClienteS3 vCliente(*FConfig, pCancelamento);
    for (const TObjetoS3 &o : vCliente.Listar("orvo_")) {
      if (!cDatado.match(o.Nome).hasMatch())
        continue;
      if (!pStatus.MaisNova.isValid() || o.Modificado > pStatus.MaisNova)
        pStatus.MaisNova = o.Modificado.toLocalTime();
      if (pStatus.Arquivos.size() >= cObjetosNoStatus)
        continue;
      TArquivoRemoto a{o.Nome, o.Tamanho, o.Modificado.toLocalTime(), {}};
      // The lock is not in the listing: one HEAD per object shown.
      if (const auto vObjeto = vCliente.Consultar(o.Nome))
        a.RetidoAte = vObjeto->RetidoAte.toLocalTime();
      pStatus.Arquivos << a;
    }
  } catch (const std::exception &e) {
    throw EErro("não foi possível ler o armazenamento de objetos: " + MensagemDoErro(e));
  }
}
