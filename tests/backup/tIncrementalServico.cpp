// The server's page-level copies through the services API: a level 0 and a
// level 1 rebuild the states they were taken at, the database is left
// writable, an existing target is never handed to the server, and the online
// validation tells a damaged database from a sound one.
#include "uBancoTeste.h"
#include "uErro.h"
#include "uServicoFirebird.h"
#include "uValidacao.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

class TIncrementalServicoTeste : public ::testing::Test {
protected:
  teste::TBancoTeste B;
  QStringList Linhas;
  TServicoFirebird Servico() {
    TServicoFirebird s;
    s.Usuario = teste::Usuario();
    s.Senha = teste::Senha();
    s.Host = "127.0.0.1";
    s.Protocolo = TProtocoloServico::psTCPIP;
    s.OnProgress = [this](const QString &l) { Linhas << l; };
    return s;
  }
  qint64 Linhas_(const QString &pBanco, const QString &pSql) {
    fb::TConexaoFB c;
    c.Conectar("127.0.0.1:" + pBanco, teste::Usuario(), teste::Senha());
    const auto r = c.Executar(pSql);
    return r.TemLinha && !r.Campos[0].Nulo ? r.Campos[0].Texto.toLongLong() : -1;
  }
  qint64 EstadoBackup() { return B.Inteiro("SELECT MON$BACKUP_STATE FROM MON$DATABASE"); }
};

TEST_F(TIncrementalServicoTeste, NiveisReconstroemCadaMomentoEDeixamOBancoNormal) {
  B.Executar("CREATE TABLE T_INC (ID INTEGER, TXT VARCHAR(200))");
  B.Executar("INSERT INTO T_INC SELECT FIRST 500 RDB$RELATION_ID, RDB$RELATION_NAME "
             "FROM RDB$RELATIONS CROSS JOIN RDB$FIELDS");
  const qint64 vAntes = B.Inteiro("SELECT COUNT(*) FROM T_INC");
  ASSERT_GT(vAntes, 0);
  TServicoFirebird s = Servico();
  const QString n0 = B.PastaBanco() + "n0.nbk", n1 = B.PastaBanco() + "n1.nbk";
  s.BackupNivel(B.Arquivo(), n0, 0);
  EXPECT_EQ(EstadoBackup(), 0);
  B.Executar("INSERT INTO T_INC VALUES (-7, 'depois do nivel 0')");
  s.BackupNivel(B.Arquivo(), n1, 1);
  EXPECT_EQ(EstadoBackup(), 0);
  ASSERT_TRUE(QFileInfo::exists(n0) && QFileInfo::exists(n1));
  EXPECT_LT(QFileInfo(n1).size(), QFileInfo(n0).size());
  EXPECT_EQ(B.Inteiro("SELECT COUNT(*) FROM RDB$BACKUP_HISTORY"), 2);
  EXPECT_EQ(B.Inteiro("SELECT MAX(RDB$BACKUP_LEVEL) FROM RDB$BACKUP_HISTORY"), 1);
  // The database stays writable after both.
  B.Executar("INSERT INTO T_INC VALUES (-8, 'depois do nivel 1')");

  const QString r0 = B.PastaBanco() + "r0.fdb", r1 = B.PastaBanco() + "r1.fdb";
  s.RestaurarNiveis({n0}, r0);
  s.RestaurarNiveis({n0, n1}, r1);
  EXPECT_EQ(Linhas_(r0, "SELECT COUNT(*) FROM T_INC"), vAntes);
  EXPECT_EQ(Linhas_(r0, "SELECT COUNT(*) FROM T_INC WHERE ID = -7"), 0);
  EXPECT_EQ(Linhas_(r1, "SELECT COUNT(*) FROM T_INC"), vAntes + 1);
  EXPECT_EQ(Linhas_(r1, "SELECT COUNT(*) FROM T_INC WHERE ID = -7"), 1);
  EXPECT_EQ(Linhas_(r1, "SELECT COUNT(*) FROM T_INC WHERE ID = -8"), 0);
  EXPECT_EQ(validacao::ValidarCopia(s, r1).Desfecho, TDesfechoValidacao::dvLimpa);
  // A level 1 alone, or out of order, is no chain.
  EXPECT_THROW(s.RestaurarNiveis({n1}, B.PastaBanco() + "r2.fdb"), EErro);
  EXPECT_THROW(s.RestaurarNiveis({}, B.PastaBanco() + "r3.fdb"), EErro);
  EXPECT_EQ(EstadoBackup(), 0);
}

TEST_F(TIncrementalServicoTeste, DestinoExistenteNuncaChegaAoServidor) {
  TServicoFirebird s = Servico();
  const QString vAlvo = B.PastaBanco() + "existente.nbk";
  teste::EscreverArquivo(vAlvo, "nao substituir");
  Linhas.clear();
  try {
    s.BackupNivel(B.Arquivo(), vAlvo, 0);
    FAIL() << "um destino existente foi aceito";
  } catch (const EErro &e) {
    EXPECT_TRUE(QString(e.what()).contains("já existe")) << e.what();
  }
  EXPECT_TRUE(Linhas.isEmpty());
  EXPECT_EQ(teste::LerArquivo(vAlvo), QByteArray("nao substituir"));
  // A dangling link is a name that exists too.
  const QString vLink = B.PastaBanco() + "link.nbk";
  ASSERT_TRUE(QFile::link(B.PastaBanco() + "nada", vLink));
  EXPECT_THROW(s.BackupNivel(B.Arquivo(), vLink, 0), EErro);
  // The server still answers, and no copy was recorded.
  EXPECT_EQ(B.Inteiro("SELECT COUNT(*) FROM RDB$BACKUP_HISTORY"), 0);
  EXPECT_EQ(EstadoBackup(), 0);
  auto c = B.NovaConexao();
  EXPECT_TRUE(c->Conectado());
}

TEST_F(TIncrementalServicoTeste, ValidacaoRecusaBancoDanificado) {
  B.Executar("CREATE TABLE T_INC (ID INTEGER, TXT VARCHAR(200))");
  B.Executar("INSERT INTO T_INC SELECT FIRST 3000 RDB$RELATION_ID, RDB$RELATION_NAME "
             "FROM RDB$RELATIONS CROSS JOIN RDB$FIELDS");
  TServicoFirebird s = Servico();
  const QString n0 = B.PastaBanco() + "v0.nbk", r = B.PastaBanco() + "v.fdb";
  s.BackupNivel(B.Arquivo(), n0, 0);
  s.RestaurarNiveis({n0}, r);
  EXPECT_EQ(validacao::ValidarCopia(s, r).Desfecho, TDesfechoValidacao::dvLimpa);
  // Garbage over the pages of the second half of the file, where the data
  // pages of the new table lie.
  QFile f(r);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  const qint64 vPagina = 8192, vPaginas = f.size() / vPagina;
  ASSERT_GT(vPaginas, 10);
  for (qint64 p = vPaginas / 2; p < vPaginas; p += 3) {
    f.seek(p * vPagina + 16);
    f.write(QByteArray(200, '\x5a'));
  }
  f.close();
  // Found damaged, or too damaged to go through: never clean.
  EXPECT_NE(validacao::ValidarCopia(s, r).Desfecho, TDesfechoValidacao::dvLimpa);
  EXPECT_EQ(validacao::ValidarCopia(s, B.PastaBanco() + "nao_existe.fdb").Desfecho,
            TDesfechoValidacao::dvNaoValidou);
}

} // namespace
