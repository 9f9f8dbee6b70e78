#pragma once
// Getting the data back from a weekday archive: its backup file inflated on
// the way into the database server's restore (no file of the backup is
// written anywhere), into a new database file, never over an existing one.
// Neither the run flag nor `backup` is touched.
#include "uErro.h"

#include <QString>
#include <cstddef>
#include <functional>

class TCancelamento;
class TServicoFirebird;
namespace arquivozip {
struct TResumoZip;
}

// The run's verification restores into this scratch database in the database
// folder, writing over it, and deletes it.
inline constexpr char cBancoDeTeste[] = "orvo_restaurado.fdb";
struct TDadosIni;

// The database folder as this computer reaches it: the network folder when
// one is configured, otherwise the folder of the settings file.
QString PastaDoBancoNesteComputador(const TDadosIni &pDadosIni, const QString &pCaminhoBancoRede);

// Restores pArquivoZip into the new database pDestino (a path as the database
// server sees it; a relative one is taken from the current folder) with the
// restore password and the server of the settings. Every line of the
// server's output, and what the call finds on its way, goes to pLog. Returns
// the restored file's path. Raises EErro, with nothing created, when pDestino
// already exists (a link included, even one that leads nowhere), when its
// name is one the verification writes or removes (cBancoDeTeste, the names
// of unpacked copies) in whatever folder, when the archive is missing or
// damaged (also when that is found only at the end of its entry, after the
// server took it), or when the server refuses; ECancelado when pCancelamento
// asks it to stop. A failed or stopped restore leaves no database file. An
// encrypted archive is decrypted with pSenha; a wrong password raises before
// the server is asked for anything.
QString RestaurarArquivo(const QString &pArquivoZip, const QString &pDestino,
                         const std::function<void(const QString &)> &pLog,
                         const TCancelamento *pCancelamento = nullptr, const QString &pSenha = {});

// The server failed or refused a restore whose archive was good to its end:
// the text is the server's.
class EServidorFalhou : public EErro {
public:
  using EErro::EErro;
};

// The "orvo.fbk" of pArquivoZip restored by pServico into pBanco (a path as
// the server sees it; options as TServicoFirebird::Restaurar), inflated and
// decrypted (pSenha) on the way. The entry is read to its end whatever the
// server took, and its size and CRC-32 checked (with pEsperado: it must be
// the archive's one entry and inflate to exactly that, the archive's
// read-back). Raises the archive's failure (EErro) before the server's,
// EServidorFalhou with the server's text otherwise, ECancelado when
// pCancelamento asks it to stop (the server's restore ends with the call).
// When it raises, pBancoAqui (the same database as this computer reaches it;
// empty: none) is deleted.
void RestaurarDoArquivo(TServicoFirebird &pServico, const QString &pArquivoZip,
                        const QString &pBanco, int pTamanhoPagina, int pBuffers, bool pSubstituir,
                        const TCancelamento *pCancelamento, const arquivozip::TResumoZip *pEsperado,
                        const QString &pSenha, const QString &pBancoAqui);

// The same restore fed by pLer, whose producer gives the archive's verdict
// through pConcluir (called once the server is done, whether or not it took
// everything; it raises the archive's failure).
void RestaurarDaFonte(TServicoFirebird &pServico,
                      const std::function<std::size_t(unsigned char *, std::size_t)> &pLer,
                      const std::function<void()> &pConcluir, const QString &pBanco,
                      int pTamanhoPagina, int pBuffers, bool pSubstituir,
                      const TCancelamento *pCancelamento, const QString &pBancoAqui);
