#pragma once
// The off-site copy's client: SFTP on libcurl (libssh2), the server's host
// key pinned by its SHA-256, bounded connection and stall times, stopped
// within about a second by the run's stop request. One connection is kept
// for the object's life.
//
// A remote archive is never a partial file: Enviar uploads under a
// temporary name in the same folder, compares the remote size with the
// local one, and only then puts it in place. OpenSSH's server refuses a
// plain rename over an existing file (and libcurl with libssh2 sends no
// other kind), so last week's archive is first renamed aside to
// "<nome>.anterior", the new one renamed into place, and the old one
// removed. Between those two renames (one round trip) the real name is
// missing, never wrong; a failed rename or a stop there puts last week's
// archive back before Enviar returns, and an upload killed there leaves it
// under "<nome>.anterior", which the next upload of any name in that folder
// puts back before anything else. The clean-up removes a renamed-aside file
// only when its name has its file again. A cut upload's temporary file is removed before the
// next upload of its name, which writes a file of its own.
#include "uCancelamento.h"
#include "uConfigRemota.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

struct TArquivoRemoto {
  QString Nome;
  qint64 Tamanho = 0;
  QDateTime Modificado;
  // Until when the store refuses to delete it (object storage under Object
  // Lock); invalid otherwise.
  QDateTime RetidoAte;
};

class TClienteSftp {
public:
  // pCancelamento: not owned, may be null.
  TClienteSftp(const TConfigRemota &pConfig, const TCancelamento *pCancelamento = nullptr);
  ~TClienteSftp();
  TClienteSftp(const TClienteSftp &) = delete;
  TClienteSftp &operator=(const TClienteSftp &) = delete;

  // Uploads pLocal as pNome (relative to the configured folder; "mensal/x"
  // makes the subfolder when missing) as described above, after putting
  // back what earlier cut uploads left aside in pNome's folder, then removes
  // the leftovers whose name has its file. Raises EErro (ECancelado on
  // a stop); last week's remote file is then as it was.
  void Enviar(const QString &pLocal, const QString &pNome);
  // The files of a folder (relative; "" the configured one) with size and
  // modification time, by name.
  QList<TArquivoRemoto> Listar(const QString &pPasta = QString());
  // Size and time of one file; nothing when it does not exist.
  std::optional<TArquivoRemoto> Consultar(const QString &pNome);
  void Renomear(const QString &pDe, const QString &pPara);
  void Remover(const QString &pNome);

  // Names of cut uploads' leftovers (temporary uploads and renamed-aside
  // archives whose replacement completed).
  static bool Temporario(const QString &pNome);

private:
  struct TDados;
  struct TSemParar;
  // Puts every renamed-aside file of pPasta back under its name when that
  // name has no file.
  void Devolver(const QString &pPasta);
  // Removes the temporary files of pPasta, and the renamed-aside ones whose
  // name has its file; puts any other renamed-aside one back.
  void Limpar(const QString &pPasta);
  std::unique_ptr<TDados> F;
};
