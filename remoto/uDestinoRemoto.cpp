#include "uDestinoRemoto.h"

#include "uDestinoPasta.h"
#include "uDestinoS3.h"
#include "uDestinoSftp.h"
#include "uErro.h"
#include "uEstadoRemoto.h"

namespace remoto {

std::vector<std::unique_ptr<IDestinoRemoto>> Destinos() {
  std::vector<std::unique_ptr<IDestinoRemoto>> v;
  v.push_back(std::make_unique<TDestinoSftp>());
  v.push_back(std::make_unique<TDestinoS3>());
  v.push_back(std::make_unique<TDestinoPasta>());
  return v;
}

TStatusRemoto LerStatus(IDestinoRemoto &pDestino, const TCancelamento *pCancelamento) {
  TStatusRemoto r;
  // The record of the last upload, read without a network call.
  if (const auto vEstado = LerEstado(pDestino.ArquivoEstado())) {
    r.UltimoEnvio = vEstado->Quando.toLocalTime();
    r.UltimoEnvioFalhou = !vEstado->Ok;
    r.Motivo = vEstado->Motivo;
  }
  if (!pDestino.Configurado())
    return r;
  r.Configurada = true;
  try {
    pDestino.ConferirConfiguracao();
  } catch (const std::exception &e) {
    r.Erro = MensagemDoErro(e);
    return r;
  }
  r.Destino = pDestino.Destino();
  try {
    pDestino.Listar(r, pCancelamento);
  } catch (const std::exception &e) {
    r.Erro = MensagemDoErro(e);
  }
  return r;
}

} // namespace remoto
