// The network folder copy ([REMOTO_PASTA]) through orvobackup-cli: the
// weekday and monthly archives copied byte for byte and replaced, the
// faults that must never fail the local run nor touch last week's copy
// there (a full share, a share not mounted, a folder the program may not
// write, bad settings), a kill -9 in the middle, COPIAS, and --status.
#include "uCenarioBackup.h"
#include "uCliRemoto.h"
#include "uCodePage.h"
#include "uCrypt.h"
#include "uFerramentasTeste.h"
#include "uServidorSftp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using teste::TSaidaProcesso;

class TCliRemotoPastaTeste : public teste::TCliRemotoBase {
protected:
  void SetUp() override {
    TCliRemotoBase::SetUp();
    FCompartilhamento = C.Banco.Raiz() + "nas/";
    FPasta = FCompartilhamento + "hotel/";
    QDir().mkpath(FPasta);
    Configurar(Secao(FPasta));
  }
  static QString Secao(const QString &pCaminho, const QString &pCopias = QString()) {
    return "[REMOTO_PASTA]\r\nCAMINHO=" + pCaminho + "\r\n" +
           (pCopias.isEmpty() ? QString() : "COPIAS=" + pCopias + "\r\n");
  }
  QString NaPasta() const { return FPasta + teste::TCenarioBackup::NomeArquivoSemana(); }
  static QString Mensal() {
    return "mensal/orvo_" + QDate::currentDate().toString("yyyy-MM") + ".zip";
  }
  // A good run: its archive is then last week's one in the folder.
  QByteArray RodarBem() {
    const TSaidaProcesso r = Rodar();
    EXPECT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
    EXPECT_TRUE(r.Saida.contains("Cópia remota enviada: " + NaPasta())) << r.Saida.toStdString();
    EXPECT_EQ(teste::LerArquivo(NaPasta()), teste::LerArquivo(C.Arquivo1()));
    return teste::LerArquivo(NaPasta());
  }
  QString Registro() const {
    return QString::fromUtf8(teste::LerArquivo(FDebug + "estado_copia_remota_pasta.txt"));
  }

  QString FCompartilhamento;
  QString FPasta;
};

TEST_F(TCliRemotoPastaTeste, CopiaOArquivoDaSemanaEOMensalESubstituiNaSeguinte) {
  const QString vNome = teste::TCenarioBackup::NomeArquivoSemana();
  TSaidaProcesso r = Rodar();
  ASSERT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
  EXPECT_TRUE(r.Saida.contains("Cópia remota enviada: " + FPasta + vNome + "\n"))
      << r.Saida.toStdString();
  const QByteArray vPrimeira = teste::LerArquivo(NaPasta());
  ASSERT_FALSE(vPrimeira.isEmpty());
  EXPECT_EQ(vPrimeira, teste::LerArquivo(C.Arquivo1()));
  EXPECT_TRUE(teste::ZipIntegro(NaPasta()));
  EXPECT_EQ(teste::FbkDoZip(NaPasta()), teste::FbkDoZip(C.Arquivo1()));
  // The month's first good run made its monthly archive: it went too.
  EXPECT_EQ(teste::LerArquivo(FPasta + Mensal()), teste::LerArquivo(C.Destino1() + Mensal()));
  EXPECT_TRUE(r.Saida.contains("Cópia remota enviada: " + FPasta + Mensal()))
      << r.Saida.toStdString();
  EXPECT_TRUE(Registro().startsWith("resultado=OK\n")) << Registro().toStdString();
  EXPECT_TRUE(Registro().contains("\narquivo=" + vNome + "\n")) << Registro().toStdString();

  C.Encher(2000);
  r = Rodar();
  ASSERT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
  EXPECT_EQ(teste::LerArquivo(NaPasta()), teste::LerArquivo(C.Arquivo1()));
  EXPECT_NE(teste::LerArquivo(NaPasta()), vPrimeira);
  EXPECT_EQ(teste::ArquivosDe(FPasta), QStringList{vNome});
  // The month's archive is made once, and so copied once.
  EXPECT_EQ(teste::LerArquivo(FPasta + Mensal()), vPrimeira);
  EXPECT_EQ(teste::ArquivosDe(FPasta + "mensal"), QStringList{QFileInfo(Mensal()).fileName()});
  EXPECT_FALSE(r.Saida.contains(Mensal())) << r.Saida.toStdString();
  EXPECT_FALSE(QFileInfo::exists(FDebug + "erro_copia_remota.txt"));

  r = Rodar({"--status"});
  EXPECT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
  EXPECT_TRUE(r.Saida.startsWith("ORVOBACKUP OK - ")) << r.Saida.toStdString();
  const QString vParte =
      r.Saida.mid(r.Saida.indexOf("Cópia remota em pasta de rede (" + FPasta + "):\n"));
  ASSERT_NE(vParte, r.Saida) << r.Saida.toStdString();
  EXPECT_TRUE(vParte.contains(QRegularExpression("^[^\n]+\n  último envio: [^\n]+, OK\n")))
      << r.Saida.toStdString();
  const QLocale vNumeros(QLocale::Portuguese, QLocale::Brazil);
  EXPECT_TRUE(vParte.contains(
      QString("  %1  %2 bytes  ").arg(vNome, vNumeros.toString(QFileInfo(NaPasta()).size()))))
      << r.Saida.toStdString();
  EXPECT_TRUE(vParte.contains(QString("  %1  ").arg(Mensal()))) << r.Saida.toStdString();
  EXPECT_FALSE(r.Saida.contains("Cópia remota: não configurada.")) << r.Saida.toStdString();

  r = Rodar({"--status", "--json"});
  EXPECT_EQ(r.Codigo, 0) << r.Saida.toStdString();
  const QJsonObject j = QJsonDocument::fromJson(r.Saida.toUtf8()).object();
  EXPECT_TRUE(j["remoto"].isNull());
  EXPECT_TRUE(j["remoto_s3"].isNull());
  const QJsonObject vPastaJson = j["remoto_pasta"].toObject();
  EXPECT_EQ(vPastaJson["destino"].toString(), FPasta);
  EXPECT_FALSE(vPastaJson["ultimo_envio_falhou"].toBool());
  QStringList vNomes;
  for (const QJsonValue &a : vPastaJson["arquivos"].toArray())
    vNomes << a["caminho"].toString();
  EXPECT_EQ(vNomes, (QStringList{vNome, Mensal()}));

  // The folder's archive grown old (copies there stopped, the local ones
  // went on): that alone makes it a warning.
  {
    QFile f(NaPasta());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        f.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
  }
  r = Rodar({"--status"});
  EXPECT_EQ(r.Codigo, 1) << r.Saida.toStdString();
  EXPECT_TRUE(r.Saida.startsWith("ORVOBACKUP WARNING - ")) << r.Saida.toStdString();
  EXPECT_TRUE(r.Saida.section('\n', 0, 0)
                  .contains("nenhuma cópia remota em pasta de rede nas últimas 26 hora(s)"))
      << r.Saida.toStdString();
}

// An encrypted archive goes as it is: the folder's copy is the local file's
// bytes, which open with the password only.
// The month's archive made while the share was not mounted reaches it with
// the next run that finds it, though that run made no monthly archive; one
// already there is not copied again.
TEST_F(TCliRemotoPastaTeste, MensalQueNaoFoiCopiadaVaiNaProximaExecucao) {
  const QString vFora = C.Banco.Raiz() + "desmontado/";
  Configurar(Secao(vFora));
  TSaidaProcesso r = Rodar();
  ASSERT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
  ASSERT_TRUE(QFileInfo(C.Destino1() + Mensal()).isFile()) << r.Saida.toStdString();
  EXPECT_TRUE(r.Saida.contains("Cópia remota não enviada (")) << r.Saida.toStdString();

  Configurar(Secao(FPasta));
  r = Rodar();
  ASSERT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
  EXPECT_FALSE(r.Saida.contains("Cópia mensal guardada")) << r.Saida.toStdString();
  EXPECT_TRUE(r.Saida.contains("Cópia remota enviada: " + FPasta + Mensal()))
      << r.Saida.toStdString();
  EXPECT_EQ(teste::LerArquivo(FPasta + Mensal()), teste::LerArquivo(C.Destino1() + Mensal()));
  const QDateTime vCopiada = QFileInfo(FPasta + Mensal()).lastModified();

  r = Rodar();
  ASSERT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
  EXPECT_FALSE(r.Saida.contains(Mensal())) << r.Saida.toStdString();
  EXPECT_EQ(QFileInfo(FPasta + Mensal()).lastModified(), vCopiada);
  r = Rodar({"--status"});
  EXPECT_EQ(r.Codigo, 0) << r.Saida.toStdString();
}

TEST_F(TCliRemotoPastaTeste, ArquivoCifradoVaiComoEsta) {
  const QString cSenha = QStringLiteral("Hóspede#2026");
  Configurar("[PORTAL]\r\nOFFSET_CIFRA=1234\r\n[BACKUP]\r\nSENHA_ARQUIVO=" +
             TCrypt::Encrypt(cSenha, 1234, 0) + "\r\n" + Secao(FPasta));
  const QByteArray vCopia = RodarBem();
  ASSERT_FALSE(vCopia.isEmpty());
  EXPECT_EQ(teste::Executar("7z", {"t", "-p" + cSenha, NaPasta()}).Codigo, 0);
  EXPECT_NE(teste::Executar("7z", {"t", "-phospede#2026", NaPasta()}).Codigo, 0);
  EXPECT_EQ(teste::LerArquivo(FPasta + Mensal()), teste::LerArquivo(C.Destino1() + Mensal()));
}

// Each fault after a good run: the local run stays "OK" (exit 0), last
// week's archive in the folder is intact and alone, the failure is in the
// log, the error log file, the record and --status (exit 1, WARNING).
TEST_F(TCliRemotoPastaTeste, FalhaNaPastaNaoDerrubaACopiaLocal) {
  enum TFalha { tfCheia, tfInexistente, tfDesmontada, tfSemPermissao, tfCopiasInvalido };
  struct TCaso {
    const char *Nome;
    TFalha Falha;
    const char *Texto; // in the failure's text
  };
  const TCaso vCasos[] = {
      {"compartilhamento cheio", tfCheia, ""},
      {"pasta que não existe", tfInexistente, "[REMOTO_PASTA] CAMINHO"},
      {"compartilhamento desmontado", tfDesmontada, "[REMOTO_PASTA] CAMINHO"},
      {"pasta sem permissão de escrita", tfSemPermissao, ""},
      {"COPIAS inválido", tfCopiasInvalido, "[REMOTO_PASTA] COPIAS deve ser um número de 1 a 7"},
  };
  const QString vNome = teste::TCenarioBackup::NomeArquivoSemana();
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    // Each case on a share of its own, mounted when the case needs it.
    const QString vServidor = C.Banco.Raiz() + "servidor-" + QString::number(int(c.Falha)) + "/";
    const QString vMontagem = C.Banco.Raiz() + "montagem-" + QString::number(int(c.Falha)) + "/";
    std::optional<teste::TMontagem> vDisco;
    QString vPasta = vServidor + "hotel/";
    if (c.Falha == tfCheia || c.Falha == tfDesmontada) {
      QDir().mkpath(vServidor);
      const QStringList vArgumentos = c.Falha == tfCheia
                                          ? QStringList{"-t", "tmpfs", "-o", "size=3m", "tmpfs"}
                                          : QStringList{"--bind", vServidor};
      if (::getuid() != 0 || !vDisco.emplace().Montar(vArgumentos, vMontagem)) {
        std::cerr << c.Nome << " skipped: mounting needs root\n";
        continue;
      }
      vPasta = vMontagem + "hotel/";
    }
    if (c.Falha == tfSemPermissao &&
        (::geteuid() != 0 || !::getpwnam("nobody") ||
         teste::Executar("runuser", {"-u", "nobody", "--", "true"}).Codigo != 0)) {
      std::cerr << c.Nome << " skipped: no ordinary user to run as\n";
      continue;
    }
    QDir().mkpath(vPasta);
    Configurar(Secao(vPasta));
    QFile::remove(FDebug + "erro_copia_remota.txt");
    BackupDe(1 << 20);
    ASSERT_EQ(Rodar().Codigo, 0);
    const QByteArray vAnterior = teste::LerArquivo(vPasta + vNome);
    ASSERT_EQ(vAnterior, teste::LerArquivo(C.Arquivo1()));
    const QStringList vAntes = teste::ArquivosDe(vPasta);
    BackupDe(5 << 19);

    TSaidaProcesso r;
    switch (c.Falha) {
    case tfCheia:
    case tfCopiasInvalido:
      if (c.Falha == tfCopiasInvalido)
        Configurar(Secao(vPasta, "8"));
      r = Rodar();
      break;
    case tfInexistente:
      // Last week's archive is where the share was; the settings name
      // another folder, which no one made.
      vPasta = vServidor + "outra/";
      Configurar(Secao(vPasta));
      r = Rodar();
      break;
    case tfDesmontada:
      // The share gone: its mount point is an empty local folder.
      vDisco.reset();
      ASSERT_FALSE(QFileInfo::exists(vPasta));
      r = Rodar();
      break;
    case tfSemPermissao: {
      // The program as an ordinary user that may write its own folders, not
      // the share's.
      ASSERT_EQ(
          teste::Executar("chown", {"-R", "nobody", C.Destino1(), FDebug, C.Banco.Raiz() + "rede/",
                                    C.Banco.PastaExecutavel() + "orvobackup.ini"})
              .Codigo,
          0);
      ::chmod(QFile::encodeName(vPasta).constData(), 0755);
      r = teste::Executar("runuser", {"-u", "nobody", "--", FPrograma});
      break;
    }
    }
    EXPECT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
    EXPECT_EQ(C.Coluna("bkp_status"), "OK");
    EXPECT_TRUE(teste::ZipIntegro(C.Arquivo1()));
    EXPECT_NE(teste::LerArquivo(C.Arquivo1()), vAnterior);
    const QString vFalha = "Cópia remota não enviada (" + vNome + "): ";
    EXPECT_TRUE(r.Saida.contains(vFalha)) << r.Saida.toStdString();
    EXPECT_TRUE(r.Saida.section(vFalha, 1).section('\n', 0, 0).contains(QString::fromUtf8(c.Texto)))
        << r.Saida.toStdString();
    EXPECT_FALSE(r.Saida.contains("Cópia remota enviada: ")) << r.Saida.toStdString();
    // The error log files are in Windows-1252, as on the hotels' computers.
    EXPECT_TRUE(
        plataforma::DeAnsi(teste::LerArquivo(FDebug + "erro_copia_remota.txt")).contains(vFalha));
    EXPECT_TRUE(Registro().startsWith("resultado=FALHA\n")) << Registro().toStdString();
    if (c.Falha == tfInexistente || c.Falha == tfDesmontada) {
      // Nothing was written to the local disk instead.
      EXPECT_FALSE(QFileInfo::exists(vPasta));
      vPasta = vServidor + "hotel/";
    }
    EXPECT_EQ(teste::LerArquivo(vPasta + vNome), vAnterior);
    EXPECT_EQ(teste::ArquivosDe(vPasta), vAntes);
    const TSaidaProcesso s = Rodar({"--status"});
    EXPECT_EQ(s.Codigo, 1) << s.Saida.toStdString();
    EXPECT_TRUE(s.Saida.startsWith("ORVOBACKUP WARNING - ")) << s.Saida.toStdString();
    EXPECT_TRUE(s.Saida.section('\n', 0, 0)
                    .contains("o último envio da cópia remota em pasta de rede falhou: "))
        << s.Saida.toStdString();
  }
}

// Killed (power loss, a crash) while the archive is being written to the
// folder: last week's archive stays whole under its name; the next good run
// puts the new one in place and leaves no leftovers.
TEST_F(TCliRemotoPastaTeste, MortoNoMeioDaCopiaOProximoRemoveAsSobras) {
  const QString vNome = teste::TCenarioBackup::NomeArquivoSemana();
  BackupDe(1 << 20);
  const QByteArray vAnterior = RodarBem();
  BackupDe(64 << 20);
  const int vAviso = ::inotify_init1(IN_NONBLOCK);
  ASSERT_GE(vAviso, 0);
  ASSERT_GE(::inotify_add_watch(vAviso, QFile::encodeName(FPasta).constData(), IN_CREATE), 0);
  const QString vTemporario = NaPasta() + ".tmp";
  QProcess p;
  p.setProcessEnvironment(teste::AmbientePadrao());
  p.start(FPrograma, {});
  ASSERT_TRUE(p.waitForStarted());
  bool vMorto = false;
  char vEventos[4096];
  while (!vMorto && p.state() != QProcess::NotRunning) {
    if (::read(vAviso, vEventos, sizeof vEventos) <= 0) {
      p.waitForFinished(1);
      continue;
    }
    // The copy begun: kill it once some of it is there, before it ends.
    while (QFileInfo(vTemporario).exists() && QFileInfo(vTemporario).size() < (1 << 20))
      ;
    if (QFileInfo(vTemporario).exists()) {
      ::kill(pid_t(p.processId()), SIGKILL);
      vMorto = true;
    }
  }
  ::close(vAviso);
  p.waitForFinished();
  ASSERT_TRUE(vMorto) << "the copy to the folder was not seen under way";
  EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
  EXPECT_EQ(teste::LerArquivo(NaPasta()), vAnterior);
  EXPECT_GT(QFileInfo(vTemporario).size(), 0);
  // What a cut copy of an earlier version may leave beside it, too.
  teste::EscreverArquivo(NaPasta() + ".tmp.aB3dE9", "sobra");

  const QByteArray vNova = RodarBem();
  EXPECT_NE(vNova, vAnterior);
  EXPECT_EQ(teste::ArquivosDe(FPasta), QStringList{vNome});
  EXPECT_TRUE(Registro().startsWith("resultado=OK\n")) << Registro().toStdString();
}

// COPIAS below seven: after a good copy only that many weekday archives stay
// in the folder, the oldest going first; the default keeps all seven.
TEST_F(TCliRemotoPastaTeste, CopiasLimitaOsArquivosDaSemanaNaPasta) {
  const QDate vHoje = QDate::currentDate();
  struct TCaso {
    const char *Copias;
    int Ficam; // of the four older ones, the newest that stay
  };
  const TCaso vCasos[] = {{"2", 1}, {"", 4}, {"7", 4}, {"1", 0}};
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Copias);
    QDir(FPasta).removeRecursively();
    QDir().mkpath(FPasta);
    // Four earlier days' archives, a day apart, and a file of another name.
    QStringList vAntigos;
    for (int i = 1; i <= 4; ++i) {
      const QString vAntigo = teste::TCenarioBackup::NomeArquivoDoDia(vHoje.addDays(-i));
      teste::EscreverArquivo(FPasta + vAntigo, "antigo");
      QFile f(FPasta + vAntigo);
      ASSERT_TRUE(f.open(QIODevice::ReadWrite));
      ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-i),
                                QFileDevice::FileModificationTime));
      vAntigos << vAntigo;
    }
    teste::EscreverArquivo(FPasta + "leia-me.txt", "outro");
    Configurar(Secao(FPasta, c.Copias));
    RodarBem();
    QStringList vEsperados = vAntigos.mid(0, c.Ficam);
    vEsperados << teste::TCenarioBackup::NomeArquivoSemana() << "leia-me.txt";
    vEsperados.sort();
    EXPECT_EQ(teste::ArquivosDe(FPasta), vEsperados);
    for (const QString &vAntigo : vAntigos.mid(0, c.Ficam))
      EXPECT_EQ(teste::LerArquivo(FPasta + vAntigo), "antigo");
  }
}

} // namespace
