// orvobackup-cli killed with SIGKILL (power loss, a crash) at each point a run
// reaches, then run again as a scheduled task would: the second run must work
// by itself, and no good copy may be lost on the way.
#include "uBancoTeste.h"
#include "uCenarioBackup.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using teste::LerArquivo;

// A port on 127.0.0.1 that takes connections and never answers: nothing
// accepts them, the kernel's queue holds them.
class TServidorMudo {
public:
  TServidorMudo() {
    FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in e{};
    e.sin_family = AF_INET;
    e.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t t = sizeof(e);
    if (FSocket >= 0 && ::bind(FSocket, reinterpret_cast<sockaddr *>(&e), sizeof(e)) == 0 &&
        ::listen(FSocket, 16) == 0 &&
        ::getsockname(FSocket, reinterpret_cast<sockaddr *>(&e), &t) == 0)
      FPorta = ntohs(e.sin_port);
  }
  ~TServidorMudo() {
    if (FSocket >= 0)
      ::close(FSocket);
  }
  TServidorMudo(const TServidorMudo &) = delete;
  TServidorMudo &operator=(const TServidorMudo &) = delete;
  int Porta() const { return FPorta; }

private:
  int FSocket = -1;
  int FPorta = 0;
};

// What a file is at one moment: any write since shows.
struct TRetrato {
  bool Existe = false;
  qint64 Tamanho = 0;
  QDateTime Modificado;
  QByteArray Resumo;
  bool operator==(const TRetrato &) const = default;
};

TRetrato Retratar(const QString &pArquivo) {
  TRetrato r;
  const QFileInfo i(pArquivo);
  if (!i.exists())
    return r;
  r.Existe = true;
  r.Tamanho = i.size();
  r.Modificado = i.lastModified();
  r.Resumo = QCryptographicHash::hash(LerArquivo(pArquivo), QCryptographicHash::Sha256);
  return r;
}

// One line a run prints, and how long after it the kill comes.
struct TPonto {
  const char *Nome;
  QString Padrao;      // the line (regular expression, on either output)
  int Ocorrencia;      // its n-th appearance
  int Espera;          // milliseconds between the line and the kill
  bool Verificar;      // the run verifies the copy
  bool ServidorPronto; // the server's orvo.fbk is complete when the line shows
  bool Portal;         // the address lookup hangs on a server that never answers
};

class TMatarEmQualquerPonto : public ::testing::Test {
protected:
  void SetUp() override {
    FPrograma = C.Banco.PastaExecutavel() + "orvobackup-cli";
    ASSERT_TRUE(QFile::copy(ORVO_CLI, FPrograma));
    C.DefinirDestinos(C.Destino1(), C.Destino2());
    QDir().mkpath(C.Destino2());
    // Enough data for the server's backup, the archive and the restore to
    // take a moment each, so that a kill can land inside them.
    C.Banco.Executar("CREATE TABLE volume (vol_codigo INTEGER, vol_texto VARCHAR(1000))");
    C.Banco.Executar(
        "EXECUTE BLOCK AS DECLARE i INTEGER = 0; DECLARE t VARCHAR(1000); BEGIN "
        "WHILE (i < 60000) DO BEGIN "
        "t = uuid_to_char(gen_uuid()) || uuid_to_char(gen_uuid()) || uuid_to_char(gen_uuid()) "
        "|| uuid_to_char(gen_uuid()) || uuid_to_char(gen_uuid()) || uuid_to_char(gen_uuid()); "
        "INSERT INTO volume VALUES (:i, :t || :t || :t); i = i + 1; END END");
  }

  // Starts a run and kills it when pPonto's line has appeared. False when the
  // run ended before it.
  bool RodarEMatar(const TPonto &pPonto, QString &pSaida) {
    QProcess p;
    QProcessEnvironment vAmbiente = QProcessEnvironment::systemEnvironment();
    vAmbiente.insert("LANG", "pt_BR.UTF-8");
    p.setProcessEnvironment(vAmbiente);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(FPrograma, pPonto.Verificar ? QStringList{"--verificar"} : QStringList{});
    if (!p.waitForStarted())
      return false;
    const QRegularExpression vPadrao(pPonto.Padrao);
    int vVistas = 0;
    QByteArray vResto;
    while (vVistas < pPonto.Ocorrencia) {
      if (!p.waitForReadyRead(60000))
        break;
      vResto += p.readAll();
      qsizetype n;
      while ((n = vResto.indexOf('\n')) >= 0) {
        // The progress bars redraw with carriage returns: each piece counts.
        for (const QByteArray &l : vResto.left(n).split('\r')) {
          const QString vLinha = QString::fromUtf8(l);
          pSaida += vLinha + "\n";
          if (vPadrao.match(vLinha).hasMatch())
            ++vVistas;
        }
        vResto.remove(0, n + 1);
      }
    }
    if (vVistas < pPonto.Ocorrencia) {
      p.waitForFinished();
      return false;
    }
    if (pPonto.ServidorPronto)
      FFbk = Retratar(C.Banco.PastaBanco() + "orvo.fbk");
    QThread::msleep(pPonto.Espera);
    ::kill(pid_t(p.processId()), SIGKILL);
    p.waitForFinished();
    pSaida += QString::fromUtf8(p.readAll());
    return true;
  }

  // What a destination holds beyond the weekday archive.
  static QStringList Sobras(const QString &pPasta) {
    QStringList v = QDir(pPasta).entryList(QDir::Files | QDir::Hidden);
    v.removeAll(teste::TCenarioBackup::NomeArquivoSemana());
    return v;
  }

  teste::TCenarioBackup C;
  QString FPrograma;
  TRetrato FFbk;
};

TEST_F(TMatarEmQualquerPonto, OProximoRodaSozinhoENenhumaCopiaBoaSePerde) {
  const QString cServidor = "^gbak:";
  const QString cRestauracao = QString("^Restauração da cópia de segurança em andamento");
  const TPonto vPontos[] = {
      {"primeira linha do servidor", cServidor, 1, 0, false, false, false},
      {"no meio da saída do servidor", cServidor, 12, 0, false, false, false},
      {"compressão iniciada", "^Compressão iniciada", 1, 0, false, true, false},
      {"durante a compressão", "^Compressão iniciada", 1, 150, false, true, false},
      {"cópia para o segundo caminho", "^Copiando backup para o segundo caminho", 1, 0, false, true,
       false},
      {"durante a descompactação", cRestauracao, 1, 50, true, true, false},
      {"durante a restauração", cRestauracao, 1, 1500, true, true, false},
      {"etapa do portal", "^Backup finalizado!", 1, 500, false, true, true},
  };
  // Something to lose: last week's archive in both destinations.
  ASSERT_EQ(teste::Executar(FPrograma, {}).Codigo, 0);
  ASSERT_TRUE(teste::ZipIntegro(C.Arquivo1()));

  const TServidorMudo vMudo; // the address lookup hangs there
  ASSERT_GT(vMudo.Porta(), 0);
  const QString vComPortal =
      C.Banco.ConfigInstalacaoPadrao() +
      QString("[PORTAL]\r\nURL_IP_EXTERNO=http://127.0.0.1:%1/\r\n").arg(vMudo.Porta());

  for (const TPonto &vPonto : vPontos) {
    SCOPED_TRACE(vPonto.Nome);
    const QString vArquivo2 = C.Destino2() + teste::TCenarioBackup::NomeArquivoSemana();
    const QByteArray vSemana1 = LerArquivo(C.Arquivo1());
    const QByteArray vSemana2 = LerArquivo(vArquivo2);
    ASSERT_FALSE(vSemana1.isEmpty());
    C.Banco.EscreverConfigInstalacao(vPonto.Portal ? vComPortal : C.Banco.ConfigInstalacaoPadrao());
    FFbk = {};
    const QString vFbk = C.Banco.PastaBanco() + "orvo.fbk";
    const TRetrato vFbkAntes = Retratar(vFbk);
    ASSERT_TRUE(vFbkAntes.Existe);
    QString vSaida;
    ASSERT_TRUE(RodarEMatar(vPonto, vSaida)) << "the run ended before that point:\n"
                                             << vSaida.toStdString();

    // Right after the kill: each destination holds last week's archive as it
    // was or a complete new one, never a broken one.
    for (const auto &[vNome, vAntes] : {std::pair{C.Arquivo1(), vSemana1}, {vArquivo2, vSemana2}}) {
      EXPECT_TRUE(LerArquivo(vNome) == vAntes || teste::ZipIntegro(vNome)) << vNome.toStdString();
    }
    // The server's backup file is the server's: the run only ever reads it.
    if (vPonto.ServidorPronto) {
      EXPECT_TRUE(Retratar(vFbk) == FFbk);
    } else {
      // Killed while the server writes: last run's file is still whole, in
      // its place or aside.
      EXPECT_TRUE(Retratar(vFbk) == vFbkAntes || Retratar(vFbk + ".anterior") == vFbkAntes);
    }

    // The next run, with nobody's help.
    C.Banco.EscreverConfigInstalacao(C.Banco.ConfigInstalacaoPadrao());
    const teste::TSaidaProcesso r = teste::Executar(FPrograma, {});
    EXPECT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
    EXPECT_EQ(C.Coluna("bkp_status"), "OK");
    EXPECT_EQ(C.Flag(), 0);
    EXPECT_TRUE(teste::ZipIntegro(C.Arquivo1()));
    EXPECT_TRUE(teste::ZipIntegro(vArquivo2));
    EXPECT_TRUE(Sobras(C.Destino1()).isEmpty()) << Sobras(C.Destino1()).join(' ').toStdString();
    EXPECT_TRUE(Sobras(C.Destino2()).isEmpty()) << Sobras(C.Destino2()).join(' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(vFbk + ".anterior"));
    EXPECT_TRUE(QFileInfo::exists(vFbk));
  }
}

} // namespace
