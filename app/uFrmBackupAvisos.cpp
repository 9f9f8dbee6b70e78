// The tray program's daily reminder by e-mail while the newest good copy is
// too old: runs that stopped happening send no failure e-mail of their own.
#include "uFrmBackup.h"

#include "uDados.h"
#include "uEmail.h"
#include "uErro.h"
#include "uEsperaTrabalho.h"
#include "uLembrete.h"
#include "uRegional.h"

void TFrmBackup::LembrarCopiaAntiga() {
  try {
    // Off, or a setting that cannot work: the runs' logs tell of that.
    const TEmail vEmail;
    if (!vEmail.Ativo())
      return;
    QDateTime vUltima = TdmDados::UltimaCopiaBoa().Fim;
    if (regional::EhZero(vUltima))
      vUltima = QDateTime();
    const QDateTime vAgora = regional::Agora();
    const QString vEstado = lembrete::ArquivoEstado();
    if (!lembrete::Devido(vUltima, vAgora, lembrete::cHorasAviso, vEstado))
      return;
    // The day is taken before sending: one attempt a day, also when the
    // server is away, never one at every check.
    lembrete::Marcar(vAgora.date(), vEstado);
    const QString vCNPJ = TdmDados::GetCNPJ();
    const QString vEmpresa = TdmDados::GetDadosHotelBackup().Fantasia;
    const QString vAssunto = email::AssuntoCopiaAntiga(vEmpresa, vCNPJ, lembrete::cHorasAviso);
    const QString vCorpo = email::CorpoCopiaAntiga(vEmpresa, vCNPJ, TdmDados::PegarHostName(),
                                                   vUltima, lembrete::cHorasAviso);
    EsperarTrabalho([&] { vEmail.Enviar(vAssunto, vCorpo); });
    AdicionarLog("Aviso de cópia de segurança atrasada enviado por e-mail.");
  } catch (const std::exception &e) {
    AdicionarLog(MensagemDoErro(e));
  }
}
