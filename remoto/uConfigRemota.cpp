#include "uConfigRemota.h"

#include "uConfigInstalacao.h"
#include "uCrypt.h"
#include "uErro.h"
#include "uPlataforma.h"

#include <QByteArray>
#include <QDir>
#include <QUrl>

namespace remoto {

QString ImpressaoSha256(const QString &pTexto) {
  const QString v = pTexto.trimmed();
  if (!v.startsWith("SHA256:"))
    return {};
  QString vBase = v.mid(7);
  while (vBase.endsWith(u'='))
    vBase.chop(1);
  // A SHA-256 is 32 bytes: 43 base64 characters without padding.
  const auto vBytes = QByteArray::fromBase64Encoding(
      vBase.toLatin1(), QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals |
                            QByteArray::AbortOnBase64DecodingErrors);
  if (!vBytes || vBytes.decoded.size() != 32 || vBase.size() != 43)
    return {};
  // The text is returned and not the decoded bytes, because libcurl takes the pinned key as
  // base64.
  return vBase;
}

QString UrlSemUsuario(const QString &pUrl) { return QUrl(pUrl).toString(QUrl::RemoveUserInfo); }

std::optional<TConfigRemota> LerConfiguracao() {
  TConfigRemota v;
  v.Url = TConfigInstalacao::Valor(cfg::cRemotoUrl).trimmed();
  if (v.Url.isEmpty())
    return std::nullopt;
  const QUrl vUrl(v.Url, QUrl::StrictMode);
  if (!vUrl.isValid() || vUrl.scheme() != "sftp" || vUrl.host().isEmpty() ||
      vUrl.userName().isEmpty() || !vUrl.password().isEmpty())
    throw EErro("Cópia remota mal configurada: [REMOTO] URL deve ser "
                "sftp://usuario@servidor:porta/pasta/ (sem senha).");
  if (!v.Url.endsWith(u'/'))
    v.Url += u'/';
  const QString vImpressao = TConfigInstalacao::Valor(cfg::cRemotoImpressaoServidor);
  if (vImpressao.trimmed().isEmpty())
    throw EErro("Cópia remota mal configurada: sem [REMOTO] IMPRESSAO_SERVIDOR nenhuma "
                "conexão é feita (a chave do servidor não seria conferida).");
  v.Impressao = ImpressaoSha256(vImpressao);
  if (v.Impressao.isEmpty())
    throw EErro("Cópia remota mal configurada: [REMOTO] IMPRESSAO_SERVIDOR deve ser "
                "SHA256:<base64>, como ssh-keygen -l a mostra.");
  v.Chave = TConfigInstalacao::Valor(cfg::cRemotoChave).trimmed();
  if (!v.Chave.isEmpty() && !QDir::isAbsolutePath(v.Chave))
    v.Chave = plataforma::PastaExecutavel() + v.Chave;
  const QString vSenha = TConfigInstalacao::Valor(cfg::cRemotoSenha).trimmed();
  if (!vSenha.isEmpty()) {
    try {
      v.Senha = TCrypt::Decrypt(vSenha);
    } catch (const std::exception &) {
      throw EErro("Cópia remota mal configurada: [REMOTO] SENHA não está na forma cifrada "
                  "(use orvocifra).");
    }
  }
  if (v.Chave.isEmpty() && v.Senha.isEmpty())
    throw EErro("Cópia remota mal configurada: falta [REMOTO] CHAVE (ou SENHA).");
  return v;
}

} // namespace remoto
