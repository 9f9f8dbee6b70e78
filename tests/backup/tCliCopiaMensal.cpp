// The monthly archives through orvobackup-cli as the scheduler runs it: the
// computer's clock moved with libfaketime, a run killed while the month's copy
// is written, the archives in --status and --restaurar.
#include "uBancoTeste.h"
#include "uCenarioBackup.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <csignal>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using teste::TSaidaProcesso;

const char *const cFaketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

class TCliCopiaMensalTeste : public ::testing::Test {
protected:
  void SetUp() override {
    FPrograma = C.Banco.PastaExecutavel() + "orvobackup-cli";
    ASSERT_TRUE(QFile::copy(ORVO_CLI, FPrograma));
  }
  // A run with the computer's clock starting at pAgora ("AAAA-MM-DD hh:mm:ss").
  TSaidaProcesso RodarEm(const QString &pAgora, const QStringList &pArgumentos = {}) {
    QProcessEnvironment vAmbiente = teste::AmbientePadrao();
    vAmbiente.insert("LD_PRELOAD", cFaketime);
    vAmbiente.insert("FAKETIME", "@" + pAgora);
    vAmbiente.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1");
    return teste::Executar(FPrograma, pArgumentos, vAmbiente);
  }

  teste::TCenarioBackup C;
  QString FPrograma;
};

// Runs in January and February, as the computer's clock says: one monthly
// archive per month in both destinations, the second January run leaves
// January's alone; --status lists them after the weekday archives and
// --restaurar restores one. The server's clock (another process) is not
// moved: the rows carry its date.
TEST_F(TCliCopiaMensalTeste, MudancaDeMesPeloRelogioDoComputador) {
  if (!QFileInfo::exists(cFaketime))
    GTEST_SKIP() << "libfaketime is not installed";
  C.DefinirDestinos(C.Destino1(), C.Destino2());
  const QStringList vDestinos{C.Destino1(), C.Destino2()};
  // A year that is not the server's, so that a row dated by the computer's
  // clock shows, whose 30 January is a Saturday (the weekday archives below).
  int vAnoFalso = QDate::currentDate().year() + 1;
  while (QDate(vAnoFalso, 1, 30).dayOfWeek() != Qt::Saturday)
    ++vAnoFalso;
  const QString vAno = QString::number(vAnoFalso);
  const QString vJan = "orvo_" + vAno + "-01.zip";
  const QString vFev = "orvo_" + vAno + "-02.zip";
  struct TPasso {
    QString Agora;
    QStringList Meses;
  };
  const TPasso vPassos[] = {
      {vAno + "-01-30 10:00:00", {vJan}},
      {vAno + "-01-31 23:59:58", {vJan}},
      {vAno + "-02-01 00:00:05", {vJan, vFev}},
  };
  QByteArray vJaneiro;
  for (const TPasso &p : vPassos) {
    SCOPED_TRACE(p.Agora.toStdString());
    const TSaidaProcesso r = RodarEm(p.Agora);
    ASSERT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
    EXPECT_FALSE(C.Coluna("bkp_datain").startsWith(vAno)) << C.Coluna("bkp_datain").toStdString();
    for (const QString &d : vDestinos) {
      EXPECT_EQ(QDir(d + "mensal/").entryList(QDir::Files | QDir::Hidden, QDir::Name), p.Meses);
      for (const QString &m : p.Meses)
        EXPECT_TRUE(teste::ZipIntegro(d + "mensal/" + m)) << m.toStdString();
    }
    if (vJaneiro.isEmpty())
      vJaneiro = teste::LerArquivo(C.Destino1() + "mensal/" + vJan);
    else
      EXPECT_TRUE(teste::LerArquivo(C.Destino1() + "mensal/" + vJan) == vJaneiro);
  }

  const TSaidaProcesso s = RodarEm(vAno + "-02-01 08:00:00", {"--status"});
  EXPECT_EQ(s.Codigo, 0) << s.Erro.toStdString();
  const QStringList vLinhas = s.Saida.split(u'\n');
  for (const char *vNome : {"Destino (", "Segundo destino ("}) {
    SCOPED_TRACE(vNome);
    const qsizetype vInicio =
        vLinhas.indexOf(QRegularExpression(QRegularExpression::escape(vNome) + ".*\\):$"));
    ASSERT_GE(vInicio, 0) << s.Saida.toStdString();
    // The weekday archives, Monday first, then the monthly ones, oldest
    // first.
    QStringList vArquivos;
    for (qsizetype i = vInicio + 1; i < vLinhas.size() && vLinhas[i].startsWith("  "); ++i)
      vArquivos << vLinhas[i].section("  ", 1, 1);
    EXPECT_EQ(vArquivos,
              (QStringList{"orvo_segunda-feira.zip", QString::fromUtf8("orvo_sábado.zip"),
                           "orvo_domingo.zip", "mensal/" + vJan, "mensal/" + vFev}))
        << s.Saida.toStdString();
  }

  const QString vPasta = C.Banco.Raiz() + "restaurado/";
  QDir().mkpath(vPasta);
  ::chmod(QFile::encodeName(vPasta).constData(), 0777);
  const TSaidaProcesso r = teste::Executar(
      FPrograma, {"--restaurar", C.Destino2() + "mensal/" + vJan, vPasta + "orvo.fdb"});
  EXPECT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
  EXPECT_TRUE(QFileInfo(vPasta + "orvo.fdb").isFile());
}

// A run killed or stopped while the month's copy is written (the monthly
// folder is another volume, so it is a copy): nothing under the month's name,
// and the next run of the month makes it whole and clears what was left.
TEST_F(TCliCopiaMensalTeste, MortaOuParadaDuranteACopiaMensal) {
  const QString vMensal = C.Destino1() + "mensal/";
  teste::TMontagem vMontagem;
  if (!vMontagem.Montar({"-t", "tmpfs", "-o", "size=1g", "tmpfs"}, vMensal))
    GTEST_SKIP() << "no file system can be mounted here";
  // A big backup file that does not compress, read through the network
  // folder: the copy takes long enough to be caught.
  const QString vRede = C.Banco.Raiz() + "rede/";
  QDir().mkpath(vRede);
  teste::EscreverArquivo(vRede + "orvo.fbk", teste::BytesAleatorios(qint64(200) << 20));
  C.DefinirPastaRede(vRede);
  C.DefinirDestinos(C.Destino1(), "");
  const QString vMes = vMensal + "orvo_" + QDate::currentDate().toString("yyyy-MM") + ".zip";

  // Killed (a crash, a power loss), or stopped with Ctrl+C: a stop ends the
  // run as any stop does ("FALHA", exit 1) and removes its temporary file.
  for (const int vSinal : {SIGKILL, SIGINT}) {
    SCOPED_TRACE(vSinal);
    QProcess p;
    p.setProcessEnvironment(teste::AmbientePadrao());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(FPrograma, {});
    ASSERT_TRUE(p.waitForStarted());
    bool vPego = false;
    while (!p.waitForFinished(1))
      if (QFileInfo::exists(vMes + ".tmp")) {
        ::kill(pid_t(p.processId()), vSinal);
        vPego = true;
        p.waitForFinished();
        break;
      }
    ASSERT_TRUE(vPego) << "the run ended before its monthly copy was seen";
    EXPECT_FALSE(QFileInfo::exists(vMes));
    EXPECT_TRUE(teste::ZipIntegro(C.Arquivo1()));
    if (vSinal == SIGINT) {
      EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(p.exitCode(), 1);
      EXPECT_EQ(C.Coluna("bkp_status"), "FALHA");
      EXPECT_TRUE(QDir(vMensal).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    const TSaidaProcesso r = teste::Executar(FPrograma, {});
    ASSERT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
    EXPECT_TRUE(r.Saida.contains("Cópia mensal guardada: " + vMes)) << r.Saida.toStdString();
    EXPECT_EQ(QDir(vMensal).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(vMes).fileName()});
    EXPECT_TRUE(teste::ZipIntegro(vMes));
    QFile::remove(vMes);
  }
}

// The archive in place read back wrong while it is copied on (a disk that
// returns other bytes than it was given, here changed under the copy): the
// second destination's copy and a monthly copy on another volume are checked
// against what the run verified, not only against the bytes just read, and
// are refused; the next run makes them whole.
TEST_F(TCliCopiaMensalTeste, CopiaDeBytesQueNaoSaoOsVerificadosEhRecusada) {
  const QString vRede = C.Banco.Raiz() + "rede/";
  QDir().mkpath(vRede);
  teste::EscreverArquivo(vRede + "orvo.fbk", teste::BytesAleatorios(qint64(64) << 20));
  C.DefinirPastaRede(vRede);
  const QString vMensal = C.Destino1() + "mensal/";
  const QString vMes = "orvo_" + QDate::currentDate().toString("yyyy-MM") + ".zip";
  struct TCaso {
    const char *Nome;
    bool Mensal;
  };
  for (const TCaso c : {TCaso{"segundo destino", false}, TCaso{"mensal", true}}) {
    SCOPED_TRACE(c.Nome);
    teste::TMontagem vMontagem;
    if (c.Mensal) {
      if (!vMontagem.Montar({"-t", "tmpfs", "-o", "size=1g", "tmpfs"}, vMensal)) {
        std::cerr << "monthly copy skipped: no file system can be mounted here\n";
        continue;
      }
      C.DefinirDestinos(C.Destino1(), "");
    } else {
      QDir().mkpath(C.Destino2());
      C.DefinirDestinos(C.Destino1(), C.Destino2());
    }
    const QString vPasta = c.Mensal ? vMensal : C.Destino2();
    const QString vCopia = c.Mensal ? vMensal + vMes : C.Arquivo2();
    const int vVigia = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(vVigia, 0);
    ::inotify_add_watch(vVigia, QFile::encodeName(vPasta).constData(), IN_CREATE);
    QTemporaryFile vSaida;
    ASSERT_TRUE(vSaida.open());
    QProcess p;
    p.setProcessEnvironment(teste::AmbientePadrao());
    p.setStandardOutputFile(vSaida.fileName());
    p.start(FPrograma, {});
    ASSERT_TRUE(p.waitForStarted());
    bool vAlterado = false;
    const QString vTemporario = QFileInfo(vCopia).fileName() + ".tmp";
    while (p.state() != QProcess::NotRunning) {
      p.waitForFinished(1);
      pollfd vEspera{vVigia, POLLIN, 0};
      if (vAlterado || ::poll(&vEspera, 1, 5) <= 0)
        continue;
      alignas(inotify_event) char vBuffer[4096];
      bool vVisto = false;
      for (ssize_t n; (n = ::read(vVigia, vBuffer, sizeof vBuffer)) > 0;)
        for (ssize_t i = 0; i < n;) {
          const auto *e = reinterpret_cast<const inotify_event *>(vBuffer + i);
          vVisto = vVisto || (e->len > 0 && QFile::decodeName(e->name) == vTemporario);
          i += ssize_t(sizeof(inotify_event) + e->len);
        }
      if (!vVisto)
        continue;
      // One byte near the end of the stored data, which the copy reads last.
      QFile f(C.Arquivo1());
      ASSERT_TRUE(f.open(QIODevice::ReadWrite));
      const qint64 vPosicao = f.size() - (1 << 20);
      f.seek(vPosicao);
      char b = 0;
      f.getChar(&b);
      f.seek(vPosicao);
      f.putChar(char(b ^ 0x5a));
      f.close();
      vAlterado = true;
    }
    ::close(vVigia);
    ASSERT_TRUE(vAlterado) << "the copy was not seen";
    const QString vLog = QString::fromUtf8(vSaida.readAll());
    EXPECT_EQ(p.exitCode(), 0) << vLog.toStdString();
    EXPECT_FALSE(QFileInfo::exists(vCopia)) << vLog.toStdString();
    EXPECT_TRUE(vLog.contains(c.Mensal ? "Cópia mensal não guardada (" + vCopia + "): "
                                       : QString("Não foi possível copiar o backup para o "
                                                 "segundo caminho!")))
        << vLog.toStdString();
    EXPECT_TRUE(QDir(vPasta).entryList({"*.tmp"}, QDir::Files | QDir::Hidden).isEmpty());

    const TSaidaProcesso r = teste::Executar(FPrograma, {});
    ASSERT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
    EXPECT_EQ(teste::LerArquivo(vCopia), teste::LerArquivo(C.Arquivo1()));
    EXPECT_TRUE(teste::ZipIntegro(vCopia));
    QFile::remove(vCopia);
  }
}

} // namespace
