#pragma once
// Getting the data back from a weekday archive: its backup file unpacked as
// the run's verification does it (a file of its own, gone afterwards) and
// restored by the database server into a new database file, never over an
// existing one. Neither the run flag nor `backup` is touched.
#include <QString>
#include <functional>

class TCancelamento;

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
// damaged, or when the server refuses; ECancelado when pCancelamento asks it
// to stop while unpacking. An encrypted archive is decrypted with pSenha; a
// wrong password raises before the server is asked for anything.
QString RestaurarArquivo(const QString &pArquivoZip, const QString &pDestino,
                         const std::function<void(const QString &)> &pLog,
                         const TCancelamento *pCancelamento = nullptr, const QString &pSenha = {});
