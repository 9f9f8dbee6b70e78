/*
 * Builds the status of each off-site copy in the same order: the local record of the last upload,
 * then the settings, then the remote listing. A failure in the last two becomes text in Erro
 * instead of an exception, so what was gathered before it still reaches the caller.
 */
#include "uStatusRemoto.h"

#include "uClienteS3.h"
#include "uConfigRemota.h"
#include "uConfigS3.h"
#include "uErro.h"
#include "uEstadoRemoto.h"

#include <QRegularExpression>

namespace remoto {

TStatusRemoto LerStatus(const TCancelamento *pCancelamento) {
  TStatusRemoto r;
  // The record of the last upload, read without a network call.
  if (const auto vEstado = LerEstado()) {
    r.UltimoEnvio = vEstado->Quando.toLocalTime();
    r.UltimoEnvioFalhou = !vEstado->Ok;
    r.Motivo = vEstado->Motivo;
  }
  std::optional<TConfigRemota> vConfig;
  try {
    vConfig = LerConfiguracao();
  } catch (const std::exception &e) {
    // Settings that fail to load count as configured, so that the error is not mistaken for a copy
    // nobody set up.
    r.Configurada = true;
    r.Erro = MensagemDoErro(e);
    return r;
  }
  if (!vConfig)
    return r;
  r.Configurada = true;
  r.Destino = UrlSemUsuario(vConfig->Url);

  static const QRegularExpression cSemana("^orvo_[^/]+\\.zip$");
  // The wider pattern above also accepts a monthly name such as orvo_2024-05.zip, so the loop has
  // to rule this one out.
  static const QRegularExpression cMensal("^orvo_\\d{4}-\\d{2}\\.zip$");
  try {
    TClienteSftp vCliente(*vConfig, pCancelamento);
    for (const TArquivoRemoto &a : vCliente.Listar())
      if (cSemana.match(a.Nome).hasMatch() && !cMensal.match(a.Nome).hasMatch()) {
        r.Arquivos << TArquivoRemoto{a.Nome, a.Tamanho, a.Modificado.toLocalTime(), {}};
        // An archive with this mark in its name is listed but does not move MaisNova.
        if (!a.Nome.contains("_nao_verificado") &&
            (!r.MaisNova.isValid() || a.Modificado > r.MaisNova))
          r.MaisNova = a.Modificado.toLocalTime();
      }
    QList<TArquivoRemoto> vMensais;
    try {
      vMensais = vCliente.Listar("mensal");
    } catch (const ECancelado &) {
      // A cancellation must not pass for a missing folder, which the next handler swallows.
      throw;
    } catch (const std::exception &) {
      // No monthly archive was uploaded yet: no folder.
    }
    for (TArquivoRemoto a : vMensais)
      if (cMensal.match(a.Nome).hasMatch()) {
        // The prefix goes on after the match, since the pattern expects the bare name.
        a.Nome = "mensal/" + a.Nome;
        a.Modificado = a.Modificado.toLocalTime();
        r.Arquivos << a;
      }
  } catch (const std::exception &e) {
    r.Erro = "não foi possível ler a pasta remota: " + MensagemDoErro(e);
  }
  return r;
}

TStatusRemoto LerStatusS3(const TCancelamento *pCancelamento) {
  TStatusRemoto r;
  if (const auto vEstado = LerEstado(TCopiaRemota::crS3)) {
    r.UltimoEnvio = vEstado->Quando.toLocalTime();
    r.UltimoEnvioFalhou = !vEstado->Ok;
    r.Motivo = vEstado->Motivo;
  }
  std::optional<TConfigS3> vConfig;
  try {
    vConfig = LerConfiguracaoS3();
  } catch (const std::exception &e) {
    r.Configurada = true;
    r.Erro = MensagemDoErro(e);
    return r;
  }
  if (!vConfig)
    return r;
  r.Configurada = true;
  r.Destino = DestinoS3(*vConfig);

  // Needs a full date: orvo_2024-05-01.zip passes, orvo_2024-05.zip does not.
  static const QRegularExpression cDatado("^orvo_\\d{4}-\\d{2}-\\d{2}\\.zip$");
  try {
    TClienteS3 vCliente(*vConfig, pCancelamento);
    for (const TObjetoS3 &o : vCliente.Listar("orvo_")) {
      if (!cDatado.match(o.Nome).hasMatch())
        continue;
      // Comes before the limit below, so the newest date covers every dated object listed, even
      // those left out of Arquivos.
      if (!r.MaisNova.isValid() || o.Modificado > r.MaisNova)
        r.MaisNova = o.Modificado.toLocalTime();
      // Past the limit the loop goes on for the dates alone, which saves a request per object.
      if (r.Arquivos.size() >= cObjetosNoStatus)
        continue;
      TArquivoRemoto a{o.Nome, o.Tamanho, o.Modificado.toLocalTime(), {}};
      // The lock is not in the listing: one HEAD per object shown.
      if (const auto vObjeto = vCliente.Consultar(o.Nome))
        a.RetidoAte = vObjeto->RetidoAte.toLocalTime();
      r.Arquivos << a;
    }
  } catch (const std::exception &e) {
    r.Erro = "não foi possível ler o armazenamento de objetos: " + MensagemDoErro(e);
  }
  return r;
}

} // namespace remoto
