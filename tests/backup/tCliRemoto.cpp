// The off-site copy through orvobackup-cli against a real sshd: the weekday
// archive uploaded and replaced, the faults that must never fail the local
// run nor leave a partial remote file (a foreign host key, the server down,
// a full remote disk, the connection cut in the middle), Ctrl+C during a
// slow upload, and --status.
#include "uCenarioBackup.h"
#include "uCliRemoto.h"
#include "uCodePage.h"
#include "uEncaminhador.h"
#include "uFerramentasTeste.h"
#include "uServidorSftp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

using teste::TSaidaProcesso;

const char *const cFaketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// Watches a folder for a name that appears in it (created or renamed to),
// the moment the server makes it.
class TVigia {
public:
  explicit TVigia(const QString &pPasta) : F(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    ::inotify_add_watch(F, QFile::encodeName(pPasta).constData(), IN_CREATE | IN_MOVED_TO);
  }
  ~TVigia() { ::close(F); }
  // Whether pNome appeared within pMs.
  bool Viu(const QString &pNome, int pMs) {
    pollfd vEspera{F, POLLIN, 0};
    if (::poll(&vEspera, 1, pMs) <= 0)
      return false;
    alignas(inotify_event) char vBuffer[8192];
    bool v = false;
    for (ssize_t n; (n = ::read(F, vBuffer, sizeof vBuffer)) > 0;)
      for (ssize_t i = 0; i < n;) {
        const auto *e = reinterpret_cast<const inotify_event *>(vBuffer + i);
        if (e->len > 0 && QFile::decodeName(e->name) == pNome)
          v = true;
        i += ssize_t(sizeof(inotify_event) + e->len);
      }
    return v;
  }

private:
  int F;
};

class TCliRemotoTeste : public teste::TCliRemotoBase {
protected:
  void SetUp() override {
    if (!S.Ativo())
      GTEST_SKIP() << S.Motivo().toStdString();
    TCliRemotoBase::SetUp();
    Configurar(S.Secao());
  }
  QString Remoto() const { return S.Pasta() + teste::TCenarioBackup::NomeArquivoSemana(); }
  // A good run: its archive is then last week's remote one.
  QByteArray RodarBem() {
    const TSaidaProcesso r = Rodar();
    EXPECT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
    EXPECT_EQ(teste::LerArquivo(Remoto()), teste::LerArquivo(C.Arquivo1()));
    return teste::LerArquivo(Remoto());
  }

  teste::TServidorSftp S;
};

TEST_F(TCliRemotoTeste, EnviaOArquivoDaSemanaESubstituiNaSeguinte) {
  const QString vNome = teste::TCenarioBackup::NomeArquivoSemana();
  TSaidaProcesso r = Rodar();
  ASSERT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
  EXPECT_TRUE(r.Saida.contains(
      "Cópia remota enviada: sftp://127.0.0.1:" + QString::number(S.Porta()) + S.Pasta() + vNome))
      << r.Saida.toStdString();
  const QByteArray vPrimeira = teste::LerArquivo(Remoto());
  EXPECT_EQ(vPrimeira, teste::LerArquivo(C.Arquivo1()));
  EXPECT_TRUE(teste::ZipIntegro(Remoto()));
  // The month's first good run made its monthly archive: it went too.
  const QString vMes = "mensal/orvo_" + QDate::currentDate().toString("yyyy-MM") + ".zip";
  EXPECT_EQ(teste::LerArquivo(S.Pasta() + vMes), teste::LerArquivo(C.Destino1() + vMes));
  EXPECT_TRUE(r.Saida.contains(
      "Cópia remota enviada: sftp://127.0.0.1:" + QString::number(S.Porta()) + S.Pasta() + vMes))
      << r.Saida.toStdString();

  C.Encher(2000);
  r = Rodar();
  ASSERT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
  EXPECT_EQ(teste::LerArquivo(Remoto()), teste::LerArquivo(C.Arquivo1()));
  EXPECT_NE(teste::LerArquivo(Remoto()), vPrimeira);
  EXPECT_EQ(teste::ArquivosDe(S.Pasta()), QStringList{vNome});
  // The month's archive is made once, and so uploaded once.
  EXPECT_EQ(teste::LerArquivo(S.Pasta() + vMes), vPrimeira);
  EXPECT_EQ(teste::ArquivosDe(S.Pasta() + "mensal"), QStringList{QFileInfo(vMes).fileName()});
  EXPECT_FALSE(r.Saida.contains(vMes)) << r.Saida.toStdString();
  EXPECT_FALSE(QFileInfo::exists(FDebug + "erro_copia_remota.txt"));

  r = Rodar({"--status"});
  EXPECT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
  EXPECT_TRUE(r.Saida.startsWith("ORVOBACKUP OK - ")) << r.Saida.toStdString();
  EXPECT_TRUE(r.Saida.contains(QRegularExpression("  último envio: [^\n]+, OK\n")))
      << r.Saida.toStdString();
  // The remote part of the report, after the local one.
  const QString vRemota = r.Saida.mid(r.Saida.indexOf("Cópia remota (sftp://127.0.0.1:"));
  const QLocale vNumeros(QLocale::Portuguese, QLocale::Brazil);
  EXPECT_TRUE(vRemota.contains(
      QString("  %1  %2 bytes  ").arg(vNome, vNumeros.toString(QFileInfo(Remoto()).size()))))
      << r.Saida.toStdString();
  EXPECT_TRUE(vRemota.contains(QString("  %1  ").arg(vMes))) << r.Saida.toStdString();
  // The remote archive grown old (uploads stopped, the local copies went
  // on): the remote verdict alone says so.
  {
    QFile f(Remoto());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        f.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
  }
  r = Rodar({"--status"});
  EXPECT_EQ(r.Codigo, 1) << r.Saida.toStdString();
  // The local copies are fresh: the remote verdict alone makes it a warning.
  EXPECT_TRUE(r.Saida.startsWith("ORVOBACKUP WARNING - ")) << r.Saida.toStdString();
  EXPECT_TRUE(r.Saida.section('\n', 0, 0).contains("nenhuma cópia remota nas últimas 26 hora(s)"))
      << r.Saida.toStdString();
}

// Each fault after a good run: the local run stays "OK" (exit 0), last
// week's remote archive is intact and alone, the failure is in the log,
// the error log file and --status (exit 1). Without the pinned host key no
// connection is even tried.
TEST_F(TCliRemotoTeste, FalhaRemotaNaoDerrubaACopiaLocal) {
  enum TFalha { tfImpressao, tfSemImpressao, tfServidorParado, tfDiscoCheio };
  for (const TFalha vFalha : {tfImpressao, tfSemImpressao, tfDiscoCheio, tfServidorParado}) {
    SCOPED_TRACE(int(vFalha));
    teste::TMontagem vMontagem;
    if (vFalha == tfDiscoCheio) {
      if (::getuid() != 0 ||
          !vMontagem.Montar({"-t", "tmpfs", "-o", "size=3m", "tmpfs"}, S.Pasta())) {
        std::cerr << "full remote disk skipped: mounting a tmpfs needs root\n";
        continue;
      }
    }
    Configurar(S.Secao());
    QFile::remove(FDebug + "erro_copia_remota.txt");
    BackupDe(2 << 20);
    const QByteArray vAnterior = RodarBem();
    ASSERT_FALSE(vAnterior.isEmpty());
    BackupDe(2 << 20);
    if (vFalha == tfImpressao) {
      // Another key's fingerprint.
      const QString vOutra =
          teste::Executar("ssh-keygen", {"-l", "-f", S.Chave() + ".pub"}).Saida.section(u' ', 1, 1);
      Configurar(QString(S.Secao()).replace(S.Impressao(), vOutra));
    } else if (vFalha == tfSemImpressao) {
      Configurar(QString(S.Secao()).replace("IMPRESSAO_SERVIDOR=" + S.Impressao(), ""));
    } else if (vFalha == tfServidorParado) {
      S.Parar();
    }
    const QByteArray vRegistro = S.Registro();
    QElapsedTimer vTempo;
    vTempo.start();
    const TSaidaProcesso r = Rodar();
    // sshd logs every connection it sees (the refused host key's too).
    if (vFalha == tfSemImpressao) {
      EXPECT_EQ(S.Registro(), vRegistro);
      EXPECT_TRUE(r.Saida.contains("sem [REMOTO] IMPRESSAO_SERVIDOR nenhuma conexão é feita"))
          << r.Saida.toStdString();
    } else if (vFalha == tfImpressao) {
      EXPECT_NE(S.Registro(), vRegistro);
    }
    EXPECT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
    EXPECT_LT(vTempo.elapsed(), 90000);
    EXPECT_EQ(C.Coluna("bkp_status"), "OK");
    EXPECT_TRUE(teste::ZipIntegro(C.Arquivo1()));
    EXPECT_TRUE(r.Saida.contains("Cópia remota não enviada (" +
                                 teste::TCenarioBackup::NomeArquivoSemana() + "): "))
        << r.Saida.toStdString();
    // The error log files are in Windows-1252, as on the hotels' computers.
    EXPECT_TRUE(plataforma::DeAnsi(teste::LerArquivo(FDebug + "erro_copia_remota.txt"))
                    .contains("Cópia remota não enviada"));
    EXPECT_EQ(teste::LerArquivo(Remoto()), vAnterior);
    EXPECT_EQ(teste::ArquivosDe(S.Pasta()),
              QStringList{teste::TCenarioBackup::NomeArquivoSemana()});
    const TSaidaProcesso s = Rodar({"--status"});
    EXPECT_EQ(s.Codigo, 1) << s.Saida.toStdString();
    EXPECT_TRUE(s.Saida.startsWith("ORVOBACKUP WARNING - ")) << s.Saida.toStdString();
    EXPECT_TRUE(s.Saida.contains("o último envio da cópia remota falhou: "))
        << s.Saida.toStdString();
  }
}

// The connection cut while the archive goes out over a slow line: last
// week's remote archive intact, nothing partial under its name; the next
// good run uploads and leaves no leftovers.
TEST_F(TCliRemotoTeste, ConexaoCortadaNoMeioDoEnvio) {
  BackupDe(6 << 20);
  const QByteArray vAnterior = RodarBem();
  BackupDe(6 << 20);
  teste::TEncaminhador vLento(S.Porta(), 512 * 1024);
  Configurar(S.Secao(vLento.Porta()));
  QProcess p;
  p.setProcessEnvironment(teste::AmbientePadrao());
  p.start(FPrograma, {});
  ASSERT_TRUE(p.waitForStarted());
  // Cut once a megabyte of the new archive is on the server, whatever name
  // it went to (last week's file, while its size is unchanged, is not it).
  const auto Enviados = [&] {
    qint64 v = 0;
    for (const QString &vNome : teste::ArquivosDe(S.Pasta())) {
      const qint64 vTamanho = QFileInfo(S.Pasta() + vNome).size();
      if (S.Pasta() + vNome != Remoto() || vTamanho != vAnterior.size())
        v = std::max(v, vTamanho);
    }
    return v;
  };
  bool vCortado = false;
  while (!p.waitForFinished(10))
    if (!vCortado && Enviados() > 1000000) {
      vLento.Cortar();
      vCortado = true;
    }
  ASSERT_TRUE(vCortado) << "the upload was not seen under way";
  const QString vSaida = QString::fromUtf8(p.readAllStandardOutput());
  EXPECT_EQ(p.exitCode(), 0) << vSaida.toStdString();
  EXPECT_TRUE(vSaida.contains("Cópia remota não enviada (" +
                              teste::TCenarioBackup::NomeArquivoSemana() +
                              "): A conexão com o servidor remoto caiu durante o envio"))
      << vSaida.toStdString();
  EXPECT_EQ(C.Coluna("bkp_status"), "OK");
  EXPECT_EQ(teste::LerArquivo(Remoto()), vAnterior);

  Configurar(S.Secao());
  RodarBem();
  EXPECT_EQ(teste::ArquivosDe(S.Pasta()), QStringList{teste::TCenarioBackup::NomeArquivoSemana()});
}

// The replacement cut between its two renames (last week's archive renamed
// aside, the new one not yet in place), the line held still right there:
// the server refusing the rename of the new file into place (it is gone),
// a stop (Ctrl+C), a kill. A refused rename and a stop put last week's
// archive back before the run ends; what a killed run left aside, the next
// day's upload of another weekday's archive puts back before it deletes
// anything, and both weekdays are then on the server.
TEST_F(TCliRemotoTeste, CortadaEntreOsDoisRenomes) {
  if (!QFileInfo::exists(cFaketime))
    GTEST_SKIP() << "libfaketime is not installed";
  enum TCorte { tcRenomeRecusado, tcParada, tcMorta };
  const QString vNome = teste::TCenarioBackup::NomeArquivoSemana();
  // A backup file of its own each time: last week's archive and the new
  // one never have the same bytes.
  int vBackups = 0;
  const auto NovoBackup = [&] {
    BackupDe(2 << 10);
    QFile f(C.Banco.Raiz() + "rede/orvo.fbk");
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("backup " + QByteArray::number(++vBackups));
  };
  for (const TCorte vCorte : {tcRenomeRecusado, tcParada, tcMorta}) {
    SCOPED_TRACE(int(vCorte));
    Configurar(S.Secao());
    NovoBackup();
    const QByteArray vAnterior = RodarBem();
    ASSERT_FALSE(vAnterior.isEmpty());
    NovoBackup();
    // Slow enough that the program's next request is still on its way when
    // the server has done the first rename.
    teste::TEncaminhador vLento(S.Porta(), 2048);
    Configurar(S.Secao(vLento.Porta()));
    TVigia vVigia(S.Pasta());
    QTemporaryFile vSaida;
    ASSERT_TRUE(vSaida.open());
    QProcess p;
    p.setProcessEnvironment(teste::AmbientePadrao());
    p.setStandardOutputFile(vSaida.fileName());
    p.start(FPrograma, {});
    ASSERT_TRUE(p.waitForStarted());
    bool vVisto = false;
    while (p.state() != QProcess::NotRunning) {
      p.waitForFinished(1);
      if (vVisto || !vVigia.Viu(vNome + ".anterior", 5))
        continue;
      vVisto = true;
      ::kill(pid_t(vLento.Pid()), SIGSTOP);
      if (vCorte == tcRenomeRecusado) {
        QFile::remove(Remoto() + ".tmp");
      } else if (vCorte == tcParada) {
        ::kill(pid_t(p.processId()), SIGINT);
        // The stop is seen within a second, the line still held.
        QThread::msleep(1500);
      } else {
        // Killed, and the line dropped with what it still held.
        ::kill(pid_t(p.processId()), SIGKILL);
        vLento.Cortar();
        continue;
      }
      ::kill(pid_t(vLento.Pid()), SIGCONT);
    }
    ASSERT_TRUE(vVisto) << "the replacement was not seen between its renames";
    const QString vLog = QString::fromUtf8(vSaida.readAll());
    if (vCorte != tcMorta) {
      EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(p.exitCode(), vCorte == tcParada ? 1 : 0) << vLog.toStdString();
      // The name is never empty: last week's archive put back, or, when the
      // held line still carried the second rename to the server once let
      // go, the new one in place.
      const QByteArray vRemoto = teste::LerArquivo(Remoto());
      if (vCorte == tcParada && vRemoto != vAnterior)
        EXPECT_EQ(vRemoto, teste::LerArquivo(C.Arquivo1()));
      else
        EXPECT_EQ(vRemoto, vAnterior)
            << vLog.toStdString() << teste::ArquivosDe(S.Pasta()).join(' ').toStdString();
      if (vCorte == tcRenomeRecusado) {
        EXPECT_FALSE(QFileInfo::exists(Remoto() + ".anterior"));
        EXPECT_TRUE(vLog.contains("Cópia remota não enviada (" + vNome + "): "))
            << vLog.toStdString();
      }
      // Whatever is left, the next upload leaves last week's name alone.
      RodarBem();
      EXPECT_EQ(teste::ArquivosDe(S.Pasta()), QStringList{vNome});
      continue;
    }
    // Killed there: last week's archive is aside, its name empty.
    ASSERT_FALSE(QFileInfo::exists(Remoto()))
        << vLog.toStdString() << teste::ArquivosDe(S.Pasta()).join(' ').toStdString();
    ASSERT_EQ(teste::LerArquivo(Remoto() + ".anterior"), vAnterior);
    const QDate vAmanha = QDate::currentDate().addDays(1);
    const QString vOutro = teste::TCenarioBackup::NomeArquivoDoDia(vAmanha);
    Configurar(S.Secao());
    QProcessEnvironment vAmbiente = teste::AmbientePadrao();
    vAmbiente.insert("LD_PRELOAD", cFaketime);
    vAmbiente.insert("FAKETIME", "@" + vAmanha.toString("yyyy-MM-dd") +
                                     QTime::currentTime().toString(" hh:mm:ss"));
    vAmbiente.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1");
    const TSaidaProcesso r = teste::Executar(FPrograma, {}, vAmbiente);
    ASSERT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
    EXPECT_TRUE(r.Saida.contains("Cópia remota enviada: ")) << r.Saida.toStdString();
    QStringList vEsperados{vNome, vOutro};
    vEsperados.sort();
    EXPECT_EQ(teste::ArquivosDe(S.Pasta()), vEsperados);
    EXPECT_EQ(teste::LerArquivo(Remoto()), vAnterior);
    EXPECT_EQ(teste::LerArquivo(S.Pasta() + vOutro), teste::LerArquivo(C.Destino1() + vOutro));
  }
}

// The month's archive whose upload failed (the server unreachable, or its
// monthly folder cannot be made): --status warns, and the next run that
// reaches the server uploads it, though that run made no monthly archive.
TEST_F(TCliRemotoTeste, MensalQueNaoFoiEnviadaVaiNaProximaExecucao) {
  enum TFalha { tfServidorInalcancavel, tfPastaMensalBloqueada };
  const QString vMes = "mensal/orvo_" + QDate::currentDate().toString("yyyy-MM") + ".zip";
  for (const TFalha vFalha : {tfServidorInalcancavel, tfPastaMensalBloqueada}) {
    SCOPED_TRACE(int(vFalha));
    QDir(S.Pasta() + "mensal").removeRecursively();
    QFile::remove(S.Pasta() + "mensal");
    QDir(C.Destino1() + "mensal").removeRecursively();
    if (vFalha == tfServidorInalcancavel)
      Configurar(S.Secao(teste::TServidorSftp::PortaLivre()));
    else
      teste::EscreverArquivo(S.Pasta() + "mensal", "no caminho");
    TSaidaProcesso r = Rodar();
    ASSERT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
    ASSERT_TRUE(QFileInfo(C.Destino1() + vMes).isFile()) << r.Saida.toStdString();
    EXPECT_FALSE(QFileInfo(S.Pasta() + vMes).isFile());
    EXPECT_TRUE(r.Saida.contains("Cópia remota não enviada (")) << r.Saida.toStdString();
    r = Rodar({"--status"});
    EXPECT_EQ(r.Codigo, 1) << r.Saida.toStdString();
    EXPECT_TRUE(r.Saida.startsWith("ORVOBACKUP WARNING - ")) << r.Saida.toStdString();

    Configurar(S.Secao());
    QFile::remove(S.Pasta() + "mensal");
    r = Rodar();
    ASSERT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
    EXPECT_FALSE(r.Saida.contains("Cópia mensal guardada")) << r.Saida.toStdString();
    EXPECT_TRUE(r.Saida.contains(
        "Cópia remota enviada: sftp://127.0.0.1:" + QString::number(S.Porta()) + S.Pasta() + vMes))
        << r.Saida.toStdString();
    EXPECT_EQ(teste::LerArquivo(S.Pasta() + vMes), teste::LerArquivo(C.Destino1() + vMes));
    EXPECT_EQ(teste::LerArquivo(Remoto()), teste::LerArquivo(C.Arquivo1()));
    r = Rodar({"--status"});
    EXPECT_EQ(r.Codigo, 0) << r.Saida.toStdString();
    EXPECT_TRUE(r.Saida.startsWith("ORVOBACKUP OK - ")) << r.Saida.toStdString();
  }
}

TEST_F(TCliRemotoTeste, CtrlCDuranteEnvioLento) {
  BackupDe(6 << 20);
  teste::TEncaminhador vLento(S.Porta(), 256 * 1024);
  Configurar(S.Secao(vLento.Porta()));
  QProcess p;
  p.setProcessEnvironment(teste::AmbientePadrao());
  p.start(FPrograma, {});
  ASSERT_TRUE(p.waitForStarted());
  QElapsedTimer vTempo;
  while (!p.waitForFinished(10))
    if (!vTempo.isValid() && QFileInfo(Remoto() + ".tmp").size() > 200000) {
      ::kill(pid_t(p.processId()), SIGINT);
      vTempo.start();
    }
  ASSERT_TRUE(vTempo.isValid()) << "the upload was not seen under way";
  EXPECT_LT(vTempo.elapsed(), 5000);
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 1);
  EXPECT_FALSE(QFileInfo::exists(Remoto()));
}

} // namespace
