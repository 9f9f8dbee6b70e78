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
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using teste::TSaidaProcesso;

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
