// Page-level increments through the real command-line program and the real
// server: the chain of a level 0 and level 1s against it, each rebuilt to its
// moment by --restaurar-ate, and what must never happen: a row in `backup`, a
// database left in the backup state, a server that stops answering, an
// overlap with another run.
#include "uBancoTeste.h"
#include "uCenarioBackup.h"
#include "uCrypt.h"
#include "uIncrementos.h"
#include "uServicoFirebird.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using teste::TSaidaProcesso;

class TCliIncrementalTeste : public ::testing::Test {
protected:
  void SetUp() override {
    FPrograma = C.Banco.PastaExecutavel() + "orvobackup-cli";
    ASSERT_TRUE(QFile::copy(ORVO_CLI, FPrograma));
    C.DefinirDestinos(C.Destino1(), C.Destino2());
    C.Banco.Executar("CREATE TABLE hospedes (id INTEGER, nome VARCHAR(60))");
    C.Banco.Executar("EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= 2000) DO BEGIN "
                     "INSERT INTO hospedes VALUES (:i, 'Hóspede ' || :i); i = i + 1; END END");
    QDir().mkpath(Restaurados());
    ::chmod(QFile::encodeName(Restaurados()).constData(), 0777);
  }
  void TearDown() override {
    // Whatever happened, the database is writable for whoever comes next.
    EXPECT_EQ(EstadoBackup(), 0);
  }
  QString Restaurados() const { return C.Banco.Raiz() + "restaurados/"; }
  QString Pasta1() const { return C.Destino1() + "incremental/"; }
  QString Pasta2() const { return C.Destino2() + "incremental/"; }
  qint64 EstadoBackup() { return C.Banco.Inteiro("SELECT MON$BACKUP_STATE FROM MON$DATABASE"); }
  TSaidaProcesso Rodar(const QStringList &pArgumentos) {
    return teste::Executar(FPrograma, pArgumentos, 300000);
  }
  // One increment that must be proven; its archive's name. The names carry
  // seconds: the next one comes at least a second later.
  QString Incremento() {
    QThread::msleep(1100);
    const TSaidaProcesso r = Rodar({"--incremental"});
    EXPECT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
    const QString vLinha = r.Saida.trimmed().split('\n').last();
    EXPECT_TRUE(vLinha.startsWith("Arquivo: ")) << vLinha.toStdString();
    return QFileInfo(vLinha.mid(9)).fileName();
  }
  incrementos::TEstadoIncrementos Estado() {
    return incrementos::LerEstado(C.Banco.PastaExecutavel() + "orvobackup_incrementos.json");
  }
  static QString Momento(const QString &pArquivo) {
    QDateTime m;
    int n = 0;
    EXPECT_TRUE(incrementos::LerNome(pArquivo, m, n)) << pArquivo.toStdString();
    return m.toString("yyyy-MM-dd HH:mm:ss");
  }
  // Rows of `hospedes` in a rebuilt database whose id is pId.
  qint64 ComId(const QString &pBanco, int pId) {
    fb::TConexaoFB c;
    c.Conectar("127.0.0.1:" + pBanco, teste::Usuario(), teste::Senha());
    return c.Executar(QString("SELECT COUNT(*) FROM hospedes WHERE id = %1").arg(pId))
        .Campos[0]
        .Inteiro;
  }
  QStringList Sobras() const {
    return QDir(C.Banco.PastaBanco()).entryList({"orvo_incremento_*", "orvo_prova_*"}, QDir::Files);
  }
  teste::TCenarioBackup C;
  QString FPrograma;
};

TEST_F(TCliIncrementalTeste, CadeiaRestauraCadaMomentoSemTocarNaTabelaBackup) {
  const qint64 vLinhas = C.Linhas();
  const QString a0 = Incremento();
  EXPECT_TRUE(a0.endsWith("_nivel0.zip")) << a0.toStdString();
  C.Banco.Executar("INSERT INTO hospedes VALUES (-1, 'Check-in das 10h')");
  const QString a1 = Incremento();
  EXPECT_TRUE(a1.endsWith("_nivel1.zip")) << a1.toStdString();
  C.Banco.Executar("INSERT INTO hospedes VALUES (-2, 'Check-in das 11h')");
  const QString a2 = Incremento();
  EXPECT_TRUE(a2.endsWith("_nivel1.zip")) << a2.toStdString();

  // Every archive in both destinations, each one sound for Info-ZIP.
  for (const QString &a : {a0, a1, a2}) {
    EXPECT_TRUE(teste::ZipIntegro(Pasta1() + a)) << a.toStdString();
    EXPECT_EQ(teste::LerArquivo(Pasta1() + a), teste::LerArquivo(Pasta2() + a));
  }
  // The chain in the state file: both level 1s against the one level 0.
  const auto e = Estado();
  ASSERT_EQ(e.Lista.size(), 3);
  EXPECT_EQ(e.Lista[1].Base, a0);
  EXPECT_EQ(e.Lista[2].Base, a0);
  for (const auto &i : e.Lista)
    EXPECT_TRUE(i.Provado && !i.Guid.isEmpty());
  EXPECT_FALSE(e.ProximoNivel0);
  // Neither a row of `backup`, nor a flag left, nor a file beside the database.
  EXPECT_EQ(C.Linhas(), vLinhas);
  EXPECT_EQ(C.Flag(), 0);
  EXPECT_TRUE(Sobras().isEmpty()) << Sobras().join(' ').toStdString();

  // Each moment rebuilt as it was.
  const struct {
    QString Arquivo;
    qint64 Um, Dois;
  } vCasos[] = {{a0, 0, 0}, {a1, 1, 0}, {a2, 1, 1}};
  int n = 0;
  for (const auto &c : vCasos) {
    const QString vBanco = Restaurados() + QString("m%1.fdb").arg(n++);
    const TSaidaProcesso r = Rodar({"--restaurar-ate", Momento(c.Arquivo), vBanco});
    ASSERT_EQ(r.Codigo, 0) << r.Erro.toStdString();
    EXPECT_TRUE(r.Saida.contains(Pasta1() + c.Arquivo)) << r.Saida.toStdString();
    EXPECT_TRUE(r.Erro.contains("Momento restaurado: " + Momento(c.Arquivo)))
        << r.Erro.toStdString();
    EXPECT_EQ(ComId(vBanco, -1), c.Um) << c.Arquivo.toStdString();
    EXPECT_EQ(ComId(vBanco, -2), c.Dois) << c.Arquivo.toStdString();
    EXPECT_EQ(ComId(vBanco, 2000), 1);
    EXPECT_TRUE(QDir(Restaurados()).entryList({"*.tmp"}, QDir::Files).isEmpty());
  }
  // A moment between two increments gets the older one.
  {
    const QDateTime m = QDateTime::fromString(Momento(a2), "yyyy-MM-dd HH:mm:ss").addSecs(-1);
    const QString vBanco = Restaurados() + "entre.fdb";
    const TSaidaProcesso r = Rodar({"--restaurar-ate", m.toString("yyyy-MM-dd HH:mm:ss"), vBanco});
    ASSERT_EQ(r.Codigo, 0) << r.Erro.toStdString();
    EXPECT_EQ(ComId(vBanco, -1), 1);
    EXPECT_EQ(ComId(vBanco, -2), 0);
  }
  // Refused: an existing target (left as it was), a moment before the first
  // increment, a moment that is no moment.
  teste::EscreverArquivo(Restaurados() + "existe.fdb", "meu");
  TSaidaProcesso r = Rodar({"--restaurar-ate", Momento(a2), Restaurados() + "existe.fdb"});
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_EQ(teste::LerArquivo(Restaurados() + "existe.fdb"), QByteArray("meu"));
  r = Rodar({"--restaurar-ate", "2001-01-01 00:00", Restaurados() + "antes.fdb"});
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_TRUE(r.Erro.contains("Nenhum incremento verificado cobre o momento 2001-01-01 00:00:00"))
      << r.Erro.toStdString();
  EXPECT_FALSE(QFileInfo::exists(Restaurados() + "antes.fdb"));
  r = Rodar({"--restaurar-ate", "ontem", Restaurados() + "x.fdb"});
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_TRUE(r.Erro.contains("Momento inválido")) << r.Erro.toStdString();
  // The first destination lost: the second one serves.
  QDir(Pasta1()).removeRecursively();
  const QString vDoSegundo = Restaurados() + "segundo.fdb";
  r = Rodar({"--restaurar-ate", Momento(a1), vDoSegundo});
  ASSERT_EQ(r.Codigo, 0) << r.Erro.toStdString();
  EXPECT_TRUE(r.Saida.contains(Pasta2() + a1)) << r.Saida.toStdString();
  EXPECT_EQ(ComId(vDoSegundo, -1), 1);
  EXPECT_EQ(C.Linhas(), vLinhas);
}

TEST_F(TCliIncrementalTeste, NivelZeroAlheioOuCopiaCompletaRecomecamACadeia) {
  const QString a0 = Incremento();
  ASSERT_TRUE(a0.endsWith("_nivel0.zip"));
  // The suite's own tools take a level 0 of their own.
  TServicoFirebird s;
  s.Usuario = teste::Usuario();
  s.Senha = teste::Senha();
  s.Host = "127.0.0.1";
  const QString vAlheio = C.Banco.PastaBanco() + "da_suite.nbk";
  s.BackupNivel(C.Banco.Arquivo(), vAlheio, 0);
  const QString b0 = Incremento();
  EXPECT_TRUE(b0.endsWith("_nivel0.zip")) << b0.toStdString();
  const QString b1 = Incremento();
  EXPECT_TRUE(b1.endsWith("_nivel1.zip")) << b1.toStdString();
  EXPECT_EQ(Estado().Lista.last().Base, b0);
  // A nightly copy that ends "OK" is a new base too.
  const TSaidaProcesso r = Rodar({});
  ASSERT_EQ(r.Codigo, 0) << r.Erro.toStdString();
  const QString c0 = Incremento();
  EXPECT_TRUE(c0.endsWith("_nivel0.zip")) << c0.toStdString();
  EXPECT_TRUE(QFileInfo::exists(vAlheio));
}

TEST_F(TCliIncrementalTeste, OutraExecucaoEmAndamentoRecusaSemSobreposicao) {
  C.OutroComputadorExecutando();
  const TSaidaProcesso r = Rodar({"--incremental"});
  EXPECT_EQ(r.Codigo, 2) << r.Saida.toStdString() << r.Erro.toStdString();
  EXPECT_FALSE(QFileInfo::exists(Pasta1()));
  EXPECT_EQ(C.Banco.Inteiro("SELECT COUNT(*) FROM RDB$BACKUP_HISTORY"), 0);
  C.OutroComputadorParou();
  // The flag the other computer left is released by the next one.
  EXPECT_TRUE(Incremento().endsWith("_nivel0.zip"));
  EXPECT_EQ(C.Flag(), 0);
}

TEST_F(TCliIncrementalTeste, Kill9DuranteIncrementoDeixaOServidorEOBancoUtilizaveis) {
  C.Encher(200000);
  QProcess p;
  p.setProcessEnvironment(teste::AmbientePadrao());
  p.start(FPrograma, {"--incremental"});
  ASSERT_TRUE(p.waitForStarted());
  // Killed once the server's copy has its file.
  const bool vComecou = teste::EsperarAte([&] { return !Sobras().isEmpty(); }, 60000);
  ::kill(pid_t(p.processId()), SIGKILL);
  p.waitForFinished();
  EXPECT_TRUE(vComecou);
  // The server finishes or drops the copy itself and still answers.
  EXPECT_TRUE(teste::EsperarAte([&] { return EstadoBackup() == 0; }, 30000));
  auto c = C.Banco.NovaConexao();
  EXPECT_TRUE(c->Conectado());
  C.Banco.Executar("INSERT INTO hospedes VALUES (-3, 'depois do kill')");
  // The next one works by itself and clears what the killed one left.
  const QString a = Incremento();
  EXPECT_TRUE(a.endsWith(".zip"));
  EXPECT_TRUE(Sobras().isEmpty()) << Sobras().join(' ').toStdString();
  EXPECT_EQ(C.Flag(), 0);
  const QString vBanco = Restaurados() + "k.fdb";
  const TSaidaProcesso r = Rodar({"--restaurar-ate", Momento(a), vBanco});
  ASSERT_EQ(r.Codigo, 0) << r.Erro.toStdString();
  EXPECT_EQ(ComId(vBanco, -3), 1);
}

TEST_F(TCliIncrementalTeste, ArquivoDanificadoFalhaAProvaERestauracaoAnteriorFunciona) {
  const QString a0 = Incremento();
  C.Banco.Executar("INSERT INTO hospedes VALUES (-1, 'Check-in das 10h')");
  const QString a1 = Incremento();
  ASSERT_TRUE(a1.endsWith("_nivel1.zip"));
  // The level 1 damaged where it lies: its moment cannot be rebuilt, the
  // earlier one still can, and nothing is left of the failed rebuild.
  {
    QFile f(Pasta1() + a1);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(f.size() / 2);
    f.write(QByteArray(64, '\x33'));
  }
  QFile::remove(Pasta2() + a1);
  TSaidaProcesso r = Rodar({"--restaurar-ate", Momento(a1), Restaurados() + "d1.fdb"});
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_FALSE(QFileInfo::exists(Restaurados() + "d1.fdb"));
  r = Rodar({"--restaurar-ate", Momento(a0), Restaurados() + "d0.fdb"});
  ASSERT_EQ(r.Codigo, 0) << r.Erro.toStdString();
  EXPECT_EQ(ComId(Restaurados() + "d0.fdb", -1), 0);

  // A damaged base: the next level 1's proof fails, it is kept as not
  // verified, and the increment after it starts a new chain.
  {
    QFile f(Pasta1() + a0);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(f.size() / 2);
    f.write(QByteArray(64, '\x33'));
  }
  QThread::msleep(1100);
  r = Rodar({"--incremental"});
  EXPECT_EQ(r.Codigo, 1) << r.Saida.toStdString();
  EXPECT_TRUE(r.Erro.contains("Falha ao verificar o incremento")) << r.Erro.toStdString();
  const QStringList vNaoVerificados = QDir(Pasta1()).entryList({"*_nao_verificado.zip"});
  ASSERT_EQ(vNaoVerificados.size(), 1);
  EXPECT_TRUE(vNaoVerificados[0].contains("_nivel1_"));
  EXPECT_FALSE(QFileInfo::exists(Pasta2() + vNaoVerificados[0]));
  EXPECT_TRUE(Estado().ProximoNivel0);
  EXPECT_TRUE(Sobras().isEmpty()) << Sobras().join(' ').toStdString();
  const QString b0 = Incremento();
  EXPECT_TRUE(b0.endsWith("_nivel0.zip")) << b0.toStdString();
  EXPECT_FALSE(Estado().ProximoNivel0);
}

TEST_F(TCliIncrementalTeste, CadeiaCifradaAbreNo7ZipComASenha) {
  const QString cSenha = "Cofre do hotel 2027";
  C.Banco.EscreverConfigInstalacao(C.Banco.ConfigInstalacaoPadrao() +
                                   "[PORTAL]\r\nOFFSET_CIFRA=17\r\n[BACKUP]\r\nSENHA_ARQUIVO=" +
                                   TCrypt::Encrypt(cSenha, 17, 0) + "\r\n");
  const QString a0 = Incremento();
  C.Banco.Executar("INSERT INTO hospedes VALUES (-1, 'cifrado')");
  const QString a1 = Incremento();
  for (const QString &a : {a0, a1}) {
    EXPECT_EQ(teste::Executar("7z", {"t", "-p" + cSenha, Pasta1() + a}).Codigo, 0);
    EXPECT_NE(teste::Executar("7z", {"t", "-poutra", Pasta1() + a}).Codigo, 0);
  }
  const QString vBanco = Restaurados() + "c.fdb";
  const TSaidaProcesso r = Rodar({"--restaurar-ate", Momento(a1), vBanco});
  ASSERT_EQ(r.Codigo, 0) << r.Erro.toStdString();
  EXPECT_EQ(ComId(vBanco, -1), 1);
}

TEST_F(TCliIncrementalTeste, StatusEMetricasMostramOUltimoIncrementoVerificado) {
  QDir().mkpath(C.Banco.Raiz() + "prom");
  C.Banco.EscreverConfigInstalacao(C.Banco.ConfigInstalacaoPadrao() +
                                   "[MONITORAMENTO]\r\nPASTA_PROMETHEUS=" + C.Banco.Raiz() +
                                   "prom\r\n[INCREMENTAL]\r\nJANELA=00:00-23:59\r\n");
  ASSERT_EQ(Rodar({}).Codigo, 0);
  // Before any increment, the report is the one it always was.
  TSaidaProcesso r = Rodar({"--status"});
  EXPECT_EQ(r.Codigo, 0) << r.Saida.toStdString();
  EXPECT_FALSE(r.Saida.contains("incremento")) << r.Saida.toStdString();
  const QString a0 = Incremento();
  r = Rodar({"--status"});
  EXPECT_EQ(r.Codigo, 0) << r.Saida.toStdString();
  EXPECT_TRUE(r.Saida.split('\n')[0].contains(" incremento=")) << r.Saida.toStdString();
  EXPECT_TRUE(r.Saida.contains("Último incremento verificado: ")) << r.Saida.toStdString();
  EXPECT_TRUE(r.Saida.contains(a0)) << r.Saida.toStdString();
  r = Rodar({"--status", "--json"});
  const QJsonObject o = QJsonDocument::fromJson(r.Saida.toUtf8()).object();
  EXPECT_EQ(o["incremento"].toObject()["arquivo"].toString(), a0) << r.Saida.toStdString();
  EXPECT_EQ(o["incremento"].toObject()["nivel"].toInt(), 0);
  EXPECT_EQ(o["incremento"].toObject()["tamanho_bytes"].toDouble(),
            double(QFileInfo(Pasta1() + a0).size()));

  // The metrics: the increment's series, kept by the next full run.
  const QString vProm = C.Banco.Raiz() + "prom/orvobackup.prom";
  const auto Serie = [&](const QString &pNome) {
    for (const QString &l : QString::fromUtf8(teste::LerArquivo(vProm)).split('\n'))
      if (l.startsWith(pNome + "{"))
        return l.section(' ', -1);
    return QString();
  };
  const qint64 vEpoca =
      QDateTime::fromString(Momento(a0), "yyyy-MM-dd HH:mm:ss").toSecsSinceEpoch();
  EXPECT_EQ(Serie("orvobackup_incremento_ultimo_timestamp_seconds"), QString::number(vEpoca));
  EXPECT_EQ(Serie("orvobackup_incremento_tamanho_bytes"),
            QString::number(QFileInfo(Pasta1() + a0).size()));
  EXPECT_EQ(Serie("orvobackup_incremento_sucesso"), "1");
  EXPECT_FALSE(Serie("orvobackup_last_run_success").isEmpty());
  ASSERT_EQ(Rodar({}).Codigo, 0);
  EXPECT_EQ(Serie("orvobackup_incremento_ultimo_timestamp_seconds"), QString::number(vEpoca));
  EXPECT_EQ(Serie("orvobackup_last_run_success"), "1");

  // Three hours without a proven increment inside the window: WARNING.
  auto e = Estado();
  e.Lista.last().Momento = e.Lista.last().Momento.addSecs(-3 * 3600);
  incrementos::GravarEstado(e, C.Banco.PastaExecutavel() + "orvobackup_incrementos.json");
  r = Rodar({"--status"});
  EXPECT_EQ(r.Codigo, 1) << r.Saida.toStdString();
  EXPECT_TRUE(r.Saida.contains("o último incremento verificado tem mais de 120 minutos"))
      << r.Saida.toStdString();
  // A failed one is told too, and counted in the metrics.
  e.Lista.last().Momento = QDateTime::currentDateTime().addSecs(-60);
  incrementos::GravarEstado(e, C.Banco.PastaExecutavel() + "orvobackup_incrementos.json");
  EXPECT_EQ(Rodar({"--status"}).Codigo, 0);
  C.OutroComputadorExecutando();
  EXPECT_EQ(Rodar({"--incremental"}).Codigo, 2);
  C.OutroComputadorParou();
  QDir(Pasta1()).removeRecursively();
  teste::EscreverArquivo(C.Destino1() + "incremental", "um arquivo no lugar da pasta");
  QThread::msleep(1100);
  r = Rodar({"--incremental"});
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_EQ(Serie("orvobackup_incremento_sucesso"), "0");
  EXPECT_EQ(Serie("orvobackup_incremento_ultimo_timestamp_seconds"),
            QString::number(e.Lista.last().Momento.toSecsSinceEpoch()));
  EXPECT_TRUE(Sobras().isEmpty()) << Sobras().join(' ').toStdString();
}

TEST_F(TCliIncrementalTeste, DestinoCheioMantemOsIncrementosAnterioresENadaPelaMetade) {
  teste::TMontagem vDisco;
  const QString vPasta = C.Banco.Raiz() + "pequeno/";
  if (!vDisco.Montar({"-t", "tmpfs", "-o", "size=4m,mode=0777", "tmpfs"}, vPasta))
    GTEST_SKIP() << "sem permissão para montar um tmpfs";
  C.DefinirDestinos(vPasta, "");
  const QString a0 = Incremento();
  ASSERT_TRUE(a0.endsWith("_nivel0.zip"));
  const QByteArray vBase = teste::LerArquivo(vPasta + "incremental/" + a0);
  // The rest of the disk taken, and a change that makes the level 1 big
  // enough not to fit.
  {
    QFile f(vPasta + "enchimento");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray b(64 * 1024, '\x11');
    while (f.write(b) == b.size()) {
    }
  }
  C.Banco.Executar("UPDATE hospedes SET nome = nome || ' atualizado'");
  QThread::msleep(1100);
  const TSaidaProcesso r = Rodar({"--incremental"});
  EXPECT_EQ(r.Codigo, 1) << r.Saida.toStdString();
  EXPECT_TRUE(r.Erro.contains("Não há espaço disponível no dispositivo")) << r.Erro.toStdString();
  // The base is as it was, nothing else is in the folder, and the chain
  // records nothing new.
  EXPECT_EQ(QDir(vPasta + "incremental/").entryList(QDir::Files | QDir::Hidden), QStringList{a0});
  EXPECT_EQ(teste::LerArquivo(vPasta + "incremental/" + a0), vBase);
  EXPECT_EQ(Estado().Lista.size(), 1);
  EXPECT_TRUE(Sobras().isEmpty()) << Sobras().join(' ').toStdString();
  // Room again: the next one works by itself, a level 1 on the same base.
  QFile::remove(vPasta + "enchimento");
  const QString a1 = Incremento();
  EXPECT_TRUE(a1.endsWith("_nivel1.zip")) << a1.toStdString();
  EXPECT_EQ(Estado().Lista.last().Base, a0);
}

TEST_F(TCliIncrementalTeste, RestaurarDeUmNivel1AchaSuaBase) {
  const QString a0 = Incremento();
  C.Banco.Executar("INSERT INTO hospedes VALUES (-1, 'Check-in das 10h')");
  const QString a1 = Incremento();
  ASSERT_TRUE(a1.endsWith("_nivel1.zip"));
  TSaidaProcesso r = Rodar({"--restaurar", Pasta1() + a1, Restaurados() + "n1.fdb"});
  ASSERT_EQ(r.Codigo, 0) << r.Erro.toStdString();
  EXPECT_TRUE(r.Saida.contains("Usando: " + Pasta1() + a0)) << r.Saida.toStdString();
  EXPECT_EQ(ComId(Restaurados() + "n1.fdb", -1), 1);
  // Carried elsewhere, without the state file: the level 0 beside it serves.
  const QString vLevados = C.Banco.Raiz() + "levados/";
  QDir().mkpath(vLevados);
  ASSERT_TRUE(QFile::copy(Pasta1() + a0, vLevados + a0));
  ASSERT_TRUE(QFile::copy(Pasta1() + a1, vLevados + a1));
  QDir(Pasta1()).removeRecursively();
  QDir(Pasta2()).removeRecursively();
  QFile::remove(C.Banco.PastaExecutavel() + "orvobackup_incrementos.json");
  r = Rodar({"--restaurar", vLevados + a1, Restaurados() + "levado.fdb"});
  ASSERT_EQ(r.Codigo, 0) << r.Erro.toStdString();
  EXPECT_TRUE(r.Saida.contains("Usando: " + vLevados + a0)) << r.Saida.toStdString();
  EXPECT_EQ(ComId(Restaurados() + "levado.fdb", -1), 1);
  // A level 1 with no level 0 before it is refused, nothing created.
  QFile::remove(vLevados + a0);
  r = Rodar({"--restaurar", vLevados + a1, Restaurados() + "sem_base.fdb"});
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_TRUE(r.Erro.contains("nível 0")) << r.Erro.toStdString();
  EXPECT_FALSE(QFileInfo::exists(Restaurados() + "sem_base.fdb"));
}

TEST_F(TCliIncrementalTeste, BancoDeixadoEmEstadoDeCopiaEhLiberadoPeloProximo) {
  // What a server stopped in the middle of a page-level copy leaves: the
  // database locked for a copy, its changes going to the delta file.
  C.Banco.Executar("ALTER DATABASE BEGIN BACKUP");
  ASSERT_EQ(EstadoBackup(), 1);
  C.Banco.Executar("INSERT INTO hospedes VALUES (-4, 'durante o bloqueio')");
  const QString a = Incremento();
  EXPECT_TRUE(a.endsWith("_nivel0.zip")) << a.toStdString();
  EXPECT_EQ(EstadoBackup(), 0);
  const QString vBanco = Restaurados() + "liberado.fdb";
  const TSaidaProcesso r = Rodar({"--restaurar-ate", Momento(a), vBanco});
  ASSERT_EQ(r.Codigo, 0) << r.Erro.toStdString();
  EXPECT_EQ(ComId(vBanco, -4), 1);
}

} // namespace
