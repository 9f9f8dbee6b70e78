#pragma once
// Test fixtures against the real Firebird server on 127.0.0.1: a fresh suite
// database in a temporary folder the server can write, an "executable
// folder" with its own orvo.ini / orvobackup.ini, and a connection of the
// test's own to look at what landed in the database.
#include "uFerramentasTeste.h"
#include "uFirebird.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace teste {

// Lets the server, which runs as a user of its own, write in pPasta (read,
// write and enter for everybody).
void PermitirServidor(const QString &pPasta);

class TBancoTeste {
public:
  // Creates <tmp>/db/orvo.fdb with the suite's tables and <tmp>/exe/ as the
  // executable folder with an orvo.ini pointing at it (CAMBD, NOMSER) and an
  // orvobackup.ini with the database credentials. pCharset is the
  // database's default character set.
  explicit TBancoTeste(const QString &pServidor = "127.0.0.1", const QString &pCharset = "WIN1252");
  ~TBancoTeste();

  QString PastaBanco() const;      // with closing separator
  QString PastaExecutavel() const; // with closing separator
  QString Arquivo() const { return PastaBanco() + "orvo.fdb"; }
  QString Raiz() const { return FTemp.path() + "/"; }

  // Runs statements on the test's own connection.
  void Executar(const QString &pSql);
  fb::TResultado Consultar(const QString &pSql);
  QString Texto(const QString &pSql);  // first column of first row, "" for NULL
  qint64 Inteiro(const QString &pSql); // first column of first row, 0 for NULL

  // A connection of its own to the test database, as another program on
  // another computer would hold.
  std::unique_ptr<fb::TConexaoFB> NovaConexao() const;

  // Rewrites orvo.ini / orvobackup.ini beside the executable.
  void EscreverOrvoIni(const QString &pConteudo);
  void EscreverConfigInstalacao(const QString &pConteudo);
  // The default contents.
  QString OrvoIniPadrao() const;
  QString ConfigInstalacaoPadrao() const;

private:
  QTemporaryDir FTemp;
  QString FServidor;
  std::unique_ptr<fb::TConexaoFB> FConexao;
};

} // namespace teste
