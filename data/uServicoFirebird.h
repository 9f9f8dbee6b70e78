#pragma once
// The Firebird server's backup and restore services, driven through the
// services API of the client library. Each call attaches to the service
// manager, starts the action and reads the server's verbose output line by
// line until the server is done; the call blocks for the whole time.
#include "uErro.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>

class TCancelamento;
struct TDadosIni;

// The server could not create or open the backup file it was given (a folder
// its user may not write in, a file it may not replace, a folder that is not
// there). Told apart by the server's status code, whatever the text.
class EArquivoBackupNaoAberto : public EErro {
public:
  using EErro::EErro;
};

enum class TProtocoloServico { psLocal, psTCPIP };

class TServicoFirebird {
public:
  QString Usuario;
  QString Senha;
  QString Host;
  TProtocoloServico Protocolo = TProtocoloServico::psTCPIP;
  // Called for every line of output, on the calling thread.
  std::function<void(const QString &)> OnProgress;

  // Backs pBanco up into pArquivo (both paths on the server): verbose, no
  // garbage collection, every other option off. Raises EArquivoBackupNaoAberto
  // when the server cannot create or open pArquivo, EErro for any other
  // failure.
  void Backup(const QString &pBanco, const QString &pArquivo);
  // Restores pArquivo into pBanco, without shadows. With pSubstituir an
  // existing pBanco is replaced; without it the server refuses any existing
  // file (or link) of that name. A page size or buffer count of 0 keeps the
  // one the backup file carries.
  void Restaurar(const QString &pArquivo, const QString &pBanco, int pTamanhoPagina, int pBuffers,
                 bool pSubstituir = true);

  // The backup's bytes for a restore from a stream: fills up to pTamanho
  // bytes and returns how many; 0 ends the stream. May raise, which ends the
  // restore.
  using TLerFluxo = std::function<std::size_t(unsigned char *pDados, std::size_t pTamanho)>;
  // Restores into pBanco what pLer delivers, sent to the server as the
  // restore's standard input as the server asks for it, so that no backup
  // file is needed on either side. Options as Restaurar. A stop requested
  // through pCancelamento is honoured within about a second (ECancelado): the
  // service is detached, which ends the server's restore.
  void RestaurarDoFluxo(const TLerFluxo &pLer, const QString &pBanco, int pTamanhoPagina,
                        int pBuffers, bool pSubstituir = true,
                        const TCancelamento *pCancelamento = nullptr);

  // Validates pBanco online, while others work in it (the server's
  // validation service, read-only): each table waits at most
  // pEsperaTravaSegundos for its lock and is given up past that. Returns
  // the server's lines, also given to OnProgress; raises EErro when the
  // service could not run.
  QStringList ValidarOnline(const QString &pBanco, int pEsperaTravaSegundos);
  // Validates the whole of pBanco, which nobody may be using (the repair
  // service's full validation, never a mend): empty when it found nothing,
  // else the server's summary of what it found. Raises EErro when it could
  // not validate.
  QStringList ValidarCompleto(const QString &pBanco);
  // The server's page-level copy of pBanco into pArquivo (both paths on the
  // server): level 0 holds every page, a level N the pages changed since the
  // newest level N-1 in RDB$BACKUP_HISTORY. The server locks the database
  // for the copy and unlocks it at the end, also when it fails. pArquivo
  // must not exist: on Firebird 3.0.11 a copy onto an existing file fails
  // AND the server stops accepting connections, so the caller gives a new
  // name each time and, where it can see the folder, makes sure first. The
  // database's triggers on connect are not run.
  void BackupNivel(const QString &pBanco, const QString &pArquivo, int pNivel);
  // Rebuilds into pBanco (a new file on the server) the state that the chain
  // pArquivos gives: a level 0 first, then each next level in order.
  void RestaurarNiveis(const QStringList &pArquivos, const QString &pBanco);

  // The restore service of the installation: the database user, the restore
  // password and the server of pDadosIni, over TCP/IP unless it is blank.
  static TServicoFirebird ParaRestauracao(const TDadosIni &pDadosIni);

  // The name the service manager is attached by, for the current settings.
  QString NomeServico() const;

  // The backup's protocol rule: local for exactly "127.0.0.1", "localhost"
  // or this computer's name (case matters), TCP/IP otherwise.
  static TProtocoloServico ProtocoloBackup(const QString &pIPServidor, const QString &pHostName);
  // The restore's rule: TCP/IP whenever the host is not blank.
  static TProtocoloServico ProtocoloRestauracao(const QString &pIPServidor);

private:
  // One page-level action of the services API (isc_action_svc_nbak, _nrest
  // or _validate) with pArquivos as its isc_spb_nbk_file items.
  void ExecutarPaginas(unsigned char pAcao, const QString &pBanco, const QStringList &pArquivos,
                       int pNivel);
  enum class TAcao { acBackup, acRestaurar };
  void Executar(TAcao pAcao, const QString &pBanco, const QString &pArquivo, int pTamanhoPagina,
                int pBuffers, bool pSubstituir, const TLerFluxo *pFluxo = nullptr,
                const TCancelamento *pCancelamento = nullptr);
};
