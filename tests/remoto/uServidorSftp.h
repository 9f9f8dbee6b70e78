#pragma once
// A real OpenSSH server for one test: Debian's /usr/sbin/sshd on a loopback
// port of its own, with a throwaway host key and throwaway client keys in a
// temporary folder, serving SFTP by internal-sftp; stopped by its pid.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace teste {

class TServidorSftp {
public:
  // pConfigExtra: more sshd_config lines (e.g. to accept ssh-rsa signatures).
  explicit TServidorSftp(const QString &pConfigExtra = QString());
  ~TServidorSftp();
  TServidorSftp(const TServidorSftp &) = delete;
  TServidorSftp &operator=(const TServidorSftp &) = delete;

  // False where sshd is missing or cannot start (the reason in Motivo).
  bool Ativo() const { return FProcesso.state() == QProcess::Running; }
  QString Motivo() const { return FMotivo; }
  int Porta() const { return FPorta; }
  // The remote folder (absolute, ending with "/"), empty at the start.
  QString Pasta() const { return FTemp.path() + "/remota/"; }
  // The client's keys: ed25519 without passphrase, ed25519 with the
  // passphrase "frase secreta", RSA without passphrase.
  QString Chave() const { return FTemp.path() + "/cliente_ed25519"; }
  QString ChaveComSenha() const { return FTemp.path() + "/cliente_ed25519_senha"; }
  QString ChaveRsa() const { return FTemp.path() + "/cliente_rsa"; }
  // The host key's fingerprint as ssh-keygen -l prints it ("SHA256:...").
  QString Impressao() const { return FImpressao; }
  // sftp://<this user>@127.0.0.1:<pPorta or Porta()>/<Pasta()>
  QString Url(int pPorta = 0) const;
  // A [REMOTO] section for orvobackup.ini with the ed25519 key.
  QString Secao(int pPorta = 0) const;
  void Parar();
  // What sshd logged so far (a line for every connection it saw).
  QByteArray Registro() const;

  // A loopback port nobody listens on (just freed).
  static int PortaLivre();

private:
  QTemporaryDir FTemp;
  QProcess FProcesso;
  int FPorta = 0;
  QString FImpressao;
  QString FMotivo;
};

// Every regular file of a folder, hidden ones too, by name.
QStringList ArquivosDe(const QString &pPasta);

} // namespace teste
