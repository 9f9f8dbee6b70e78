// orvobackup-cli run as a user runs it: from its own folder, with the suite's
// settings beside it, against the real server.
#include "uArquivoZip.h"
#include "uBancoTeste.h"
#include "uCancelamento.h"
#include "uCenarioBackup.h"
#include "uEncaminhador.h"
#include "uExecucaoBackup.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using teste::TSaidaProcesso;

class TCliTeste : public ::testing::Test {
protected:
  void SetUp() override {
    FPrograma = C.Banco.PastaExecutavel() + "orvobackup-cli";
    ASSERT_TRUE(QFile::copy(ORVO_CLI, FPrograma));
  }
  TSaidaProcesso Rodar(const QStringList &pArgumentos = {}) {
    return teste::Executar(FPrograma, pArgumentos);
  }
  // Starts the program and returns once its log shows pTexto (null if it
  // ended first); pSaida receives the log so far.
  std::unique_ptr<QProcess> IniciarAte(const QString &pTexto, QString &pSaida,
                                       const QStringList &pArgumentos = {}) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment vAmbiente = QProcessEnvironment::systemEnvironment();
    vAmbiente.insert("ISC_USER", teste::Usuario());
    vAmbiente.insert("ISC_PASSWORD", teste::Senha());
    vAmbiente.insert("LANG", "pt_BR.UTF-8");
    p->setProcessEnvironment(vAmbiente);
    p->start(FPrograma, pArgumentos);
    QByteArray vSaida;
    while (!vSaida.contains(pTexto.toUtf8())) {
      if (!p->waitForReadyRead(60000)) {
        pSaida = QString::fromUtf8(vSaida);
        p->kill();
        p->waitForFinished();
        return nullptr;
      }
      vSaida += p->readAllStandardOutput();
    }
    pSaida = QString::fromUtf8(vSaida);
    return p;
  }
  // A big backup file read through the network folder: the archive then
  // takes long enough to write for the cases that need a run in progress.
  void FonteGrande(qint64 pTamanho) {
    const QString vRede = C.Banco.Raiz() + "rede/";
    QDir().mkpath(vRede);
    teste::EscreverArquivo(vRede + "orvo.fbk", teste::BytesAleatorios(pTamanho));
    C.DefinirPastaRede(vRede);
  }
  QStringList SobrasNoDestino() const {
    QStringList v = QDir(C.Destino1()).entryList(QDir::Files | QDir::Hidden);
    v.removeAll(teste::TCenarioBackup::NomeArquivoSemana());
    return v;
  }

  // The installation's settings file owned by pConta, still owner-only: the
  // account the program runs as reads its own settings.
  void DarConfiguracaoA(const char *pConta) {
    const passwd *vConta = ::getpwnam(pConta);
    ASSERT_NE(vConta, nullptr);
    ASSERT_EQ(::chown(QFile::encodeName(C.Banco.PastaExecutavel() + "orvobackup.ini").constData(),
                      vConta->pw_uid, vConta->pw_gid),
              0);
  }

  teste::TCenarioBackup C;
  QString FPrograma;
};

TEST_F(TCliTeste, AjudaEOpcaoDesconhecida) {
  const TSaidaProcesso a = Rodar({"--help"});
  EXPECT_EQ(a.Codigo, 0);
  EXPECT_TRUE(a.Saida.startsWith("Uso: orvobackup-cli [--verificar]")) << a.Saida.toStdString();
  EXPECT_TRUE(a.Saida.contains("--verificar"));
  EXPECT_TRUE(a.Saida.contains("--restaurar ARQUIVO.zip DESTINO.fdb"));
  EXPECT_TRUE(a.Saida.contains("--status [--aviso HORAS] [--critico HORAS] [--json]"));
  EXPECT_TRUE(a.Saida.contains("--idade-maxima"));
  const TSaidaProcesso b = Rodar({"--sem-sentido"});
  EXPECT_EQ(b.Codigo, 1);
  EXPECT_TRUE(b.Erro.contains("--sem-sentido"));
  // Options that do not go together, or lack their values, run nothing.
  // With --status the answer is a monitoring plugin's UNKNOWN (3).
  const struct {
    QStringList Argumentos;
    int Codigo;
  } vErradas[] = {{{"--restaurar", "x.zip"}, 1},
                  {{"--status", "--verificar"}, 3},
                  {{"--status", "--idade-maxima", "zero"}, 3},
                  {{"--idade-maxima", "3"}, 1},
                  {{"--aviso", "3"}, 1},
                  {{"--json"}, 1}};
  for (const auto &v : vErradas) {
    const TSaidaProcesso e = Rodar(v.Argumentos);
    EXPECT_EQ(e.Codigo, v.Codigo) << v.Argumentos.join(' ').toStdString();
    EXPECT_TRUE(e.Erro.contains("Uso: orvobackup-cli")) << v.Argumentos.join(' ').toStdString();
    EXPECT_EQ(e.Saida.startsWith("ORVOBACKUP UNKNOWN - "), v.Codigo == 3)
        << v.Argumentos.join(' ').toStdString() << e.Saida.toStdString();
  }
  EXPECT_EQ(C.Linhas(), 0);
}

TEST_F(TCliTeste, CopiaBoaSaiComZeroEMostraOArquivo) {
  const TSaidaProcesso r = Rodar();
  ASSERT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
  const QStringList vLinhas = r.Saida.split(u'\n');
  EXPECT_TRUE(vLinhas.first().startsWith("gbak:"));
  const int i = vLinhas.indexOf("");
  ASSERT_GT(i, 0);
  EXPECT_TRUE(vLinhas[i + 1].startsWith(QString("Compressão iniciada: ")));
  EXPECT_TRUE(vLinhas[i + 2].startsWith(QString("Compressão Finalizada: ")));
  EXPECT_EQ(vLinhas[i + 4], "Backup finalizado!");
  EXPECT_TRUE(r.Erro.contains(QString("Cópia de segurança realizada com sucesso!")));
  // The archive's path is the last line of standard output, where a script
  // that captures it finds it.
  EXPECT_EQ(vLinhas.last(), "");
  EXPECT_EQ(vLinhas[vLinhas.size() - 2], "Arquivo: " + C.Arquivo1()) << r.Saida.toStdString();
  EXPECT_FALSE(r.Erro.contains("Arquivo: ")) << r.Erro.toStdString();
  EXPECT_EQ(C.Linhas(), 1);
  EXPECT_EQ(C.Coluna("bkp_status"), "OK");
  EXPECT_EQ(C.Flag(), 0);
  EXPECT_TRUE(teste::ZipIntegro(C.Arquivo1()));
  qint64 vHoteis = 0;
  EXPECT_EQ(teste::RestaurarComGbak(C.Arquivo1(), C.Banco.Raiz() + "gbak", vHoteis), 0);
  EXPECT_EQ(vHoteis, 1);
}

TEST_F(TCliTeste, VerificarRestauraACopia) {
  const TSaidaProcesso r = Rodar({"--verificar"});
  EXPECT_EQ(r.Codigo, 0) << r.Erro.toStdString();
  EXPECT_TRUE(r.Erro.contains("Dados verificados com sucesso!")) << r.Erro.toStdString();
  EXPECT_FALSE(QFileInfo::exists(C.Banco.PastaBanco() + "orvo_restaurado.fdb"));

  C.Banco.EscreverConfigInstalacao("[BANCO]\r\nUSUARIO=" + teste::Usuario() + "\r\nSENHA=" +
                                   teste::Senha() + "\r\nSENHA_RESTAURACAO=errada\r\n");
  const TSaidaProcesso f = Rodar({"--verificar"});
  EXPECT_EQ(f.Codigo, 1);
  EXPECT_TRUE(f.Erro.contains(QString("Falha ao verificar dados!"))) << f.Erro.toStdString();
  EXPECT_EQ(C.Coluna("bkp_status"), "FALHA");
}

TEST_F(TCliTeste, VerificarComoUsuarioComum) {
  // The server runs as a user of its own and writes orvo.fbk; the program as
  // an ordinary user that may write the database folder and the destination.
  if (::geteuid() != 0)
    GTEST_SKIP() << "switching to an ordinary user needs root";
  const passwd *vUsuario = ::getpwnam("nobody");
  if (!vUsuario || teste::Executar("runuser", {"-u", "nobody", "--", "true"}).Codigo != 0)
    GTEST_SKIP() << "no ordinary user to run as";
  ::chmod(QFile::encodeName(C.Destino1()).constData(), 0777);
  DarConfiguracaoA("nobody");
  const TSaidaProcesso r =
      teste::Executar("runuser", {"-u", "nobody", "--", FPrograma, "--verificar"});
  EXPECT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
  EXPECT_TRUE(r.Erro.contains("Dados verificados com sucesso!")) << r.Erro.toStdString();
  EXPECT_EQ(C.Coluna("bkp_status"), "OK");
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(C.Arquivo1()).constData(), &st), 0);
  EXPECT_EQ(st.st_uid, vUsuario->pw_uid);
  // Only the database and the server's backup file stay in its folder.
  EXPECT_EQ(QDir(C.Banco.PastaBanco()).entryList(QDir::Files),
            (QStringList{"orvo.fbk", "orvo.fdb"}));
  EXPECT_EQ(C.Flag(), 0);
}

// Where last run's orvo.fbk cannot be renamed aside (the program's user may
// not rename in the database folder) or the server may not create a file
// there (only write over its old one), the run writes over it as before: it
// works every time and leaves nothing aside. Where the server may not write
// over it either, the run fails with the old file back in its place.
TEST_F(TCliTeste, PastaDoBancoSemRenomearOuSemCriarGravaSobreOAnterior) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "switching to an ordinary user needs root";
  const passwd *vServidor = ::getpwnam("firebird");
  if (!vServidor || teste::Executar("runuser", {"-u", "nobody", "--", "true"}).Codigo != 0)
    GTEST_SKIP() << "no server user or ordinary user here";
  const uid_t vUidServidor = vServidor->pw_uid;
  const gid_t vGidServidor = vServidor->pw_gid;
  struct TCaso {
    const char *Nome;
    uid_t Dono; // of the database folder, which only its owner may change
    gid_t Grupo;
    bool UsuarioComum;
    bool ServidorGravaSobre; // the server may write over last run's file
    bool Aviso;
  };
  const TCaso vCasos[] = {
      {"o programa não pode renomear", vUidServidor, vGidServidor, true, true, false},
      {"o servidor não pode criar", 0, 0, false, true, true},
      {"o servidor não pode criar nem gravar por cima", 0, 0, false, false, true},
  };
  const QString vPasta = C.Banco.PastaBanco();
  const QByteArray vPastaC = QFile::encodeName(vPasta);
  const QString vFbk = vPasta + "orvo.fbk";
  ::chmod(QFile::encodeName(C.Destino1()).constData(), 0777);
  DarConfiguracaoA("nobody");
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    ASSERT_EQ(Rodar().Codigo, 0);
    const QByteArray vAnterior = teste::LerArquivo(vFbk);
    ASSERT_FALSE(vAnterior.isEmpty());
    const QByteArray vFbkC = QFile::encodeName(vFbk);
    if (!c.ServidorGravaSobre) {
      ASSERT_EQ(::chown(vFbkC.constData(), 0, 0), 0);
      ASSERT_EQ(::chmod(vFbkC.constData(), 0644), 0);
    }
    ASSERT_EQ(::chown(vPastaC.constData(), c.Dono, c.Grupo), 0);
    ASSERT_EQ(::chmod(vPastaC.constData(), 0755), 0);
    const TSaidaProcesso r =
        c.UsuarioComum ? teste::Executar("runuser", {"-u", "nobody", "--", FPrograma}) : Rodar();
    ::chown(vPastaC.constData(), 0, 0);
    ::chmod(vPastaC.constData(), 0777);

    EXPECT_EQ(r.Saida.count(cMsgServidorNaoCriou), c.Aviso ? 1 : 0) << r.Saida.toStdString();
    EXPECT_EQ(QDir(vPasta).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"orvo.fbk", "orvo.fdb"}));
    EXPECT_TRUE(SobrasNoDestino().isEmpty()) << SobrasNoDestino().join(' ').toStdString();
    if (!c.ServidorGravaSobre) {
      EXPECT_EQ(r.Codigo, 1);
      EXPECT_EQ(C.Coluna("bkp_status"), "FALHA");
      EXPECT_TRUE(teste::LerArquivo(vFbk) == vAnterior);
      ::chown(vFbkC.constData(), vUidServidor, vGidServidor);
      continue;
    }
    EXPECT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
    EXPECT_EQ(C.Coluna("bkp_status"), "OK");
    EXPECT_FALSE(teste::LerArquivo(vFbk) == vAnterior);
    const QString vLido = C.Banco.Raiz() + "lido/";
    QDir(vLido).removeRecursively();
    QDir().mkpath(vLido);
    arquivozip::ExtrairTudo(C.Arquivo1(), vLido);
    EXPECT_TRUE(teste::LerArquivo(vLido + "orvo.fbk") == teste::LerArquivo(vFbk));
  }
}

TEST_F(TCliTeste, FlagDeExecucaoVivaSaiComDoisEDeixadoEhLiberado) {
  C.OutroComputadorExecutando();
  const TSaidaProcesso r = Rodar();
  EXPECT_EQ(r.Codigo, 2);
  EXPECT_TRUE(r.Erro.contains(QString("Já existe uma cópia de segurança sendo executada.")))
      << r.Erro.toStdString();
  EXPECT_EQ(C.Linhas(), 0);
  EXPECT_EQ(C.Flag(), 1);

  // That run died: its flag stays set with no lock behind it.
  C.OutroComputadorParou();
  ASSERT_EQ(C.Flag(), 1);
  const TSaidaProcesso b = Rodar();
  EXPECT_EQ(b.Codigo, 0) << b.Erro.toStdString();
  EXPECT_EQ(b.Saida.split(u'\n').first(), cMsgFlagLiberado);
  EXPECT_EQ(C.Coluna("bkp_status"), "OK");
  EXPECT_EQ(C.Flag(), 0);
}

// Started, then stopped by signals when its log reaches pTexto.
struct TCasoSinal {
  const char *Texto;
  std::vector<int> Sinais;
};

// About pMiB MiB of data that the server backs up fast and that Deflate
// cannot shrink: BLOBs of 40,000 random bytes, each one's previous copy out
// of Deflate's 32 KiB reach.
void EncherComBlobs(teste::TCenarioBackup &C, int pMiB) {
  C.Banco.Executar("CREATE TABLE volume (vol_dados BLOB SUB_TYPE 0)");
  C.Banco.Executar(QString("EXECUTE BLOCK AS"
                           " DECLARE a VARCHAR(16000) CHARACTER SET OCTETS = '';"
                           " DECLARE b VARCHAR(16000) CHARACTER SET OCTETS = '';"
                           " DECLARE c VARCHAR(8000) CHARACTER SET OCTETS = '';"
                           " DECLARE d BLOB SUB_TYPE 0; DECLARE i INTEGER = 0; BEGIN"
                           " WHILE (i < 1000) DO BEGIN"
                           " a = a || gen_uuid(); b = b || gen_uuid();"
                           " IF (i < 500) THEN c = c || gen_uuid(); i = i + 1; END"
                           " d = CAST(a AS BLOB SUB_TYPE 0) || b || c; i = 0;"
                           " WHILE (i < %1) DO BEGIN INSERT INTO volume VALUES (:d); i = i + 1; END"
                           " END")
                       .arg(qint64(pMiB) * (1 << 20) / 40000));
}

// One signal stops the run at its next safe point: Ctrl+C at the
// compression, SIGTERM while the server writes its backup, Ctrl+C after the
// server's end while the archive begun alongside it is still being written.
// The database client does not shut the connection underneath it, the
// compression reads no more than a block or two after the signal, the run
// is recorded as interrupted, the flag cleared, last week's archive
// untouched, no temporary file left; the next run works by itself.
TEST_F(TCliTeste, UmSinalInterrompeAExecucaoEmOrdem) {
  const QByteArray vSemanaPassada = teste::BytesAleatorios(300000);
  FonteGrande(64 << 20);
  struct TCaso {
    const char *Texto;
    int Sinal;
    bool Simultanea; // a big backup file the server writes here, beside last run's
  };
  const TCaso vCasos[] = {{"Compressão iniciada", SIGINT, false},
                          {"gbak:", SIGTERM, false},
                          {"Compressão iniciada", SIGINT, true}};
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE((c.Texto + QString(c.Simultanea ? " (simultânea)" : "")).toStdString());
    const QByteArray vFbk = QFile::encodeName(C.Banco.PastaBanco() + "orvo.fbk");
    struct stat vAnterior {};
    if (c.Simultanea) {
      C.DefinirPastaRede("");
      EncherComBlobs(C, 128);
      teste::EscreverArquivo(C.Banco.PastaBanco() + "orvo.fbk", teste::BytesAleatorios(1 << 20));
      ASSERT_EQ(::stat(vFbk.constData(), &vAnterior), 0);
    }
    teste::EscreverArquivo(C.Arquivo1(), vSemanaPassada);
    const qint64 vAntes = C.Linhas();
    QString vSaida;
    auto p = IniciarAte(c.Texto, vSaida);
    ASSERT_TRUE(p) << vSaida.toStdString();
    const qint64 vPid = p->processId();
    ::kill(pid_t(vPid), c.Sinal);
    const qint64 vLidosNoSinal = teste::BytesLidos(QString::number(vPid));
    qint64 vLidos = vLidosNoSinal;
    for (int i = 0; i < 24000 && !p->waitForFinished(5); ++i)
      vLidos = std::max(vLidos, teste::BytesLidos(QString::number(vPid)));
    ASSERT_EQ(p->state(), QProcess::NotRunning);
    vSaida += QString::fromUtf8(p->readAllStandardOutput());
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 1) << p->readAllStandardError().toStdString();
    EXPECT_LT(vLidos - vLidosNoSinal, qint64(64) << 20);
    EXPECT_TRUE(vSaida.contains(ECancelado().Mensagem())) << vSaida.toStdString();
    EXPECT_EQ(C.Linhas(), vAntes + 1);
    EXPECT_EQ(C.Coluna("bkp_status"), "FALHA");
    EXPECT_EQ(C.Coluna("bkp_motivo"), ECancelado().Mensagem().left(100));
    EXPECT_EQ(C.Flag(), 0);
    EXPECT_EQ(teste::LerArquivo(C.Arquivo1()), vSemanaPassada);
    EXPECT_TRUE(SobrasNoDestino().isEmpty()) << SobrasNoDestino().join(' ').toStdString();
    EXPECT_EQ(QDir(C.Banco.PastaBanco()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"orvo.fbk", "orvo.fdb"}));
    if (c.Simultanea) {
      // Last run's file was renamed aside and the server made a new one:
      // the archive was being written alongside it.
      struct stat vNovo {};
      ASSERT_EQ(::stat(vFbk.constData(), &vNovo), 0);
      EXPECT_NE(vNovo.st_ino, vAnterior.st_ino);
    }
  }

  const TSaidaProcesso r = Rodar();
  EXPECT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
  EXPECT_EQ(C.Coluna("bkp_status"), "OK");
  EXPECT_TRUE(teste::ZipIntegro(C.Arquivo1()));
  EXPECT_TRUE(SobrasNoDestino().isEmpty()) << SobrasNoDestino().join(' ').toStdString();
}

// Ctrl+C while the server restores the new archive as a test, fed from it:
// the run ends within a generous bound and the server's restore with it; no
// scratch database nor anything of the backup is left, last week's archive
// is untouched, and the next verified run passes by itself.
TEST_F(TCliTeste, CtrlCNaRestauracaoDeTesteNadaFicaEAProximaPassa) {
  EncherComBlobs(C, 64);
  const QByteArray vSemanaPassada = teste::BytesAleatorios(300000);
  teste::EscreverArquivo(C.Arquivo1(), vSemanaPassada);
  const QString vRascunho = C.Banco.PastaBanco() + "orvo_restaurado.fdb";
  QString vSaida;
  auto p = IniciarAte("Compressão Finalizada", vSaida, {"--verificar"});
  ASSERT_TRUE(p) << vSaida.toStdString();
  while (!QFileInfo::exists(vRascunho) && p->state() != QProcess::NotRunning)
    ::usleep(200);
  ASSERT_EQ(p->state(), QProcess::Running) << "the verification ended before the signal";
  ::kill(pid_t(p->processId()), SIGINT);
  QElapsedTimer vRelogio;
  vRelogio.start();
  ASSERT_TRUE(p->waitForFinished(60000));
  EXPECT_LT(vRelogio.elapsed(), 10000);
  vSaida += QString::fromUtf8(p->readAllStandardOutput());
  EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p->exitCode(), 1);
  EXPECT_TRUE(vSaida.contains(ECancelado().Mensagem())) << vSaida.toStdString();
  // The server's restore was cut short, not followed to its end.
  EXPECT_FALSE(vSaida.contains("gbak:finishing, closing, and going home")) << vSaida.toStdString();
  EXPECT_EQ(C.Coluna("bkp_status"), "FALHA");
  EXPECT_EQ(C.Flag(), 0);
  EXPECT_TRUE(teste::LerArquivo(C.Arquivo1()) == vSemanaPassada);
  EXPECT_EQ(QDir(C.Banco.PastaBanco()).entryList(QDir::Files | QDir::Hidden),
            (QStringList{"orvo.fbk", "orvo.fdb"}));
  EXPECT_TRUE(QDir(C.Destino1()).entryList({"*.tmp*"}, QDir::Files | QDir::Hidden).isEmpty());

  const TSaidaProcesso r = Rodar({"--verificar"});
  EXPECT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
  EXPECT_EQ(C.Coluna("bkp_status"), "OK");
  EXPECT_TRUE(r.Erro.contains("Dados verificados com sucesso!")) << r.Erro.toStdString();
  EXPECT_EQ(QDir(C.Banco.PastaBanco()).entryList(QDir::Files | QDir::Hidden),
            (QStringList{"orvo.fbk", "orvo.fdb"}));
}

// Killed in the middle of the compression (kill -9, or a second signal that
// ends it at once): the flag stays set with no live run behind it, and the
// next run releases it, says so in its log and backs up.
TEST_F(TCliTeste, ExecucaoMortaNaoImpedeAProxima) {
  FonteGrande(64 << 20);
  const TCasoSinal vCasos[] = {{"Compressão iniciada", {SIGKILL}},
                               {"Compressão iniciada", {SIGINT, SIGTERM}}};
  for (const TCasoSinal &c : vCasos) {
    SCOPED_TRACE(c.Sinais.size());
    const qint64 vAntes = C.Linhas();
    QString vSaida;
    auto p = IniciarAte(c.Texto, vSaida);
    ASSERT_TRUE(p) << vSaida.toStdString();
    for (int s : c.Sinais)
      ::kill(pid_t(p->processId()), s);
    ASSERT_TRUE(p->waitForFinished(30000));
    EXPECT_EQ(p->exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(C.Linhas(), vAntes);
    EXPECT_EQ(C.Flag(), 1);
    // The status tells that flag from a live run's and leaves it alone.
    const TSaidaProcesso vStatus = Rodar({"--status"});
    EXPECT_TRUE(vStatus.Saida.contains("em andamento: não, mas a marca de execução ficou ligada"))
        << vStatus.Saida.toStdString() << vStatus.Erro.toStdString();
    EXPECT_EQ(C.Flag(), 1);

    const TSaidaProcesso r = Rodar();
    EXPECT_EQ(r.Codigo, 0) << r.Erro.toStdString();
    EXPECT_EQ(r.Saida.split(u'\n').first(), cMsgFlagLiberado);
    EXPECT_EQ(C.Linhas(), vAntes + 1);
    EXPECT_EQ(C.Coluna("bkp_status"), "OK");
    EXPECT_EQ(C.Flag(), 0);
  }
}

TEST_F(TCliTeste, FalhaSaiComUmEGravaFalha) {
  C.DefinirDestinos(C.Banco.Raiz() + "nao-existe/", "");
  const TSaidaProcesso r = Rodar();
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_TRUE(r.Erro.contains(QString("ATENÇÃO! Cópia de segurança não foi concluída")));
  EXPECT_EQ(C.Coluna("bkp_status"), "FALHA");
  EXPECT_EQ(C.Flag(), 0);

  // No database at all: an error, exit 1, nothing recorded anywhere.
  C.Banco.EscreverOrvoIni("[BD]\r\nCAMBD=" + C.Banco.Raiz() + "outro/\r\nNOMSER=127.0.0.1\r\n");
  const TSaidaProcesso s = Rodar();
  EXPECT_EQ(s.Codigo, 1);
  EXPECT_FALSE(s.Erro.isEmpty());
  EXPECT_EQ(C.Linhas(), 1);
}

// An empty or blank first destination is no folder: the run is refused,
// saying which setting to fill, and no archive is written anywhere (not in
// the folder the program was started from either); once it is filled, the
// next run makes its copy.
TEST_F(TCliTeste, DestinoVazioRecusaACopia) {
  const QString vPartida = C.Banco.Raiz() + "partida/";
  ASSERT_TRUE(QDir().mkpath(vPartida));
  for (const QString &vDestino : {QString(""), QString("   ")}) {
    SCOPED_TRACE(("\"" + vDestino + "\"").toStdString());
    C.DefinirDestinos(vDestino, "");
    const TSaidaProcesso r =
        teste::Executar("bash", {"-c", "cd \"$1\" && exec \"$0\"", FPrograma, vPartida});
    EXPECT_EQ(r.Codigo, 1);
    EXPECT_TRUE(r.Erro.contains(cMsgSemDestino)) << r.Erro.toStdString();
    EXPECT_EQ(C.Coluna("bkp_status"), "FALHA");
    EXPECT_TRUE(QString(cMsgSemDestino).startsWith(C.Coluna("bkp_motivo")))
        << C.Coluna("bkp_motivo").toStdString();
    EXPECT_EQ(C.Coluna("bkp_arquiv"), "");
    EXPECT_EQ(C.Flag(), 0);
    QStringList vArquivos;
    QDirIterator it(C.Banco.Raiz(), {"orvo_*"}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
      vArquivos << it.next();
    EXPECT_TRUE(vArquivos.isEmpty()) << vArquivos.join(' ').toStdString();
  }
  C.DefinirDestinos(C.Destino1(), "");
  const TSaidaProcesso b = Rodar();
  EXPECT_EQ(b.Codigo, 0) << b.Erro.toStdString();
  EXPECT_TRUE(QFileInfo(C.Arquivo1()).isFile());
}

// Settings this account cannot read are said as such, with the file and the
// account, for every command: never the server's refusal of a password that
// is right. Given to that account, the next run works.
TEST_F(TCliTeste, ConfiguracaoIlegivelDizOArquivoEAConta) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "switching to an ordinary user needs root";
  if (!::getpwnam("nobody") ||
      teste::Executar("runuser", {"-u", "nobody", "--", "true"}).Codigo != 0)
    GTEST_SKIP() << "no ordinary user to run as";
  ::chmod(QFile::encodeName(C.Destino1()).constData(), 0777);
  const QString vIni = QDir::toNativeSeparators(C.Banco.PastaExecutavel() + "orvobackup.ini");
  // Without Firebird's own variables: they would stand in for the file's
  // account and hide what the file was for.
  QProcessEnvironment vAmbiente = QProcessEnvironment::systemEnvironment();
  vAmbiente.remove("ISC_USER");
  vAmbiente.remove("ISC_PASSWORD");
  vAmbiente.insert("LANG", "pt_BR.UTF-8");
  const auto Rodar = [&](const QStringList &pArgumentos) {
    return teste::Executar("runuser", QStringList{"-u", "nobody", "--", FPrograma} + pArgumentos,
                           vAmbiente);
  };
  struct TCaso {
    QStringList Argumentos;
    int Codigo;
  };
  for (const TCaso &c : {TCaso{{}, 1}, TCaso{{"--verificar"}, 1}, TCaso{{"--status"}, 3},
                         TCaso{{"--restaurar", C.Arquivo1(), C.Banco.Raiz() + "novo.fdb"}, 1}}) {
    SCOPED_TRACE(c.Argumentos.join(' ').toStdString());
    const TSaidaProcesso r = Rodar(c.Argumentos);
    EXPECT_EQ(r.Codigo, c.Codigo);
    EXPECT_TRUE(r.Erro.contains("\"" + vIni + "\" não pode ser lido pela conta \"nobody\""))
        << r.Erro.toStdString();
    EXPECT_FALSE(r.Erro.contains("password", Qt::CaseInsensitive)) << r.Erro.toStdString();
    EXPECT_FALSE(r.Erro.contains("senha", Qt::CaseInsensitive)) << r.Erro.toStdString();
    if (c.Codigo == 3) {
      EXPECT_TRUE(r.Saida.startsWith("ORVOBACKUP UNKNOWN - ")) << r.Saida.toStdString();
    }
  }
  EXPECT_EQ(C.Linhas(), 0);
  EXPECT_EQ(C.Flag(), 0);
  EXPECT_FALSE(QFileInfo::exists(C.Arquivo1()));

  DarConfiguracaoA("nobody");
  const TSaidaProcesso b = Rodar({});
  EXPECT_EQ(b.Codigo, 0) << b.Erro.toStdString();
  EXPECT_EQ(C.Coluna("bkp_status"), "OK");
}

// Started before the server answers (a timer's run at boot): the program
// waits, says so once, and makes its copy as soon as the server answers; one
// that never answers within [BANCO] ESPERA_SERVIDOR_SEGUNDOS is told with the
// server's error, and Ctrl+C ends the wait at once. Nothing is recorded
// without the server.
TEST_F(TCliTeste, EsperaPeloServidorQueAindaNaoResponde) {
  teste::TEncaminhador vRede;
  vRede.Cortar();
  C.Banco.EscreverOrvoIni("[BD]\r\nCAMBD=" + C.Banco.PastaBanco() +
                          "\r\nNOMSER=" + vRede.Servidor() + "\r\n");
  const QByteArray cEspera = QString("Aguardando o servidor Firebird responder").toUtf8();
  QProcessEnvironment vAmbiente = QProcessEnvironment::systemEnvironment();
  vAmbiente.insert("ISC_USER", teste::Usuario());
  vAmbiente.insert("ISC_PASSWORD", teste::Senha());
  vAmbiente.insert("LANG", "pt_BR.UTF-8");
  // Starts the program and returns once it says it waits (its standard
  // error so far in pErro).
  const auto IniciarEsperando = [&](QByteArray &pErro) {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(vAmbiente);
    p->start(FPrograma, {});
    EXPECT_TRUE(teste::EsperarAte(
        [&] {
          p->waitForReadyRead(100);
          pErro += p->readAllStandardError();
          return pErro.contains(cEspera) || p->state() != QProcess::Running;
        },
        60000));
    return p;
  };

  QByteArray vErro;
  auto p = IniciarEsperando(vErro);
  QThread::sleep(5);
  ASSERT_EQ(p->state(), QProcess::Running) << vErro.toStdString();
  EXPECT_EQ(C.Linhas(), 0);
  vRede.Restaurar();
  ASSERT_TRUE(p->waitForFinished(120000));
  vErro += p->readAllStandardError();
  EXPECT_EQ(p->exitCode(), 0) << vErro.toStdString();
  EXPECT_EQ(vErro.count(cEspera), 1) << vErro.toStdString();
  EXPECT_TRUE(vErro.contains("(até 120 s)")) << vErro.toStdString();
  EXPECT_EQ(C.Coluna("bkp_status"), "OK");

  // Never answers: the wait ends at its limit with the server's error.
  C.Banco.EscreverConfigInstalacao(C.Banco.ConfigInstalacaoPadrao() +
                                   "\n[BANCO]\nESPERA_SERVIDOR_SEGUNDOS=3\n");
  vRede.Cortar();
  const TSaidaProcesso r = Rodar();
  EXPECT_EQ(r.Codigo, 1);
  EXPECT_EQ(r.Erro.count(QString::fromUtf8(cEspera)), 1) << r.Erro.toStdString();
  EXPECT_TRUE(r.Erro.contains("(até 3 s)")) << r.Erro.toStdString();
  EXPECT_EQ(C.Linhas(), 1);

  // Ctrl+C while it waits: it ends now, not at the limit.
  C.Banco.EscreverConfigInstalacao(C.Banco.ConfigInstalacaoPadrao() +
                                   "\n[BANCO]\nESPERA_SERVIDOR_SEGUNDOS=600\n");
  QByteArray vErro2;
  auto q = IniciarEsperando(vErro2);
  ASSERT_EQ(q->state(), QProcess::Running) << vErro2.toStdString();
  ::kill(pid_t(q->processId()), SIGINT);
  ASSERT_TRUE(q->waitForFinished(15000));
  EXPECT_EQ(q->exitCode(), 1);
  vRede.Restaurar();
  EXPECT_EQ(C.Linhas(), 1);
}

// A run that cannot reach its database says what to change, in Portuguese
// and naming the file and key, once, with the server's own text once after
// it; nothing is recorded without the database.
TEST_F(TCliTeste, FalhaDeConexaoDizOQueMudarUmaVez) {
  teste::TEncaminhador vRede;
  vRede.Cortar();
  const QString vExe = C.Banco.PastaExecutavel();
  const QString vOrvoIni = QDir::toNativeSeparators(vExe + "orvo.ini");
  const QString vIni = QDir::toNativeSeparators(vExe + "orvobackup.ini");
  struct TCaso {
    const char *Nome;
    std::function<void()> Preparar;
    QString Causa;
    QString Servidor; // a piece of the server's text
  };
  const QString vOrvoIniBom = C.Banco.OrvoIniPadrao();
  const QString vIniBom = C.Banco.ConfigInstalacaoPadrao();
  const TCaso vCasos[] = {
      {"sem orvo.ini", [&] { QFile::remove(vExe + "orvo.ini"); },
       // The defaults' database: what the server says of it depends on the computer.
       "O arquivo de configurações \"" + vOrvoIni + "\" não existe", ""},
      {"senha errada",
       [&] {
         C.Banco.EscreverConfigInstalacao("[BANCO]\nUSUARIO=" + teste::Usuario() +
                                          "\nSENHA=errada-XYZ\n");
       },
       "O servidor recusou a conta \"" + teste::Usuario() +
           "\" do banco de dados: confira [BANCO] USUARIO e SENHA em \"" + vIni + "\"",
       "password"},
      {"CAMBD errado",
       [&] {
         C.Banco.EscreverOrvoIni("[BD]\r\nCAMBD=" + C.Banco.Raiz() +
                                 "outra/\r\nNOMSER=127.0.0.1\r\n");
       },
       "O servidor não conseguiu abrir o banco de dados \"" + C.Banco.Raiz() +
           "outra/orvo.fdb\": confira [BD] CAMBD em \"" + vOrvoIni + "\"",
       "orvo.fdb"},
      {"servidor que não responde",
       [&] {
         C.Banco.EscreverOrvoIni("[BD]\r\nCAMBD=" + C.Banco.PastaBanco() +
                                 "\r\nNOMSER=" + vRede.Servidor() + "\r\n");
         C.Banco.EscreverConfigInstalacao(vIniBom + "\n[BANCO]\nESPERA_SERVIDOR_SEGUNDOS=0\n");
       },
       "O servidor Firebird \"" + vRede.Servidor() + "\" não responde: confira [BD] NOMSER em \"" +
           vOrvoIni + "\"",
       "network"},
  };
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    C.Banco.EscreverOrvoIni(vOrvoIniBom);
    C.Banco.EscreverConfigInstalacao(vIniBom);
    c.Preparar();
    const TSaidaProcesso r = Rodar();
    const QString vTudo = r.Saida + r.Erro;
    EXPECT_EQ(r.Codigo, 1);
    EXPECT_EQ(vTudo.count(c.Causa), 1) << vTudo.toStdString();
    EXPECT_EQ(vTudo.count(c.Servidor, Qt::CaseInsensitive) >= 1, true) << vTudo.toStdString();
    // The server's line comes once, right after the cause.
    const QString vLinhaServidor = vTudo.section(c.Causa, 1).section(u'\n', 1, 1);
    EXPECT_FALSE(vLinhaServidor.isEmpty()) << vTudo.toStdString();
    EXPECT_EQ(vTudo.count(vLinhaServidor), 1) << vTudo.toStdString();
    EXPECT_FALSE(vTudo.contains("errada-XYZ"));
  }
  C.Banco.EscreverOrvoIni(vOrvoIniBom);
  C.Banco.EscreverConfigInstalacao(vIniBom);
  EXPECT_EQ(C.Linhas(), 0);
  EXPECT_EQ(Rodar().Codigo, 0);
}

TEST_F(TCliTeste, FalhaAoEscreverOArquivoPreservaOArquivoDaSemanaPassada) {
  const QByteArray vSemanaPassada = teste::BytesAleatorios(300000);
  teste::EscreverArquivo(C.Arquivo1(), vSemanaPassada);
  FonteGrande(4 << 20);
  // The process may write no file beyond 1 MiB: the archive's writing fails
  // half-way, as on a full disk.
  const TSaidaProcesso r =
      teste::Executar("bash", {"-c", "trap '' XFSZ; ulimit -f 1024; exec \"$0\"", FPrograma});
  EXPECT_EQ(r.Codigo, 1) << r.Erro.toStdString();
  EXPECT_EQ(C.Coluna("bkp_status"), "FALHA");
  EXPECT_FALSE(C.Coluna("bkp_motivo").isEmpty());
  EXPECT_EQ(C.Coluna("bkp_arquiv"), "");
  EXPECT_EQ(teste::LerArquivo(C.Arquivo1()), vSemanaPassada);
  EXPECT_TRUE(SobrasNoDestino().isEmpty()) << SobrasNoDestino().join(' ').toStdString();
  EXPECT_EQ(C.Flag(), 0);

  // The same run without the limit replaces it.
  const TSaidaProcesso b = Rodar();
  EXPECT_EQ(b.Codigo, 0);
  EXPECT_NE(teste::LerArquivo(C.Arquivo1()), vSemanaPassada);
  EXPECT_TRUE(SobrasNoDestino().isEmpty());
}

TEST_F(TCliTeste, SemConfiguracaoRegionalONomeEADataSaoBrasileiros) {
  // As a scheduled task runs it: no LANG, no LC_* at all (the C locale).
  QProcessEnvironment vAmbiente = teste::AmbientePadrao();
  for (const QString &v : vAmbiente.keys())
    if (v == "LANG" || v == "LANGUAGE" || v.startsWith("LC_"))
      vAmbiente.remove(v);
  // Monday is day 1.
  const char *const cDias[] = {"segunda-feira", "terça-feira", "quarta-feira", "quinta-feira",
                               "sexta-feira",   "sábado",      "domingo"};
  const QDate vAntes = QDate::currentDate();
  const TSaidaProcesso r = teste::Executar(FPrograma, {}, vAmbiente);
  const QDate vDepois = QDate::currentDate();
  ASSERT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();

  const QStringList vArquivos = QDir(C.Destino1()).entryList(QDir::Files);
  ASSERT_EQ(vArquivos.size(), 1) << vArquivos.join(' ').toStdString();
  const QString vEsperadoAntes =
      QString::fromUtf8("orvo_%1.zip").arg(QString::fromUtf8(cDias[vAntes.dayOfWeek() - 1]));
  const QString vEsperadoDepois =
      QString::fromUtf8("orvo_%1.zip").arg(QString::fromUtf8(cDias[vDepois.dayOfWeek() - 1]));
  EXPECT_TRUE(vArquivos[0] == vEsperadoAntes || vArquivos[0] == vEsperadoDepois)
      << vArquivos[0].toStdString();
  EXPECT_EQ(C.Coluna("bkp_arquiv"), C.Destino1() + vArquivos[0]);
  // The log's "now" in the Brazilian short date.
  const QString vInicio = QString::fromUtf8("Compressão iniciada: ");
  const qsizetype i = r.Saida.indexOf(vInicio);
  ASSERT_GE(i, 0) << r.Saida.toStdString();
  const QString vData = r.Saida.mid(i + vInicio.size(), 10);
  EXPECT_TRUE(vData == vAntes.toString("dd/MM/yyyy") || vData == vDepois.toString("dd/MM/yyyy"))
      << vData.toStdString();
}

TEST_F(TCliTeste, DoisProcessosDisputandoOFlagSoUmRoda) {
  FonteGrande(40 << 20);
  QProcessEnvironment vAmbiente = QProcessEnvironment::systemEnvironment();
  vAmbiente.insert("LANG", "pt_BR.UTF-8");
  QProcess a;
  QProcess b;
  a.setProcessEnvironment(vAmbiente);
  b.setProcessEnvironment(vAmbiente);
  a.start(FPrograma, {});
  b.start(FPrograma, {});
  ASSERT_TRUE(a.waitForFinished(120000));
  ASSERT_TRUE(b.waitForFinished(120000));
  std::vector<int> vCodigos = {a.exitCode(), b.exitCode()};
  std::sort(vCodigos.begin(), vCodigos.end());
  EXPECT_EQ(vCodigos, (std::vector<int>{0, 2}))
      << a.readAllStandardError().toStdString() << b.readAllStandardError().toStdString();
  EXPECT_EQ(C.Linhas(), 1);
  EXPECT_EQ(C.Coluna("bkp_status"), "OK");
  EXPECT_EQ(C.Flag(), 0);
}

// strace's text with its octal escapes (\303\247 for "ç") turned back into
// the bytes they stand for.
QString TextoDoStrace(const QByteArray &pTexto) {
  QByteArray v;
  for (qsizetype i = 0; i < pTexto.size(); ++i) {
    if (pTexto[i] == '\\' && i + 3 < pTexto.size() && pTexto[i + 1] >= '0' &&
        pTexto[i + 1] <= '3') {
      v.append(char(pTexto.mid(i + 1, 3).toInt(nullptr, 8)));
      i += 3;
    } else {
      v.append(pTexto[i]);
    }
  }
  return QString::fromUtf8(v);
}

TEST_F(TCliTeste, ArquivoEPastaVaoAoDiscoAntesDeValerComoCopia) {
  // The calls themselves: an archive written without a flush looks just as
  // good afterwards, until the power fails.
  if (teste::Executar("strace", {"-o", "/dev/null", "true"}).Codigo != 0)
    GTEST_SKIP() << "strace cannot trace here";
  C.DefinirDestinos(C.Destino1(), C.Destino2());
  const QString vRastro = C.Banco.Raiz() + "strace.txt";
  const TSaidaProcesso r =
      teste::Executar("strace",
                      {"-f", "-qq", "-y", "-e", "signal=none", "-e",
                       "trace=fsync,fdatasync,rename,renameat,renameat2", "-o", vRastro, FPrograma},
                      teste::SobStrace(teste::AmbientePadrao()));
  ASSERT_EQ(r.Codigo, 0) << r.Erro.toStdString();
  const QStringList vLinhas = TextoDoStrace(teste::LerArquivo(vRastro)).split(u'\n');

  // Both destinations' archives: the new file is on disk before it replaces
  // last week's, and the folder entry after, so the replacement itself
  // survives.
  for (const QString &vArquivo : {C.Arquivo1(), C.Arquivo2()}) {
    SCOPED_TRACE(vArquivo.toStdString());
    const teste::TSubstituicaoNoRastro t = teste::SubstituicaoNoRastro(vLinhas, vArquivo);
    ASSERT_FALSE(t.Temporario.isEmpty()) << "the archive was never renamed into place:\n"
                                         << vLinhas.join('\n').toStdString();
    EXPECT_NE(t.Temporario, vArquivo);
    EXPECT_TRUE(t.DescarregadoAntes) << vLinhas.join('\n').toStdString();
    EXPECT_TRUE(t.PastaDescarregadaDepois) << vLinhas.join('\n').toStdString();
    EXPECT_TRUE(teste::ZipIntegro(vArquivo));
  }
}

// The second destination is the first folder under another name (a link,
// "..", a bind mount, another case on a file system that ignores case):
// every run makes one archive, says once that no copy is made and ends
// "OK", and the weekday archive is replaced only by one that Info-ZIP
// accepts and that inflates to the server's backup file.
TEST_F(TCliTeste, SegundoDestinoQueEhOPrimeiroPorOutroNome) {
  C.Encher(20000);
  const QString r = C.Banco.Raiz();
  teste::TMontagem vBind;
  teste::TMontagem vCaixa;
  struct TDestinos {
    QString Primeiro;
    QString Segundo; // empty: the case cannot be set up here
  };
  struct TCaso {
    const char *Nome;
    std::function<TDestinos()> Preparar;
  };
  const TCaso vCasos[] = {
      {"link",
       [&] {
         QFile::link(r + "copias", r + "link");
         return TDestinos{C.Destino1(), r + "link/"};
       }},
      {"outra grafia",
       [&] {
         return TDestinos{C.Destino1(), r + "db/../copias/"};
       }},
      {"bind mount",
       [&] {
         if (!vBind.Montar({"--bind", r + "copias"}, r + "bind/"))
           return TDestinos{};
         return TDestinos{C.Destino1(), r + "bind/"};
       }},
      {"outra caixa",
       [&] {
         // A FAT image, or ext4 with case folding: whichever this kernel has.
         const QString vImagem = r + "caixa.img";
         const QString vPasta = r + "caixa/";
         QFile f(vImagem);
         if (!f.open(QIODevice::WriteOnly) || !f.resize(64 << 20))
           return TDestinos{};
         f.close();
         QString vBase;
         if (teste::Executar("mkfs.vfat", {vImagem}).Codigo == 0 &&
             vCaixa.Montar({"-o", "loop", "-t", "vfat", vImagem}, vPasta))
           vBase = vPasta;
         else if (teste::Executar("mkfs.ext4", {"-q", "-F", "-O", "casefold", vImagem}).Codigo ==
                      0 &&
                  vCaixa.Montar({"-o", "loop", vImagem}, vPasta)) {
           QDir().mkpath(vPasta + "ci");
           if (teste::Executar("chattr", {"+F", vPasta + "ci"}).Codigo == 0)
             vBase = vPasta + "ci/";
         }
         if (vBase.isEmpty() || !QDir().mkpath(vBase + "copias") ||
             !QFileInfo(vBase + "COPIAS").isDir())
           return TDestinos{};
         return TDestinos{vBase + "copias/", vBase + "COPIAS/"};
       }},
  };
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    const TDestinos d = c.Preparar();
    if (d.Segundo.isEmpty()) {
      std::cout << "[ PULADO   ] " << c.Nome << ": não pode ser montado aqui\n";
      continue;
    }
    C.DefinirDestinos(d.Primeiro, d.Segundo);
    const QString vArquivo = d.Primeiro + teste::TCenarioBackup::NomeArquivoSemana();
    teste::EscreverArquivo(vArquivo, "semana passada");
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const TSaidaProcesso x = Rodar();
      EXPECT_EQ(x.Codigo, 0) << x.Saida.toStdString() << x.Erro.toStdString();
      EXPECT_EQ(C.Coluna("bkp_status"), "OK") << C.Coluna("bkp_motivo").toStdString();
      EXPECT_EQ(x.Saida.count(cMsgMesmoDestino), 1) << x.Saida.toStdString();
      EXPECT_FALSE(x.Saida.contains("Copiando backup para o segundo caminho"));
      EXPECT_TRUE(teste::ZipIntegro(vArquivo));
      const QByteArray vFbk = teste::LerArquivo(C.Fbk());
      ASSERT_GT(vFbk.size(), 1 << 20);
      EXPECT_TRUE(teste::FbkDoZip(vArquivo) == vFbk);
      EXPECT_EQ(QDir(d.Primeiro).entryList(QDir::Files | QDir::Hidden),
                QStringList{QFileInfo(vArquivo).fileName()});
    }
  }
}

// A new, nearly full destination. Without anything to go by (the very first
// run) the archive's writing fails and says why, as the system says it. Once
// the program knows an archive (in the other destination, the last good
// run's) or at least the server's last backup file, it fails before the
// server is asked to start, naming the folder and the space: the server's
// file stays as it was.
TEST_F(TCliTeste, DestinoNovoQuaseCheioSemArquivoAnterior) {
  const QString vPequena = C.Banco.Raiz() + "pequena/";
  teste::TMontagem vMontagem;
  if (!vMontagem.Montar({"-t", "tmpfs", "-o", "size=300k,mode=0777", "tmpfs"}, vPequena))
    GTEST_SKIP() << "a small file system cannot be mounted here";
  C.Encher(20000);
  C.DefinirDestinos(vPequena, "");
  const TSaidaProcesso a = Rodar();
  EXPECT_EQ(a.Codigo, 1);
  EXPECT_EQ(C.Coluna("bkp_status"), "FALHA");
  const QString vSemEspaco = QString::fromLocal8Bit(std::strerror(ENOSPC));
  EXPECT_TRUE((a.Saida + a.Erro).contains(vSemEspaco))
      << a.Saida.toStdString() << a.Erro.toStdString();
  EXPECT_FALSE((a.Saida + a.Erro).contains("Unknown error"));
  EXPECT_TRUE(QDir(vPequena).entryList(QDir::Files | QDir::Hidden).isEmpty());

  C.DefinirDestinos(C.Destino1(), "");
  ASSERT_EQ(Rodar().Codigo, 0);
  struct TCaso {
    const char *Nome;
    QString Destino2;
    std::function<void()> Preparar;
  };
  const TCaso vCasos[] = {
      {"arquivo no outro destino", C.Destino1(), {}},
      {"arquivo da última cópia boa", "", {}},
      {"só o último backup do servidor", "", [&] { QFile::remove(C.Arquivo1()); }},
  };
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    C.DefinirDestinos(vPequena, c.Destino2);
    if (c.Preparar)
      c.Preparar();
    const QByteArray vFbk = teste::LerArquivo(C.Fbk());
    const QDateTime vModificado = QFileInfo(C.Fbk()).lastModified();
    const TSaidaProcesso x = Rodar();
    EXPECT_EQ(x.Codigo, 1);
    EXPECT_EQ(C.Coluna("bkp_status"), "FALHA");
    const QString vMotivo = "Espaço insuficiente na pasta \"" + vPequena + "\": ";
    EXPECT_TRUE(C.Coluna("bkp_motivo").startsWith(vMotivo.left(100)))
        << C.Coluna("bkp_motivo").toStdString();
    EXPECT_TRUE(x.Saida.contains(vMotivo) || x.Erro.contains(vMotivo)) << x.Erro.toStdString();
    EXPECT_TRUE(x.Erro.contains("necessários.")) << x.Erro.toStdString();
    EXPECT_FALSE(x.Saida.contains("gbak:")) << x.Saida.toStdString();
    EXPECT_TRUE(teste::LerArquivo(C.Fbk()) == vFbk);
    EXPECT_EQ(QFileInfo(C.Fbk()).lastModified(), vModificado);
    EXPECT_TRUE(QDir(vPequena).entryList(QDir::Files | QDir::Hidden).isEmpty());
  }
}

} // namespace
