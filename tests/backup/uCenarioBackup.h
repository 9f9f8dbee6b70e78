#pragma once
// A suite installation for a backup run: the test database with its flag
// row and destination folders, the data module connected to it, and helpers
// to look at archives with Info-ZIP and restore them with Firebird's gbak.
#include "uBancoTeste.h"
#include "uDados.h"

#include <QDate>
#include <QDateTime>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>
#include <ostream>

namespace teste {

class TCenarioBackup {
public:
  explicit TCenarioBackup(const QString &pServidor = "127.0.0.1");
  ~TCenarioBackup();

  TBancoTeste Banco;
  QString Destino1() const { return Banco.Raiz() + "copias/"; }
  QString Destino2() const { return Banco.Raiz() + "copias2/"; }
  QString Arquivo1() const; // Destino1 + weekday archive
  QString Arquivo2() const; // Destino2 + weekday archive
  static QString NomeArquivoSemana();
  // The weekday archive's name of a run started on pDia.
  static QString NomeArquivoDoDia(const QDate &pDia);

  void DefinirDestinos(const QString &pDestino1, const QString &pDestino2);
  void DefinirPastaRede(const QString &pPasta);
  void MarcarFlag(int pValor);
  // Another computer's run: the flag set and its lock held on a connection
  // of its own until OutroComputadorParou (which leaves the flag set, as a
  // run that died would).
  void OutroComputadorExecutando();
  void OutroComputadorParou();
  qint64 Flag();
  qint64 Linhas() { return Banco.Inteiro("SELECT COUNT(*) FROM backup"); }
  // Column of the newest row of `backup` as text ("" for NULL).
  QString Coluna(const QString &pColuna);
  bool ColunaNula(const QString &pColuna);

  // Turns the "debug" folder beside the executable on.
  QString LigarDebug();
  // Rows enough for the server to write a backup of some MiB (pLinhas of
  // about 70 bytes that compress to half).
  void Encher(int pLinhas);
  // The server's last backup file, orvo.fbk beside the database.
  QString Fbk() const { return Banco.PastaBanco() + "orvo.fbk"; }

private:
  std::unique_ptr<TdmDados> FDados;
  std::unique_ptr<fb::TConexaoFB> FOutro;
  std::unique_ptr<fb::TTransacaoFB> FTravaOutro;
};

// The archive's orvo.fbk as Info-ZIP inflates it (empty when it cannot).
QByteArray FbkDoZip(const QString &pArquivo);

// A file system mounted on a folder for one test (a small tmpfs, a bind
// mount, a loop image), unmounted when the object ends. Montar is false where
// mounting is refused (not root, no such file system): the test is skipped.
class TMontagem {
public:
  bool Montar(const QStringList &pArgumentos, const QString &pPasta);
  QString Pasta;
  ~TMontagem();
};
QStringList EntradasZip(const QString &pArquivo);
// A small real archive holding one "orvo.fbk", with pModificado as its
// modification time (the computer's clock).
void EscreverCopiaPequena(const QString &pArquivoZip, const QDateTime &pModificado);
// Extracts the archive's orvo.fbk with Info-ZIP and restores it with gbak
// into a new database in pPasta; returns gbak's exit code. The restored
// database's `hotel` row count goes to pHoteis.
int RestaurarComGbak(const QString &pArquivoZip, const QString &pPasta, qint64 &pHoteis);

} // namespace teste
