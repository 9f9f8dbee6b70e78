// The real `orvobackup` program started from a temporary executable folder
// with its settings beside it: the single-instance guard and the start-up
// failures. Boxes are written to standard error (ORVOBACKUP_MENSAGENS).
#include "uBancoTeste.h"
#include "uEncaminhador.h"
#include "uErro.h"
#include "uFerramentasTeste.h"
#include "uInstanciaUnica.h"
#include "uServidorSftp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class TProcesso : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FRuntime.isValid());
    // A runtime folder of this test's own: parallel tests never meet.
    qputenv("XDG_RUNTIME_DIR", FRuntime.path().toLocal8Bit());
  }
  void TearDown() override {
    for (QProcess *p : FProcessos) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(5000);
      }
      delete p;
    }
    qunsetenv("XDG_RUNTIME_DIR");
  }

  // A company database and an executable folder with a copy of the program.
  std::unique_ptr<teste::TBancoTeste> Instalacao(const QString &pCnpj) {
    auto b = std::make_unique<teste::TBancoTeste>();
    b->Executar("INSERT INTO hotel (hot_cnpj, hot_razsoc) VALUES ('" + pCnpj + "', 'Hotel')");
    b->Executar("INSERT INTO versao (ver_codigo, ver_embkp) VALUES (1, 0)");
    b->Executar("INSERT INTO cfg (cfg_cambkp, cfg_cambre) VALUES ('" + b->Raiz() + "', '')");
    const QString vDestino = b->PastaExecutavel() + "orvobackup";
    EXPECT_TRUE(QFile::copy(ORVOBACKUP_EXE, vDestino));
    ::chmod(QFile::encodeName(vDestino).constData(), 0755);
    return b;
  }

  // pAmbiente: further NAME=value settings; pCaixasReais shows real dialogs
  // (offscreen) instead of writing the boxes to standard error.
  QProcess *Iniciar(const teste::TBancoTeste &b, const QStringList &pAmbiente = {},
                    bool pCaixasReais = false) {
    auto *p = new QProcess;
    FProcessos << p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("QT_QPA_PLATFORM", "offscreen");
    if (!pCaixasReais)
      e.insert("ORVOBACKUP_MENSAGENS", "console");
    for (const QString &v : pAmbiente)
      e.insert(v.section('=', 0, 0), v.section('=', 1));
    e.insert("XDG_RUNTIME_DIR", FRuntime.path());
    e.insert("LANG", "pt_BR.UTF-8");
    p->setProcessEnvironment(e);
    p->setWorkingDirectory(FRuntime.path());
    p->start(b.PastaExecutavel() + "orvobackup", {});
    EXPECT_TRUE(p->waitForStarted(10000));
    return p;
  }

  // Whether process pPid holds an exclusive flock on pArquivo (/proc/locks).
  static bool SeguraTrava(qint64 pPid, const QString &pArquivo) {
    struct stat s {};
    if (::stat(QFile::encodeName(pArquivo).constData(), &s) != 0)
      return false;
    QFile f("/proc/locks");
    if (!f.open(QIODevice::ReadOnly))
      return false;
    const QString vInode = ":" + QString::number(s.st_ino) + " ";
    for (const QString &l : QString::fromLatin1(f.readAll()).split('\n'))
      if (l.contains("FLOCK") && l.contains("WRITE") &&
          l.contains(" " + QString::number(pPid) + " ") && l.contains(vInode))
        return true;
    return false;
  }

  // Waits until the program holds its guard (false if it ended or took too long).
  static bool EsperarGuarda(QProcess *p, const QString &pCnpj) {
    const QString vArquivo = TInstanciaUnica::ArquivoDaChave("ORVOBackup" + pCnpj);
    for (int i = 0; i < 400; ++i) {
      if (p->state() != QProcess::Running)
        return false;
      if (SeguraTrava(p->processId(), vArquivo))
        return true;
      p->waitForFinished(50);
    }
    return false;
  }

  static bool EsperarAte(const std::function<bool()> &pCondicao, int pMs) {
    return teste::EsperarAte(pCondicao, pMs);
  }

  // Waits until the program's schedule has made its first copy (OK, flag
  // clear); false when the program ended first or took too long. Only then is
  // the program living: its guard is taken before start-up reads the
  // database, and a database lost during start-up ends the program (error
  // box, exit code 1), so a fault brought in earlier tests the start-up.
  static bool EsperarPrimeiraCopia(QProcess *p, teste::TBancoTeste &b) {
    return EsperarAte(
               [&] {
                 return p->waitForFinished(0) ||
                        (b.Texto("SELECT bkp_status FROM backup") == "OK" &&
                         b.Inteiro("SELECT ver_embkp FROM versao") == 0);
               },
               90000) &&
           p->state() == QProcess::Running;
  }

  // What the program wrote to standard error and, once it has ended, its
  // exit code: the reading is done only here, for a failure's message.
  static std::string Relato(QProcess *p) {
    p->waitForFinished(500);
    QString v = QString::fromUtf8(p->readAllStandardError());
    if (p->state() == QProcess::NotRunning)
      v += QString("(ended: exit code %1)").arg(p->exitCode());
    return v.toStdString();
  }

  static bool EncerrarComSinal(QProcess *p, int pSinal) {
    ::kill(pid_t(p->processId()), pSinal);
    return p->waitForFinished(15000);
  }

  QTemporaryDir FRuntime;
  QList<QProcess *> FProcessos;
};

TEST_F(TProcesso, SegundaInstanciaDaMesmaEmpresaEhRecusada) {
  auto a = Instalacao("11111111000111");
  QProcess *pA = Iniciar(*a);
  ASSERT_TRUE(EsperarGuarda(pA, "11111111000111")) << pA->readAllStandardError().toStdString();

  QProcess *pB = Iniciar(*a);
  ASSERT_TRUE(pB->waitForFinished(30000));
  EXPECT_EQ(pB->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(pB->exitCode(), 0);
  EXPECT_EQ(QString::fromUtf8(pB->readAllStandardError()),
            "[mensagem] ORVOBackup11111111000111 já está em execução no momento.\n");
  // The first one goes on, still guarded.
  EXPECT_EQ(pA->state(), QProcess::Running);
  EXPECT_TRUE(
      SeguraTrava(pA->processId(), TInstanciaUnica::ArquivoDaChave("ORVOBackup11111111000111")));
}

TEST_F(TProcesso, OutraEmpresaRodaLadoALado) {
  auto a = Instalacao("11111111000111");
  auto c = Instalacao("22.222.222/0001-22");
  QProcess *pA = Iniciar(*a);
  QProcess *pC = Iniciar(*c);
  ASSERT_TRUE(EsperarGuarda(pA, "11111111000111"));
  ASSERT_TRUE(EsperarGuarda(pC, "22.222.222/0001-22")) << pC->readAllStandardError().toStdString();
  EXPECT_EQ(pA->state(), QProcess::Running);
  EXPECT_EQ(pC->state(), QProcess::Running);
}

TEST_F(TProcesso, NovaInstanciaDepoisDoFimNormalEDepoisDeMorta) {
  auto a = Instalacao("11111111000111");
  QProcess *p1 = Iniciar(*a);
  ASSERT_TRUE(EsperarGuarda(p1, "11111111000111"));
  // Told to terminate (log-out, shut-down): an orderly end with code 0.
  ASSERT_TRUE(EncerrarComSinal(p1, SIGTERM));
  EXPECT_EQ(p1->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p1->exitCode(), 0);
  EXPECT_TRUE(p1->readAllStandardError().isEmpty());

  QProcess *p2 = Iniciar(*a);
  ASSERT_TRUE(EsperarGuarda(p2, "11111111000111")) << p2->readAllStandardError().toStdString();
  // Killed: the kernel drops the guard with the process.
  ASSERT_TRUE(EncerrarComSinal(p2, SIGKILL));

  QProcess *p3 = Iniciar(*a);
  ASSERT_TRUE(EsperarGuarda(p3, "11111111000111")) << p3->readAllStandardError().toStdString();
  EXPECT_TRUE(p3->readAllStandardError().isEmpty());
}

// A server that answers with a refusal is not waited for: one message box
// with its text, then the error box, exit code 1.
TEST_F(TProcesso, RecusaDoServidorUmaMensagemDepoisACaixaDeErroECodigo1) {
  struct TCaso {
    const char *Nome;
    bool SenhaErrada;     // otherwise the database folder holds no database
    const char *Texto;    // the first line: what to change, in Portuguese
    const char *Servidor; // then the server's own text
  };
  for (const TCaso &c : {TCaso{"wrong password", true, "O servidor recusou a conta", "password"},
                         TCaso{"no database", false,
                               "O servidor não conseguiu abrir o banco de dados", "orvo.fdb"}}) {
    SCOPED_TRACE(c.Nome);
    auto a = Instalacao("11111111000111");
    if (c.SenhaErrada)
      a->EscreverConfigInstalacao("[BANCO]\r\nUSUARIO=" + teste::Usuario() +
                                  "\r\nSENHA=errada-XYZ\r\n");
    else
      a->EscreverOrvoIni("[BD]\r\nCAMBD=" + a->Raiz() + "\r\nNOMSER=127.0.0.1\r\n");
    QProcess *p = Iniciar(*a);
    ASSERT_TRUE(p->waitForFinished(60000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 1);
    // Boxes may hold several lines; each begins with its kind.
    const QString vSaida = QString::fromUtf8(p->readAllStandardError());
    QStringList vCaixas;
    for (const QString &l : vSaida.split('\n'))
      if (l.startsWith("[mensagem] ") || l.startsWith("[erro] "))
        vCaixas << l;
    ASSERT_EQ(vCaixas.size(), 2) << vSaida.toStdString();
    EXPECT_TRUE(vCaixas[0].startsWith("[mensagem] ") && vCaixas[0].contains(c.Texto))
        << vSaida.toStdString();
    EXPECT_EQ(vSaida.count(c.Servidor, Qt::CaseInsensitive) > 0, true) << vSaida.toStdString();
    EXPECT_TRUE(vCaixas[1].startsWith("[erro] ")) << vSaida.toStdString();
    EXPECT_FALSE(vSaida.contains("errada-XYZ"));
    // The guard was never taken, so no window (and no tray icon) was made.
    EXPECT_TRUE(QDir(FRuntime.path()).entryList(QDir::Files).isEmpty());
  }
}

// Started at log-on before the server answers: the programs wait without a
// box. "The server" is a forwarder whose port refuses connections until it
// opens 30 s later. Then start-up goes on: one program takes the guard and
// its first check backs up; the other finds the guard taken and ends as a
// second instance does.
TEST_F(TProcesso, IniciadoAntesDoServidorEsperaEFazACopia) {
  auto a = Instalacao("11111111000111");
  teste::TEncaminhador vRede;
  vRede.Cortar();
  a->EscreverOrvoIni("[BD]\r\nCAMBD=" + a->PastaBanco() + "\r\nNOMSER=" + vRede.Servidor() +
                     "\r\n");
  const QStringList vAmbiente = {"ORVOBACKUP_INTERVALO_VERIFICACAO_MS=1000"};
  QProcess *p1 = Iniciar(*a, vAmbiente);
  QProcess *p2 = Iniciar(*a, vAmbiente);
  QThread::sleep(30);
  for (QProcess *p : {p1, p2}) {
    ASSERT_EQ(p->state(), QProcess::Running) << Relato(p);
    EXPECT_EQ(QString::fromUtf8(p->readAllStandardError()).toStdString(), "");
  }
  vRede.Restaurar();
  ASSERT_TRUE(EsperarAte([&] { return p1->waitForFinished(0) || p2->waitForFinished(0); }, 60000))
      << Relato(p1) << Relato(p2);
  QProcess *vSegundo = p1->state() == QProcess::NotRunning ? p1 : p2;
  QProcess *vPrimeiro = vSegundo == p1 ? p2 : p1;
  EXPECT_EQ(vSegundo->exitCode(), 0);
  EXPECT_EQ(QString::fromUtf8(vSegundo->readAllStandardError()),
            "[mensagem] ORVOBackup11111111000111 já está em execução no momento.\n");
  ASSERT_TRUE(EsperarPrimeiraCopia(vPrimeiro, *a)) << Relato(vPrimeiro);
  EXPECT_EQ(a->Inteiro("SELECT COUNT(*) FROM backup"), 1);
  EXPECT_EQ(QString::fromUtf8(vPrimeiro->readAllStandardError()).toStdString(), "");
  EXPECT_TRUE(SeguraTrava(vPrimeiro->processId(),
                          TInstanciaUnica::ArquivoDaChave("ORVOBackup11111111000111")));
}

// Told to terminate (log-out) while it waits for the server: it ends at once,
// in order, with nothing shown.
TEST_F(TProcesso, SigtermNaEsperaPeloServidorEncerraJa) {
  auto a = Instalacao("11111111000111");
  teste::TEncaminhador vRede;
  vRede.Cortar();
  a->EscreverOrvoIni("[BD]\r\nCAMBD=" + a->PastaBanco() + "\r\nNOMSER=" + vRede.Servidor() +
                     "\r\n");
  QProcess *p = Iniciar(*a);
  QThread::sleep(5);
  ASSERT_EQ(p->state(), QProcess::Running) << Relato(p);
  ASSERT_TRUE(EncerrarComSinal(p, SIGTERM)) << Relato(p);
  EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p->exitCode(), 0);
  EXPECT_EQ(QString::fromUtf8(p->readAllStandardError()).toStdString(), "");
}

TEST_F(TProcesso, HorarioInvalidoEncerraAPartidaComCodigo1) {
  auto a = Instalacao("11111111000111");
  a->Executar("INSERT INTO configuracaovalor (con_nome, con_valor) VALUES "
              "('BACKUP_AGENDAMENTOS', '25:00')");
  QProcess *p = Iniciar(*a);
  ASSERT_TRUE(p->waitForFinished(30000));
  EXPECT_EQ(p->exitCode(), 1);
  EXPECT_EQ(QString::fromUtf8(p->readAllStandardError()), "[erro] '25:00' is not a valid time\n");
  // The guard was released: a new instance starts.
  a->Executar("DELETE FROM configuracaovalor");
  QProcess *p2 = Iniciar(*a);
  EXPECT_TRUE(EsperarGuarda(p2, "11111111000111")) << p2->readAllStandardError().toStdString();
}

// The schedule's run uploads its archive over a slow line to a real sshd;
// the program is told to terminate meanwhile (a log-out): the upload stops
// at once and the program ends in order within a few seconds.
TEST_F(TProcesso, SigtermDuranteOEnvioRemotoEncerraEmSegundos) {
  teste::TServidorSftp vSftp;
  if (!vSftp.Ativo())
    GTEST_SKIP() << vSftp.Motivo().toStdString();
  auto a = Instalacao("11111111000111");
  // A big backup file read through the network folder: the upload is long.
  const QString vRede = a->Raiz() + "rede/";
  QDir().mkpath(vRede);
  teste::EscreverArquivo(vRede + "orvo.fbk", teste::BytesAleatorios(6 << 20));
  a->Executar("UPDATE cfg SET cfg_cambre = '" + vRede + "'");
  teste::TEncaminhador vLento(vSftp.Porta(), 256 * 1024);
  a->EscreverConfigInstalacao(a->ConfigInstalacaoPadrao() + vSftp.Secao(vLento.Porta()));
  QProcess *p = Iniciar(*a, {"ORVOBACKUP_INTERVALO_VERIFICACAO_MS=500"});
  const auto Enviando = [&] {
    for (const QString &vNome : teste::ArquivosDe(vSftp.Pasta()))
      if (vNome.endsWith(".zip.tmp") && QFileInfo(vSftp.Pasta() + vNome).size() > 200000)
        return true;
    return p->state() != QProcess::Running;
  };
  ASSERT_TRUE(EsperarAte(Enviando, 90000)) << Relato(p);
  ASSERT_EQ(p->state(), QProcess::Running) << Relato(p);
  QElapsedTimer vTempo;
  vTempo.start();
  ::kill(pid_t(p->processId()), SIGTERM);
  ASSERT_TRUE(p->waitForFinished(15000)) << Relato(p);
  EXPECT_LT(vTempo.elapsed(), 5000);
  EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p->exitCode(), 0) << Relato(p);
  EXPECT_EQ(a->Texto("SELECT bkp_motivo FROM backup"),
            "Cópia de segurança interrompida: o programa recebeu um pedido de encerramento.");
}

// Real dialogs, one check every half second, the server reached through a
// forwarder. The forwarder is cut: the first failing check opens an error box
// that nobody closes; the checks go on, and their errors go to the schedule's
// log file instead of more boxes. The forwarder comes back: a check backs up
// while the box is still open. Told to terminate, the program closes the box
// and ends in order at once.
TEST_F(TProcesso, AgendaSegueComCaixaAbertaESigtermAFecha) {
  auto a = Instalacao("11111111000111");
  teste::TEncaminhador vRede;
  a->EscreverOrvoIni("[BD]\r\nCAMBD=" + a->PastaBanco() + "\r\nNOMSER=" + vRede.Servidor() +
                     "\r\n");
  QDir().mkpath(a->PastaExecutavel() + "debug");
  const QString vLog = a->PastaExecutavel() + "debug/erro_verificar_agendamento.txt";
  QProcess *p = Iniciar(*a, {"ORVOBACKUP_INTERVALO_VERIFICACAO_MS=500"}, true);
  // The copy just made leaves no copy due until the row is deleted.
  ASSERT_TRUE(EsperarPrimeiraCopia(p, *a)) << Relato(p);

  vRede.Cortar();
  ASSERT_TRUE(EsperarAte([&] { return QFileInfo::exists(vLog); }, 30000)) << Relato(p);
  const QString vLinha = QString::fromLatin1(teste::LerArquivo(vLog));
  // The time and the error of a check.
  EXPECT_TRUE(vLinha.startsWith("[") && vLinha.endsWith("\r\n")) << vLinha.toStdString();

  vRede.Restaurar();
  a->Executar("DELETE FROM backup");
  // The row, and then, at the run's end, the flag cleared.
  ASSERT_TRUE(EsperarAte(
      [&] {
        return a->Texto("SELECT bkp_status FROM backup") == "OK" &&
               a->Inteiro("SELECT ver_embkp FROM versao") == 0;
      },
      90000))
      << p->readAllStandardError().toStdString();
  ASSERT_EQ(p->state(), QProcess::Running);

  QElapsedTimer t;
  t.start();
  ASSERT_TRUE(EncerrarComSinal(p, SIGTERM));
  EXPECT_LT(t.elapsed(), 3000);
  EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p->exitCode(), 0);
}

// The real server stopped and started again with the project's scripts
// under a living tray program: the first check after the restart meets the
// dead connection, connects again by itself and backs up, with no error box.
// Checks are far enough apart that none falls while the server is down.
// Registered to run alone (the server is shared).
TEST_F(TProcesso, ServidorReiniciadoAProximaVerificacaoFazACopia) {
  constexpr int cIntervalo = 30000;
  auto a = Instalacao("11111111000111");
  QProcess *p = Iniciar(*a, {"ORVOBACKUP_INTERVALO_VERIFICACAO_MS=" + QString::number(cIntervalo)});
  ASSERT_TRUE(EsperarPrimeiraCopia(p, *a)) << Relato(p);
  ASSERT_TRUE(p->readAllStandardError().isEmpty());
  ASSERT_TRUE(QFileInfo::exists("/run/firebird3.0/orvo-fbguard.pid"))
      << "the server was not started by scripts/firebird-start.sh";
  // The next check comes a whole interval after the run's end, which the
  // flag's clearing has just shown.
  QElapsedTimer vReinicio;
  vReinicio.start();
  // The script returns 0 only once the server has ended (killed when SIGTERM
  // is not enough), so no second server is ever started beside it.
  ASSERT_EQ(QProcess::execute("bash", {ORVO_SCRIPTS "/firebird-stop.sh"}), 0);
  ASSERT_EQ(QProcess::execute("bash", {ORVO_SCRIPTS "/firebird-start.sh"}), 0);
  ASSERT_LT(vReinicio.elapsed(), cIntervalo - 5000)
      << "the restart took longer than a check interval: a check may have met the stopped server";
  // The test's own connection died with the server too.
  fb::TConexaoFB c;
  c.Conectar("127.0.0.1:" + a->Arquivo(), teste::Usuario(), teste::Senha());
  c.Executar("DELETE FROM backup");
  auto Status = [&] {
    const fb::TResultado r = c.Executar("SELECT bkp_status FROM backup");
    return r.TemLinha ? r.Campos[0].Texto : QString();
  };
  ASSERT_TRUE(EsperarAte(
      [&] {
        return p->waitForFinished(0) ||
               (Status() == "OK" &&
                c.Executar("SELECT ver_embkp FROM versao").Campos[0].Inteiro == 0);
      },
      cIntervalo + 90000))
      << Status().toStdString() << " "
      << c.Executar("SELECT bkp_motivo FROM backup").Campos[0].Texto.toStdString() << "\n"
      << Relato(p);
  EXPECT_EQ(p->state(), QProcess::Running) << Relato(p);
  // One run, the first check's, and no box on the way.
  EXPECT_EQ(c.Executar("SELECT COUNT(*) FROM backup").Campos[0].Inteiro, 1);
  EXPECT_EQ(QString::fromUtf8(p->readAllStandardError()).toStdString(), "");
}

} // namespace
