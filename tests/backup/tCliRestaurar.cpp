// orvobackup-cli --restaurar as support staff run it after a disaster: a
// weekday archive made by a real run, restored into a new database file.
#include "uArquivoZip.h"
#include "uBancoTeste.h"
#include "uCenarioBackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using teste::TSaidaProcesso;

// Counts and sums of the tables, as one text to compare (versao apart: the
// archive holds the flag as the run had set it).
QString Conteudo(fb::TConexaoFB &c) {
  const char *const cConsultas[] = {
      "SELECT COUNT(*), SUM(id), SUM(valor), SUM(CHAR_LENGTH(nome)) FROM itens",
      "SELECT COUNT(*), SUM(bkp_codigo), SUM(CHAR_LENGTH(bkp_arquiv)) FROM backup",
      "SELECT COUNT(*), MAX(hot_cnpj) FROM hotel",
      "SELECT COUNT(*), MAX(cfg_cambkp) FROM cfg",
      "SELECT COUNT(*), MAX(con_nome) FROM configuracaovalor",
  };
  QStringList v;
  for (const char *vSql : cConsultas)
    for (const fb::TValor &f : c.Executar(vSql).Campos)
      v << f.Texto + "|" + QString::number(f.Inteiro) + "|" + QString::number(f.Real, 'f', 2);
  return v.join(' ');
}

class TCliRestaurarTeste : public ::testing::Test {
protected:
  void SetUp() override {
    FPrograma = C.Banco.PastaExecutavel() + "orvobackup-cli";
    ASSERT_TRUE(QFile::copy(ORVO_CLI, FPrograma));
    C.Banco.Executar("CREATE TABLE itens (id INTEGER, valor NUMERIC(12,2), nome VARCHAR(40))");
    C.Banco.Executar("EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= 3000) DO BEGIN "
                     "INSERT INTO itens VALUES (:i, :i * 1.25, 'Hóspede ' || :i); i = i + 1; "
                     "END END");
    fb::TConexaoFB vOrigem;
    vOrigem.Conectar("127.0.0.1:" + C.Banco.Arquivo(), teste::Usuario(), teste::Senha());
    FConteudo = Conteudo(vOrigem);
    vOrigem.Desconectar();
    // A real run makes the archive and records itself.
    const TSaidaProcesso r = teste::Executar(FPrograma, {});
    ASSERT_EQ(r.Codigo, 0) << r.Erro.toStdString();
    // Where the new databases go: a folder the server may write.
    QDir().mkpath(Pasta());
    ::chmod(QFile::encodeName(Pasta()).constData(), 0777);
  }
  QString Pasta() const { return C.Banco.Raiz() + "restaurados/"; }
  TSaidaProcesso Restaurar(const QString &pArquivo, const QString &pDestino) {
    return teste::Executar(FPrograma, {"--restaurar", pArquivo, pDestino});
  }
  QStringList PastaDoBanco() const {
    return QDir(C.Banco.PastaBanco()).entryList(QDir::Files | QDir::System | QDir::Hidden);
  }

  teste::TCenarioBackup C;
  QString FPrograma;
  QString FConteudo; // the database as the run backed it up
};

TEST_F(TCliRestaurarTeste, RestauraNumArquivoNovoIgualAoBanco) {
  const QStringList vAntes = PastaDoBanco();
  const QString vDestino = Pasta() + "orvo.fdb";
  const TSaidaProcesso r = Restaurar(C.Arquivo1(), vDestino);
  ASSERT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
  EXPECT_TRUE(r.Saida.contains("gbak:")) << r.Saida.toStdString();
  EXPECT_TRUE(r.Erro.contains("Banco de dados restaurado: " + vDestino)) << r.Erro.toStdString();

  fb::TConexaoFB vRestaurado;
  vRestaurado.Conectar("127.0.0.1:" + vDestino, teste::Usuario(), teste::Senha());
  EXPECT_EQ(Conteudo(vRestaurado), FConteudo);
  EXPECT_EQ(vRestaurado.Executar("SELECT SUM(valor) FROM itens").Campos[0].Real, 5626875.0);
  // The flag as the run held it while the server wrote the backup: the
  // first run on the restored database releases it, as it does any flag
  // that no live run holds.
  EXPECT_EQ(vRestaurado.Executar("SELECT COUNT(*), MAX(ver_embkp) FROM versao").Campos[1].Inteiro,
            1);
  // Neither the history nor the flag moved; the unpacked copy is gone.
  EXPECT_EQ(C.Linhas(), 1);
  EXPECT_EQ(C.Flag(), 0);
  EXPECT_EQ(PastaDoBanco(), vAntes);
}

// Refused before anything is written: the target and the database stay as
// they were, no unpacked copy is left, nothing is recorded.
TEST_F(TCliRestaurarTeste, DestinoExistenteEArquivoDanificadoSaoRecusados) {
  const QString vExistente = Pasta() + "existente.fdb";
  teste::EscreverArquivo(vExistente, "não mexa");
  const QString vLinkParaOBanco = Pasta() + "link.fdb";
  ASSERT_TRUE(QFile::link(C.Banco.Arquivo(), vLinkParaOBanco));
  const QString vLinkSemAlvo = Pasta() + "link-sem-alvo.fdb";
  const QString vAlvoDoLink = Pasta() + "criado-pelo-link.fdb";
  ASSERT_TRUE(QFile::link(vAlvoDoLink, vLinkSemAlvo));
  // The archive with bytes of its compressed data changed.
  QByteArray vBytes = teste::LerArquivo(C.Arquivo1());
  for (qsizetype i = vBytes.size() / 2; i < vBytes.size() / 2 + 64; ++i)
    vBytes[i] = char(vBytes[i] ^ 0x5a);
  const QString vDanificado = C.Banco.Raiz() + "danificado.zip";
  teste::EscreverArquivo(vDanificado, vBytes);
  const QString vNovo = Pasta() + "novo.fdb";

  struct TCaso {
    QString Arquivo;
    QString Destino;
    QString Mensagem;
  };
  const TCaso vCasos[] = {
      {C.Arquivo1(), vExistente, "já existe"},
      {C.Arquivo1(), vLinkParaOBanco, "já existe"},
      {C.Arquivo1(), vLinkSemAlvo, "já existe"},
      {C.Arquivo1(), C.Banco.Arquivo(), "já existe"},
      {vDanificado, vNovo, "danificado"},
      {C.Banco.Raiz() + "nao-existe.zip", vNovo, "não existe"},
  };
  // Its bytes change with every attachment; its contents may not.
  fb::TConexaoFB vBanco;
  vBanco.Conectar("127.0.0.1:" + C.Banco.Arquivo(), teste::Usuario(), teste::Senha());
  const QString vConteudo = Conteudo(vBanco);
  const QStringList vPastaDoBanco = PastaDoBanco();
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Destino.toStdString() + " <- " + c.Arquivo.toStdString());
    const TSaidaProcesso r = Restaurar(c.Arquivo, c.Destino);
    EXPECT_EQ(r.Codigo, 1) << r.Saida.toStdString();
    EXPECT_TRUE(r.Erro.contains(c.Mensagem)) << r.Erro.toStdString();
    EXPECT_EQ(PastaDoBanco(), vPastaDoBanco);
  }
  EXPECT_EQ(teste::LerArquivo(vExistente), "não mexa");
  EXPECT_EQ(Conteudo(vBanco), vConteudo);
  EXPECT_TRUE(QFileInfo(vLinkParaOBanco).isSymLink());
  EXPECT_FALSE(QFileInfo::exists(vAlvoDoLink));
  EXPECT_FALSE(QFileInfo::exists(vNovo));
  EXPECT_EQ(C.Linhas(), 1);
  EXPECT_EQ(C.Flag(), 0);
}

// Ctrl+C while the archive is unpacked: the unpacked copy goes, nothing is
// created, and the next restore works.
TEST_F(TCliRestaurarTeste, CtrlCAoDescompactarNaoDeixaNada) {
  // Big enough to be unpacking still when the signal arrives (stored, so it
  // is quick to make).
  const QString vFonte = C.Banco.Raiz() + "grande.fbk";
  teste::EscreverArquivo(vFonte, teste::BytesAleatorios(qint64(256) << 20));
  const QString vGrande = C.Banco.Raiz() + "grande.zip";
  arquivozip::CompactarArquivo(vFonte, vGrande, "orvo.fbk", 0, {});
  QFile::remove(vFonte);
  const QStringList vAntes = PastaDoBanco();
  const QString vDestino = Pasta() + "novo.fdb";

  QProcess p;
  p.setProcessEnvironment(teste::AmbientePadrao());
  p.start(FPrograma, {"--restaurar", vGrande, vDestino});
  QByteArray vSaida;
  while (!vSaida.contains("Descompactando") && p.waitForReadyRead(60000))
    vSaida += p.readAllStandardOutput();
  ASSERT_TRUE(vSaida.contains("Descompactando")) << vSaida.toStdString();
  ::kill(pid_t(p.processId()), SIGINT);
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 1);
  EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains("Restauração interrompida"));
  EXPECT_EQ(PastaDoBanco(), vAntes);
  EXPECT_FALSE(QFileInfo::exists(vDestino));

  const TSaidaProcesso r = Restaurar(C.Arquivo1(), vDestino);
  EXPECT_EQ(r.Codigo, 0) << r.Erro.toStdString();
  EXPECT_EQ(PastaDoBanco(), vAntes);
}

} // namespace
