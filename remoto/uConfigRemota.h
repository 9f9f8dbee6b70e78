#pragma once
// [REMOTO] of orvobackup.ini: where the off-site copy goes and how the
// program proves who it is and who the server is. Absent URL: no remote copy.
#include <QString>
#include <optional>

struct TConfigRemota {
  // "sftp://usuario@servidor:porta/pasta/", always ending with "/".
  QString Url;
  // The OpenSSH private key file (absolute; relative names are taken from the
  // executable's folder); empty: the account's password (SENHA) is used.
  QString Chave;
  // SENHA deciphered: the key's passphrase, or the account's password
  // without a key. Never logged.
  QString Senha;
  // The server's host key's SHA-256, base64 without "SHA256:" and padding.
  QString Impressao;
};

namespace remoto {
// The settings, or nothing when [REMOTO] URL is empty. Raises EErro, with a
// text that names the key, when they are present but unusable (no pinned
// host key above all: no connection is ever made to an unpinned host).
std::optional<TConfigRemota> LerConfiguracao();
// The fingerprint's base64 from "SHA256:<base64>" as ssh-keygen -l prints
// it (padding dropped); "" when the text is not such a fingerprint.
QString ImpressaoSha256(const QString &pTexto);
// The URL without user info, for messages.
QString UrlSemUsuario(const QString &pUrl);
} // namespace remoto
