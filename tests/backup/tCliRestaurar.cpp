// orvobackup-cli --restaurar as support staff run it after a disaster: a
// weekday archive made by a real run, restored into a new database file.
#include "uArquivoZip.h"
#include "uBancoTeste.h"
#include "uCenarioBackup.h"
#include "uServicoFirebird.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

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
  // The archive of the run, kept aside: a run started meanwhile makes a new
  // one of that name, of a database with one more row in `backup`.
  QString GuardarArquivo() {
    const QString vCopia = C.Banco.Raiz() + "guardado.zip";
    EXPECT_TRUE(QFile::copy(C.Arquivo1(), vCopia));
    return vCopia;
  }
  TSaidaProcesso Restaurar(const QString &pArquivo, const QString &pDestino) {
    return teste::Executar(FPrograma, {"--restaurar", pArquivo, pDestino});
  }
  QStringList PastaDoBanco() const {
    return QDir(C.Banco.PastaBanco()).entryList(QDir::Files | QDir::System | QDir::Hidden);
  }
  std::unique_ptr<QProcess> Iniciar(const QStringList &pArgumentos) {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(teste::AmbientePadrao());
    p->start(FPrograma, pArgumentos);
    return p;
  }
  // Waits until the server has created pDestino for the restore started as
  // pProcesso (it is then taking the stream); false when the process ended
  // first.
  static bool ServidorCriou(QProcess &pProcesso, const QString &pDestino) {
    while (!QFileInfo::exists(pDestino)) {
      if (pProcesso.state() == QProcess::NotRunning)
        return false;
      ::usleep(200);
    }
    return true;
  }
  // A backup of some 30 MB: the server is still restoring it when a signal
  // comes. Stored, so that the archive is quick to make.
  QString ArquivoGrande() {
    C.Banco.Executar("CREATE TABLE grande (texto VARCHAR(8000))");
    C.Banco.Executar("EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN WHILE (i < 4000) DO BEGIN "
                     "INSERT INTO grande VALUES (LPAD('', 8000, UUID_TO_CHAR(GEN_UUID()))); "
                     "i = i + 1; END END");
    TServicoFirebird s;
    s.Usuario = teste::Usuario();
    s.Senha = teste::Senha();
    s.Host = "127.0.0.1";
    s.Backup(C.Banco.Arquivo(), C.Banco.Raiz() + "grande.fbk");
    const QString vArquivo = C.Banco.Raiz() + "grande.zip";
    arquivozip::CompactarArquivo(C.Banco.Raiz() + "grande.fbk", vArquivo, "orvo.fbk", 0, {});
    QFile::remove(C.Banco.Raiz() + "grande.fbk");
    return vArquivo;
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

// A relative target is the user's, resolved against the folder the command
// was started in: the server, which runs elsewhere and as another user,
// never sees it as it was typed.
TEST_F(TCliRestaurarTeste, DestinoRelativoEhDaPastaDeQuemChamou) {
  QProcess p;
  p.setProcessEnvironment(teste::AmbientePadrao());
  p.setWorkingDirectory(Pasta());
  p.start(FPrograma, {"--restaurar", C.Arquivo1(), "relativo.fdb"});
  ASSERT_TRUE(p.waitForFinished(120000));
  const QString vErro = QString::fromUtf8(p.readAllStandardError());
  ASSERT_EQ(p.exitCode(), 0) << vErro.toStdString();
  const QString vDestino = Pasta() + "relativo.fdb";
  EXPECT_TRUE(vErro.contains("Banco de dados restaurado: " + vDestino)) << vErro.toStdString();
  fb::TConexaoFB vRestaurado;
  vRestaurado.Conectar("127.0.0.1:" + vDestino, teste::Usuario(), teste::Senha());
  EXPECT_EQ(Conteudo(vRestaurado), FConteudo);
}

// Refused before anything is written: the target and the database stay as
// they were, nothing of the backup is left, nothing is recorded. A damaged
// archive is found on the way into the server, and what the server made of
// it goes.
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
  // The names the verification writes over or removes, in its folder and in
  // any other, in any case.
  const QString cReservado = "reservado à verificação";
  const QString vDoTeste = C.Banco.PastaBanco() + "orvo_restaurado.fdb";
  const TCaso vCasos[] = {
      {C.Arquivo1(), vExistente, "já existe"},
      {C.Arquivo1(), vLinkParaOBanco, "já existe"},
      {C.Arquivo1(), vLinkSemAlvo, "já existe"},
      {C.Arquivo1(), C.Banco.Arquivo(), "já existe"},
      {vDanificado, vNovo, "danificado"},
      {C.Banco.Raiz() + "nao-existe.zip", vNovo, "não existe"},
      {C.Arquivo1(), vDoTeste, cReservado},
      {C.Arquivo1(), Pasta() + "ORVO_Restaurado.FDB", cReservado},
      {C.Arquivo1(), C.Banco.PastaBanco() + "orvo_descompactado_0123456789abcdef.fbk", cReservado},
      {C.Arquivo1(), Pasta() + "orvo_copia_restauracao_novo.fdb", cReservado},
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
    // A refused target is known before the server is asked.
    if (c.Mensagem != "danificado") {
      EXPECT_FALSE(r.Saida.contains("gbak:")) << r.Saida.toStdString();
    }
    if (c.Mensagem == cReservado) {
      EXPECT_FALSE(QFileInfo::exists(c.Destino));
    }
  }
  EXPECT_EQ(teste::LerArquivo(vExistente), "não mexa");
  EXPECT_EQ(Conteudo(vBanco), vConteudo);
  EXPECT_TRUE(QFileInfo(vLinkParaOBanco).isSymLink());
  EXPECT_FALSE(QFileInfo::exists(vAlvoDoLink));
  EXPECT_FALSE(QFileInfo::exists(vNovo));
  EXPECT_EQ(C.Linhas(), 1);
  EXPECT_EQ(C.Flag(), 0);
}

// Stopped while the server restores from the stream: Ctrl+C ends the
// command within a generous bound and the server's restore with it, and
// the half-made database goes; a kill leaves what the server made, and the
// next restore works. Nothing of the backup is left in either case.
TEST_F(TCliRestaurarTeste, InterrompidaDuranteARestauracaoNadaFicaEAProximaFunciona) {
  const QString vGrande = ArquivoGrande();
  const QStringList vAntes = PastaDoBanco();

  for (const int vSinal : {SIGINT, SIGKILL}) {
    SCOPED_TRACE(vSinal);
    const QString vDestino = Pasta() + QString("novo%1.fdb").arg(vSinal);
    const std::unique_ptr<QProcess> p = Iniciar({"--restaurar", vGrande, vDestino});
    ASSERT_TRUE(ServidorCriou(*p, vDestino)) << p->readAllStandardError().toStdString();
    ::kill(pid_t(p->processId()), vSinal);
    QElapsedTimer vRelogio;
    vRelogio.start();
    ASSERT_TRUE(p->waitForFinished(60000));
    if (vSinal == SIGINT) {
      EXPECT_LT(vRelogio.elapsed(), 10000);
      EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(p->exitCode(), 1);
      EXPECT_TRUE(
          QString::fromUtf8(p->readAllStandardError()).contains("Restauração interrompida"));
      EXPECT_FALSE(QFileInfo::exists(vDestino));
    }
    EXPECT_EQ(PastaDoBanco(), vAntes);

    const QString vOutro = Pasta() + QString("depois%1.fdb").arg(vSinal);
    const TSaidaProcesso r = Restaurar(C.Arquivo1(), vOutro);
    EXPECT_EQ(r.Codigo, 0) << r.Erro.toStdString();
    fb::TConexaoFB vRestaurado;
    vRestaurado.Conectar("127.0.0.1:" + vOutro, teste::Usuario(), teste::Senha());
    EXPECT_EQ(Conteudo(vRestaurado), FConteudo);
    EXPECT_EQ(PastaDoBanco(), vAntes);
  }
}

// A verified run and a restore started at the same time: each keeps its own
// unpacked copy, both end well, neither leaves anything.
TEST_F(TCliRestaurarTeste, VerificacaoERestauracaoAoMesmoTempo) {
  const QStringList vAntes = PastaDoBanco();
  const QString vArquivo = GuardarArquivo();
  const QString vDestino = Pasta() + "orvo.fdb";
  const std::unique_ptr<QProcess> v = Iniciar({"--verificar"});
  const std::unique_ptr<QProcess> r = Iniciar({"--restaurar", vArquivo, vDestino});
  ASSERT_TRUE(v->waitForFinished(120000));
  ASSERT_TRUE(r->waitForFinished(120000));
  const QString vErroV = QString::fromUtf8(v->readAllStandardError());
  const QString vErroR = QString::fromUtf8(r->readAllStandardError());
  EXPECT_EQ(v->exitCode(), 0) << vErroV.toStdString();
  EXPECT_TRUE(vErroV.contains("Dados verificados com sucesso!")) << vErroV.toStdString();
  EXPECT_EQ(r->exitCode(), 0) << vErroR.toStdString();
  EXPECT_TRUE(vErroR.contains("Banco de dados restaurado: " + vDestino)) << vErroR.toStdString();
  EXPECT_EQ(C.Linhas(), 2);
  EXPECT_EQ(C.Coluna("bkp_status"), "OK");
  EXPECT_EQ(C.Flag(), 0);
  fb::TConexaoFB vRestaurado;
  vRestaurado.Conectar("127.0.0.1:" + vDestino, teste::Usuario(), teste::Senha());
  EXPECT_EQ(Conteudo(vRestaurado), FConteudo);
  EXPECT_EQ(PastaDoBanco(), vAntes);
}

// A restore held up while the server takes its stream (stopped, as a slow
// disk would hold it): a verified run and another restore pass by; then it
// goes on and ends well.
TEST_F(TCliRestaurarTeste, RestauracaoParadaNoMeioNaoAtrapalhaAsOutras) {
  const QString vArquivo = ArquivoGrande();
  const auto Dados = [](fb::TConexaoFB &c) {
    return Conteudo(c) + " " +
           c.Executar("SELECT COUNT(*) || '|' || SUM(CHAR_LENGTH(texto)) FROM grande")
               .Campos[0]
               .Texto;
  };
  fb::TConexaoFB vOrigem;
  vOrigem.Conectar("127.0.0.1:" + C.Banco.Arquivo(), teste::Usuario(), teste::Senha());
  const QString vDados = Dados(vOrigem);
  vOrigem.Desconectar();
  const QStringList vAntes = PastaDoBanco();
  const QString vDestinoA = Pasta() + "a.fdb";
  const QString vDestinoB = Pasta() + "b.fdb";

  const std::unique_ptr<QProcess> a = Iniciar({"--restaurar", vArquivo, vDestinoA});
  ASSERT_TRUE(ServidorCriou(*a, vDestinoA)) << a->readAllStandardError().toStdString();
  ::kill(pid_t(a->processId()), SIGSTOP);

  const TSaidaProcesso v = teste::Executar(FPrograma, {"--verificar"});
  EXPECT_EQ(v.Codigo, 0) << v.Erro.toStdString();
  EXPECT_TRUE(v.Erro.contains("Dados verificados com sucesso!")) << v.Erro.toStdString();
  const TSaidaProcesso b = Restaurar(vArquivo, vDestinoB);
  EXPECT_EQ(b.Codigo, 0) << b.Erro.toStdString();

  ::kill(pid_t(a->processId()), SIGCONT);
  ASSERT_TRUE(a->waitForFinished(120000));
  EXPECT_EQ(a->exitCode(), 0) << a->readAllStandardError().toStdString();
  for (const QString &vDestino : {vDestinoA, vDestinoB}) {
    fb::TConexaoFB vRestaurado;
    vRestaurado.Conectar("127.0.0.1:" + vDestino, teste::Usuario(), teste::Senha());
    EXPECT_EQ(Dados(vRestaurado), vDados) << vDestino.toStdString();
  }
  EXPECT_EQ(C.Linhas(), 2);
  EXPECT_EQ(C.Coluna("bkp_status"), "OK");
  EXPECT_EQ(PastaDoBanco(), vAntes);
}

} // namespace
