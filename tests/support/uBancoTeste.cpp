/*
 * Sets up a fresh Firebird database and a fake installation folder, and takes the installation
 * folder setting back at the end. The constructor opens the folders to the server, creates the
 * database, runs the schema over FConexao, then writes both ini files and points the platform
 * layer at the folder. Executar, Consultar, Texto and Inteiro share FConexao, while NovaConexao
 * opens a separate one.
 */
#include "uBancoTeste.h"

#include "uErro.h"
#include "uPlataforma.h"

#include <QDir>
#include <QFile>

namespace teste {

void PermitirServidor(const QString &pPasta) {
  using P = QFileDevice;
  QFile::setPermissions(pPasta, P::ReadOwner | P::WriteOwner | P::ExeOwner | P::ReadUser |
                                    P::WriteUser | P::ExeUser | P::ReadGroup | P::WriteGroup |
                                    P::ExeGroup | P::ReadOther | P::WriteOther | P::ExeOther);
}

TBancoTeste::TBancoTeste(const QString &pServidor, const QString &pCharset) : FServidor(pServidor) {
  FTemp.setAutoRemove(true);
  // QTemporaryDir creates its folder for the owner alone. The server must be able to pass through
  // it as well as write in db, so both get the wider permissions.
  PermitirServidor(FTemp.path());
  QDir(FTemp.path()).mkpath("db");
  QDir(FTemp.path()).mkpath("exe");
  PermitirServidor(PastaBanco());

  // The host prefix sends the request to the server, which creates the file itself, under its own
  // user.
  fb::TConexaoFB::CriarBanco("127.0.0.1:" + Arquivo(), Usuario(), Senha(), pCharset);
  FConexao = std::make_unique<fb::TConexaoFB>();
  FConexao->Conectar("127.0.0.1:" + Arquivo(), Usuario(), Senha());

  QFile vEsquema(ORVO_SCHEMA_SQL);
  if (!vEsquema.open(QIODevice::ReadOnly))
    throw EErro("esquema não encontrado");
  QString vSql;
  // A statement ends at a line that closes with a semicolon, which is cut off before running.
  // Comment lines are dropped whole. The schema must therefore not have a semicolon at the end of
  // a line inside a statement.
  for (const QString &vLinha : QString::fromUtf8(vEsquema.readAll()).split(u'\n')) {
    if (vLinha.trimmed().startsWith("--"))
      continue;
    vSql += vLinha + u'\n';
    if (vLinha.trimmed().endsWith(u';')) {
      vSql = vSql.trimmed();
      vSql.chop(1);
      Executar(vSql);
      vSql.clear();
    }
  }
  EscreverOrvoIni(OrvoIniPadrao());
  EscreverConfigInstalacao(ConfigInstalacaoPadrao());
  // This setting is global to the process, so the destructor clears it, and two fixtures alive at
  // once would share the later one's folder.
  plataforma::DefinirPastaExecutavel(PastaExecutavel());
}

TBancoTeste::~TBancoTeste() {
  plataforma::DefinirPastaExecutavel(QString());
  if (FConexao)
    FConexao->Desconectar();
}

QString TBancoTeste::PastaBanco() const { return FTemp.path() + "/db/"; }
QString TBancoTeste::PastaExecutavel() const { return FTemp.path() + "/exe/"; }

QString TBancoTeste::OrvoIniPadrao() const {
  return "[BD]\r\nCAMBD=" + PastaBanco() + "\r\nNOMSER=" + FServidor + "\r\n";
}

QString TBancoTeste::ConfigInstalacaoPadrao() const {
  return "[BANCO]\r\nUSUARIO=" + Usuario() + "\r\nSENHA=" + Senha() +
         "\r\nSENHA_RESTAURACAO=" + Senha() + "\r\n";
}

void TBancoTeste::EscreverOrvoIni(const QString &pConteudo) {
  EscreverArquivo(PastaExecutavel() + "orvo.ini", pConteudo.toUtf8());
}

void TBancoTeste::EscreverConfigInstalacao(const QString &pConteudo) {
  // Owner-only, as an installation keeps it.
  EscreverArquivo(PastaExecutavel() + "orvobackup.ini", pConteudo.toUtf8());
  // Set again on each rewrite, so a file a test had opened to others becomes private once more.
  QFile::setPermissions(PastaExecutavel() + "orvobackup.ini",
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

std::unique_ptr<fb::TConexaoFB> TBancoTeste::NovaConexao() const {
  auto v = std::make_unique<fb::TConexaoFB>();
  v->Conectar("127.0.0.1:" + Arquivo(), Usuario(), Senha());
  return v;
}

void TBancoTeste::Executar(const QString &pSql) { FConexao->Executar(pSql); }

fb::TResultado TBancoTeste::Consultar(const QString &pSql) { return FConexao->Executar(pSql); }

QString TBancoTeste::Texto(const QString &pSql) {
  auto r = Consultar(pSql);
  // No row and a NULL both give the empty value, so a test that must tell them apart needs
  // Consultar.
  return r.TemLinha && !r.Campos[0].Nulo ? r.Campos[0].Texto : QString();
}

qint64 TBancoTeste::Inteiro(const QString &pSql) {
  auto r = Consultar(pSql);
  return r.TemLinha && !r.Campos[0].Nulo ? r.Campos[0].Inteiro : 0;
}

} // namespace teste
