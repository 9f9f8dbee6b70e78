/*
 * Keeps only the latest message of each kind: the kind selects a fixed file name and the new text
 * overwrites that file, the timed variant merely adding a prefix first.
 */
#include "uSalvarLog.h"

#include "uCodePage.h"
#include "uErro.h"
#include "uPlataforma.h"
#include "uRegional.h"
#include "uTextosArquivo.h"

#include <QFile>
#include <QFileInfo>

QString ArquivoDoLog(TTipoLog pTipoLog) {
  switch (pTipoLog) {
  case TTipoLog::tlogPostIntranet:
    return "erro_encaminhar_dados_backup.txt";
  case TTipoLog::tlogCompressao:
    return "erro_copiar_segundo_backup.txt";
  case TTipoLog::tlogBackup:
    return "erro_pegar_ip_externo.txt";
  case TTipoLog::tlogVerificarAgendamento:
    return "erro_verificar_agendamento.txt";
  case TTipoLog::tlogCopiaRemota:
    return "erro_copia_remota.txt";
  }
  return QString();
}

void SalvarLog(const QString &pTexto, TTipoLog pTipoLog) {
  const QString vCaminho = plataforma::PastaExecutavel() + "debug" + plataforma::SeparadorPasta();
  // Checked on every call, so creating or removing the folder takes effect without a restart.
  if (!QFileInfo(vCaminho).isDir())
    return;
  const QString vNome = ArquivoDoLog(pTipoLog);
  // An empty name would leave the folder itself as the path to open.
  if (vNome.isEmpty())
    return;
  QFile vArquivo(vCaminho + vNome);
  if (!vArquivo.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw EErro(textos::FalhaAoCriar(vArquivo.fileName(), vArquivo.errorString()));
  const QByteArray vBytes = plataforma::ParaAnsi(pTexto) + "\r\n";
  // QFile buffers writes, so a full disk may only show at the flush; "abc" must count 5 bytes with
  // its CR LF.
  if (vArquivo.write(vBytes) != vBytes.size() || !vArquivo.flush())
    throw EErro(textos::FalhaAoGravar(vArquivo.fileName(), vArquivo.errorString()));
}

void SalvarLogComHora(const QString &pTexto, TTipoLog pTipoLog) {
  SalvarLog("[" + regional::AgoraTexto() + "] " + pTexto, pTipoLog);
}
