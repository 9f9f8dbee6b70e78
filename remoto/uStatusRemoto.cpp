#include "uStatusRemoto.h"

#include "uClienteSftp.h"
#include "uConfigRemota.h"
#include "uErro.h"
#include "uEstadoRemoto.h"
#include "uRegional.h"

#include <QLocale>
#include <QRegularExpression>

namespace {
QString Linha(const TArquivoRemoto &a, const QString &pPrefixo) {
  const QLocale vNumeros(QLocale::Portuguese, QLocale::Brazil);
  return QString("  %1%2  %3 bytes  %4")
      .arg(pPrefixo, a.Nome, vNumeros.toString(a.Tamanho),
           regional::DataHoraTexto(a.Modificado.toLocalTime()));
}
} // namespace

namespace remoto {

TStatusRemoto LerStatus(double pIdadeMaximaHoras, const TCancelamento *pCancelamento) {
  TStatusRemoto r;
  // The record of the last upload, read without a network call.
  const auto UltimoEnvio = [&r] {
    if (const auto vEstado = LerEstado()) {
      const QString vQuando = regional::DataHoraTexto(vEstado->Quando.toLocalTime());
      if (vEstado->Ok) {
        r.Linhas << QString("  último envio: OK em %1 (%2).").arg(vQuando, vEstado->Arquivo);
      } else {
        r.Linhas << QString("  último envio: FALHA em %1 (%2): %3")
                        .arg(vQuando, vEstado->Arquivo, vEstado->Motivo);
        r.Atencao = true;
      }
    } else {
      r.Linhas << "  último envio: nenhum registrado.";
    }
  };
  std::optional<TConfigRemota> vConfig;
  try {
    vConfig = LerConfiguracao();
  } catch (const std::exception &e) {
    r.Configurada = true;
    r.Atencao = true;
    r.Linhas << "Cópia remota: " + MensagemDoErro(e);
    UltimoEnvio();
    return r;
  }
  if (!vConfig)
    return r;
  r.Configurada = true;
  r.Linhas << "Cópia remota (" + UrlSemUsuario(vConfig->Url) + "):";
  UltimoEnvio();

  static const QRegularExpression cSemana("^orvo_[^/]+\\.zip$");
  static const QRegularExpression cMensal("^orvo_\\d{4}-\\d{2}\\.zip$");
  QDateTime vMaisNova;
  try {
    TClienteSftp vCliente(*vConfig, pCancelamento);
    QStringList vArquivos;
    for (const TArquivoRemoto &a : vCliente.Listar())
      if (cSemana.match(a.Nome).hasMatch() && !cMensal.match(a.Nome).hasMatch()) {
        vArquivos << Linha(a, "");
        if (!a.Nome.contains("_nao_verificado") &&
            (!vMaisNova.isValid() || a.Modificado > vMaisNova))
          vMaisNova = a.Modificado;
      }
    QList<TArquivoRemoto> vMensais;
    try {
      vMensais = vCliente.Listar("mensal");
    } catch (const ECancelado &) {
      throw;
    } catch (const std::exception &) {
      // No monthly archive was uploaded yet: no folder.
    }
    for (const TArquivoRemoto &a : vMensais)
      if (cMensal.match(a.Nome).hasMatch())
        vArquivos << Linha(a, "mensal/");
    if (vArquivos.isEmpty())
      r.Linhas << "  nenhum arquivo de cópia de segurança.";
    r.Linhas << vArquivos;
  } catch (const std::exception &e) {
    r.Linhas << "  não foi possível ler a pasta remota: " + MensagemDoErro(e);
    r.Atencao = true;
    return r;
  }
  const bool vRecente =
      vMaisNova.isValid() &&
      double(vMaisNova.secsTo(QDateTime::currentDateTime())) < pIdadeMaximaHoras * 3600.0;
  if (!vRecente)
    r.Atencao = true;
  r.Linhas << QString(vRecente ? "Cópia remota: OK, a cópia remota mais nova tem menos de %1 "
                                 "hora(s)."
                               : "Cópia remota: ATENÇÃO, nenhuma cópia remota nas últimas %1 "
                                 "hora(s).")
                  .arg(pIdadeMaximaHoras);
  if (r.Atencao && vRecente)
    r.Linhas.back() = "Cópia remota: ATENÇÃO, o último envio falhou.";
  return r;
}

} // namespace remoto
