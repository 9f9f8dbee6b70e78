// The object-storage copy through orvobackup-cli against a real Ceph
// gateway: the night's archive as a dated object under Object Lock that its
// own key cannot delete, a large archive in parts, the faults that must
// never fail the local run nor leave an object or an open upload behind, a
// connection cut in the middle, Ctrl+C during a slow upload, and --status.
#include "uCliRemoto.h"
#include "uCodePage.h"
#include "uEncaminhador.h"
#include "uServidorS3.h"
#include "uServidorSftp.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTimeZone>
#include <csignal>
#include <functional>

namespace {

using teste::TSaidaProcesso;

class TCliRemotoS3Teste : public teste::TCliRemotoBase {
protected:
  void SetUp() override {
    if (!S().Ativo())
      GTEST_SKIP() << S().Motivo().toStdString();
    TCliRemotoBase::SetUp();
  }
  static teste::TServidorS3 &S() { return teste::TServidorS3::Compartilhado(); }
  // The object of a run started today.
  static QString Objeto() { return "orvo_" + QDate::currentDate().toString("yyyy-MM-dd") + ".zip"; }
  // A run that must end well and upload: the object equals the archive.
  void RodarBem(const QString &pBucket) {
    const TSaidaProcesso r = Rodar();
    ASSERT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
    EXPECT_TRUE(r.Saida.contains("Cópia remota enviada: ")) << r.Saida.toStdString();
    EXPECT_EQ(S().Baixar(pBucket, Objeto()), teste::LerArquivo(C.Arquivo1()));
  }
  // The run is started and, once its multipart upload is open on the
  // server, pDurante is called once; the program's exit code and output.
  TSaidaProcesso RodarDuranteEnvio(const std::function<void(QProcess &)> &pDurante,
                                   const QString &pBucket) {
    QProcess p;
    p.setProcessEnvironment(teste::AmbientePadrao());
    p.start(FPrograma, {});
    EXPECT_TRUE(p.waitForStarted());
    bool vVisto = false;
    while (!p.waitForFinished(100))
      if (!vVisto && !S().EnviosAbertos(pBucket).isEmpty()) {
        vVisto = true;
        // Some of the first part is on its way.
        QThread::msleep(700);
        pDurante(p);
      }
    EXPECT_TRUE(vVisto) << "the upload was not seen under way";
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
  }
};

TEST_F(TCliRemotoS3Teste, ObjetoDoDiaTravadoQueAPropriaChaveNaoApaga) {
  const QString vBucket = S().NovoBucket();
  Configurar(S().Secao(vBucket, 30, 0, "hotel-1/"));
  const QString vChave = "hotel-1/" + Objeto();
  const QDate vAte = QDateTime::currentDateTimeUtc().date().addDays(30);
  TSaidaProcesso r = Rodar();
  ASSERT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
  EXPECT_TRUE(r.Saida.contains("Cópia remota enviada: " + S().Endpoint() + "/" + vBucket + "/" +
                               vChave + " (protegida contra exclusão até " +
                               vAte.toString("dd/MM/yyyy")))
      << r.Saida.toStdString();
  const QByteArray vArquivo = teste::LerArquivo(C.Arquivo1());
  ASSERT_FALSE(vArquivo.isEmpty());
  EXPECT_EQ(S().Baixar(vBucket, vChave), vArquivo);
  EXPECT_EQ(S().Chaves(vBucket), QStringList{vChave});
  const teste::TRespostaS3 vRetencao = S().Pedir("GET", vBucket + "/" + vChave + "?retention=");
  EXPECT_EQ(teste::ElementosXml(vRetencao.Corpo, "Mode"), QStringList{"COMPLIANCE"})
      << vRetencao.Corpo.toStdString();
  const QStringList vRetidoAte = teste::ElementosXml(vRetencao.Corpo, "RetainUntilDate");
  ASSERT_EQ(vRetidoAte.size(), 1) << vRetencao.Corpo.toStdString();
  EXPECT_TRUE(vRetidoAte[0].startsWith(vAte.toString("yyyy-MM-dd"))) << vRetidoAte[0].toStdString();

  // What ransomware holding the program's key would try: the version stays.
  const QStringList vVersoes =
      teste::ElementosXml(S().Pedir("GET", vBucket + "?versions=").Corpo, "VersionId");
  ASSERT_EQ(vVersoes.size(), 1);
  const teste::TRespostaS3 vApagar =
      S().Pedir("DELETE", vBucket + "/" + vChave + "?versionId=" + vVersoes[0]);
  EXPECT_EQ(vApagar.Codigo, 403) << vApagar.Corpo.toStdString();
  EXPECT_EQ(S().Baixar(vBucket, vChave), vArquivo);

  r = Rodar({"--status"});
  EXPECT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
  EXPECT_TRUE(r.Saida.startsWith("ORVOBACKUP OK - ")) << r.Saida.toStdString();
  const QString vSecao =
      r.Saida.mid(r.Saida.indexOf("Cópia remota em armazenamento de objetos (" + S().Endpoint() +
                                  "/" + vBucket + "/hotel-1/):"));
  EXPECT_TRUE(vSecao.contains(QRegularExpression("  último envio: [^\n]+, OK\n")))
      << vSecao.toStdString();
  const QLocale vNumeros(QLocale::Portuguese, QLocale::Brazil);
  EXPECT_TRUE(vSecao.contains(QRegularExpression(
      QRegularExpression::escape(
          QString("  %1  %2 bytes  ").arg(Objeto(), vNumeros.toString(vArquivo.size()))) +
      "[^\n]+  retido até " + QRegularExpression::escape(vAte.toString("dd/MM/yyyy")))))
      << r.Saida.toStdString();
}

// Above the single PUT's limit the archive goes up in parts (the object's
// ETag is then "<md5 of the parts' md5s>-<parts>"); without DIAS_RETENCAO no
// lock headers go, which a bucket without Object Lock would refuse.
TEST_F(TCliRemotoS3Teste, ArquivoGrandeEmPartesSemTrava) {
  const QString vBucket = S().NovoBucket(false);
  Configurar(S().Secao(vBucket, 0));
  BackupDe(40 << 20);
  RodarBem(vBucket);
  ASSERT_GT(QFileInfo(C.Arquivo1()).size(), 32 << 20);
  const teste::TRespostaS3 vCabeca = S().Pedir("HEAD", vBucket + "/" + Objeto());
  EXPECT_TRUE(vCabeca.Corpo.toLower().contains("etag: \"")) << vCabeca.Corpo.toStdString();
  EXPECT_TRUE(QString::fromLatin1(vCabeca.Corpo).contains(QRegularExpression("-3\"\r?\n")))
      << vCabeca.Corpo.toStdString();
  EXPECT_FALSE(vCabeca.Corpo.toLower().contains("x-amz-object-lock-mode"));
  EXPECT_EQ(S().EnviosAbertos(vBucket), QStringList{});
}

// A large archive in parts with DIAS_RETENCAO, on a computer at UTC-3: the
// object is locked until exactly that many days after its upload, as an
// instant (the lock's date-time is UTC), and the log tells that instant in
// the computer's own time.
TEST_F(TCliRemotoS3Teste, ArquivoGrandeEmPartesTravadoAteOInstanteCerto) {
  const QString vBucket = S().NovoBucket();
  Configurar(S().Secao(vBucket, 30));
  BackupDe(40 << 20);
  QProcessEnvironment vAmbiente = teste::AmbientePadrao();
  vAmbiente.insert("TZ", "America/Sao_Paulo");
  const QDateTime vAntes = QDateTime::currentDateTimeUtc().addSecs(-1);
  const TSaidaProcesso r = teste::Executar(FPrograma, {}, vAmbiente, 300000);
  const QDateTime vDepois = QDateTime::currentDateTimeUtc().addSecs(1);
  ASSERT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
  ASSERT_GT(QFileInfo(C.Arquivo1()).size(), 32 << 20);
  EXPECT_EQ(S().Baixar(vBucket, Objeto()), teste::LerArquivo(C.Arquivo1()));
  const teste::TRespostaS3 vCabeca = S().Pedir("HEAD", vBucket + "/" + Objeto());
  EXPECT_TRUE(QString::fromLatin1(vCabeca.Corpo).contains(QRegularExpression("-3\"\r?\n")))
      << vCabeca.Corpo.toStdString();

  const teste::TRespostaS3 vRetencao = S().Pedir("GET", vBucket + "/" + Objeto() + "?retention=");
  EXPECT_EQ(teste::ElementosXml(vRetencao.Corpo, "Mode"), QStringList{"COMPLIANCE"})
      << vRetencao.Corpo.toStdString();
  const QStringList vRetidoAte = teste::ElementosXml(vRetencao.Corpo, "RetainUntilDate");
  ASSERT_EQ(vRetidoAte.size(), 1) << vRetencao.Corpo.toStdString() << r.Saida.toStdString();
  const QDateTime vAte = QDateTime::fromString(vRetidoAte[0], Qt::ISODateWithMs);
  ASSERT_TRUE(vAte.isValid()) << vRetidoAte[0].toStdString();
  EXPECT_GE(vAte, vAntes.addDays(30)) << vRetidoAte[0].toStdString();
  EXPECT_LE(vAte, vDepois.addDays(30)) << vRetidoAte[0].toStdString();
  const QString vLocal =
      vAte.toTimeZone(QTimeZone("America/Sao_Paulo")).toString("dd/MM/yyyy HH:mm");
  EXPECT_TRUE(r.Saida.contains("(protegida contra exclusão até " + vLocal + ")"))
      << vLocal.toStdString() << "\n"
      << r.Saida.toStdString();
  // The store refuses to delete it before then.
  const QStringList vVersoes =
      teste::ElementosXml(S().Pedir("GET", vBucket + "?versions=").Corpo, "VersionId");
  ASSERT_EQ(vVersoes.size(), 1);
  EXPECT_EQ(S().Pedir("DELETE", vBucket + "/" + Objeto() + "?versionId=" + vVersoes[0]).Codigo,
            403);
  EXPECT_EQ(S().EnviosAbertos(vBucket), QStringList{});
}

// Each fault: the local run stays "OK" (exit 0), the failure is in the log,
// the error log file and --status (exit 1), and the store holds neither an
// object nor an open upload.
TEST_F(TCliRemotoS3Teste, FalhaRemotaNaoDerrubaACopiaLocal) {
  struct TCaso {
    const char *Nome;
    bool Trava;   // the bucket has Object Lock
    bool Parado;  // the gateway's port answers nobody
    bool Segredo; // a wrong secret key
    const char *Motivo;
  };
  const TCaso cCasos[] = {
      {"segredo errado", true, false, true, "recusou a chave de [REMOTO_S3]"},
      {"gateway parado", true, true, false, "Armazenamento de objetos inalcançável"},
      {"bucket sem Object Lock", false, false, false, "recusou o pedido sobre"},
  };
  BackupDe(2 << 20);
  for (const TCaso &c : cCasos) {
    SCOPED_TRACE(c.Nome);
    const QString vBucket = S().NovoBucket(c.Trava);
    Configurar(S().Secao(vBucket, 7, c.Parado ? teste::TServidorSftp::PortaLivre() : 0, {},
                         c.Segredo ? "outro-segredo" : QString()));
    QFile::remove(FDebug + "erro_copia_remota.txt");
    const TSaidaProcesso r = Rodar();
    EXPECT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
    EXPECT_EQ(C.Coluna("bkp_status"), "OK");
    EXPECT_TRUE(teste::ZipIntegro(C.Arquivo1()));
    EXPECT_TRUE(r.Saida.contains("Cópia remota não enviada (" + Objeto() + "): "))
        << r.Saida.toStdString();
    EXPECT_TRUE(r.Saida.contains(c.Motivo)) << r.Saida.toStdString();
    EXPECT_TRUE(plataforma::DeAnsi(teste::LerArquivo(FDebug + "erro_copia_remota.txt"))
                    .contains("Cópia remota não enviada"));
    EXPECT_EQ(S().Chaves(vBucket), QStringList{});
    EXPECT_EQ(S().EnviosAbertos(vBucket), QStringList{});
    const TSaidaProcesso s = Rodar({"--status"});
    EXPECT_EQ(s.Codigo, 1) << s.Saida.toStdString();
    EXPECT_TRUE(s.Saida.startsWith("ORVOBACKUP WARNING - ")) << s.Saida.toStdString();
    EXPECT_TRUE(
        s.Saida.contains("o último envio da cópia remota em armazenamento de objetos falhou: "))
        << s.Saida.toStdString();
  }
}

// The connection cut (twice) while a part goes out over a slow line: the
// part is sent again and the object is whole. With the line down for good the local run
// is still "OK", no object appears, and the next upload aborts the one the
// cut left open.
TEST_F(TCliRemotoS3Teste, ConexaoCortadaNoMeioDoEnvio) {
  const QString vBucket = S().NovoBucket();
  BackupDe(40 << 20);
  {
    teste::TEncaminhador vLento(S().Porta(), 8 << 20);
    Configurar(S().Secao(vBucket, 1, vLento.Porta()));
    const QString vSaida = RodarDuranteEnvio(
                               [&](QProcess &) {
                                 // libcurl itself sends a request again once
                                 // when a reused connection dies: the second
                                 // cut is the program's to answer.
                                 vLento.CortarConexoes();
                                 QThread::msleep(500);
                                 vLento.CortarConexoes();
                               },
                               vBucket)
                               .Saida;
    EXPECT_TRUE(vSaida.contains("Cópia remota enviada: ")) << vSaida.toStdString();
    EXPECT_EQ(S().Baixar(vBucket, Objeto()), teste::LerArquivo(C.Arquivo1()));
    EXPECT_EQ(S().EnviosAbertos(vBucket), QStringList{});
  }
  const QString vOutro = S().NovoBucket();
  {
    teste::TEncaminhador vLento(S().Porta(), 8 << 20);
    Configurar(S().Secao(vOutro, 1, vLento.Porta()));
    const TSaidaProcesso r = RodarDuranteEnvio([&](QProcess &) { vLento.Cortar(); }, vOutro);
    const QString &vSaida = r.Saida;
    EXPECT_EQ(r.Codigo, 0) << vSaida.toStdString();
    EXPECT_TRUE(vSaida.contains("Cópia remota não enviada (" + Objeto() + "): "))
        << vSaida.toStdString();
    EXPECT_EQ(C.Coluna("bkp_status"), "OK");
    EXPECT_EQ(S().Chaves(vOutro), QStringList{});
  }
  Configurar(S().Secao(vOutro, 1));
  RodarBem(vOutro);
  EXPECT_EQ(S().Chaves(vOutro), QStringList{Objeto()});
  EXPECT_EQ(S().EnviosAbertos(vOutro), QStringList{});
}

TEST_F(TCliRemotoS3Teste, CtrlCDuranteEnvioLento) {
  const QString vBucket = S().NovoBucket();
  BackupDe(40 << 20);
  teste::TEncaminhador vLento(S().Porta(), 2 << 20);
  Configurar(S().Secao(vBucket, 1, vLento.Porta()));
  QElapsedTimer vTempo;
  const TSaidaProcesso r = RodarDuranteEnvio(
      [&](QProcess &p) {
        ::kill(pid_t(p.processId()), SIGINT);
        vTempo.start();
      },
      vBucket);
  ASSERT_TRUE(vTempo.isValid());
  // The stop is seen within a second; aborting the open upload takes at
  // most 3 s more.
  EXPECT_LT(vTempo.elapsed(), 8000);
  EXPECT_EQ(r.Codigo, 1) << r.Saida.toStdString();
  EXPECT_EQ(S().Chaves(vBucket), QStringList{});
  EXPECT_EQ(S().EnviosAbertos(vBucket), QStringList{});
}

} // namespace
