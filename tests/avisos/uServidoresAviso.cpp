#include "uServidoresAviso.h"

#include "uFerramentasTeste.h"
#include "uServidorTeste.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QThread>
#include <cmath>
#include <limits>
#include <stdexcept>

#ifndef ORVO_SERVIDOR_SMTP
#error "ORVO_SERVIDOR_SMTP must name servidor_smtp.py"
#endif

namespace teste {

namespace {
// The Debian paths of the tools.
const char *const cPython = "/usr/bin/python3";
const char *const cNodeExporter = "/usr/bin/prometheus-node-exporter";
const char *const cPromtool = "/usr/bin/promtool";

QString Baixar(const QString &pUrl) {
  const TSaidaProcesso s =
      Executar(cPython,
               {"-c",
                "import sys,urllib.request as u;o=u.build_opener(u.ProxyHandler({}));"
                "sys.stdout.write(o.open(sys.argv[1],timeout=10).read().decode())",
                pUrl},
               30000);
  return s.Codigo == 0 ? s.Saida : QString();
}
} // namespace

TServidorSmtp::TServidorSmtp(bool pStarttls, const QString &pUsuario, const QString &pSenha) {
  QStringList vArgumentos{ORVO_SERVIDOR_SMTP, FPasta.path(), "--usuario",
                          pUsuario,           "--senha",     pSenha};
  if (pStarttls)
    vArgumentos << "--tls" << Certificados().Servidor << Certificados().Chave;
  FProcesso.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  FProcesso.start(cPython, vArgumentos);
  if (!FProcesso.waitForStarted(10000))
    throw std::runtime_error("the SMTP server did not start");
  while (!FProcesso.canReadLine())
    if (!FProcesso.waitForReadyRead(20000))
      throw std::runtime_error("the SMTP server printed no port");
  FPorta = FProcesso.readLine().trimmed().toInt();
  if (FPorta <= 0)
    throw std::runtime_error("the SMTP server printed no port");
}

TServidorSmtp::~TServidorSmtp() {
  FProcesso.kill();
  FProcesso.waitForFinished(5000);
}

QList<QJsonObject> TServidorSmtp::Ler(const QString &pPrefixo) const {
  QList<QJsonObject> v;
  for (int n = 1;; ++n) {
    const QString vArquivo = FPasta.path() + QString("/%1_%2.json").arg(pPrefixo).arg(n);
    if (!QFile::exists(vArquivo))
      return v;
    v << QJsonDocument::fromJson(LerArquivo(vArquivo)).object();
  }
}

QList<QJsonObject> TServidorSmtp::Mensagens() const { return Ler("mensagem"); }
QList<QJsonObject> TServidorSmtp::TentativasAuth() const { return Ler("auth"); }

TNodeExporter::TNodeExporter(const QString &pPastaTextfile) {
  FPorta = PortaFechada();
  FProcesso.setProcessChannelMode(QProcess::MergedChannels);
  FProcesso.start(cNodeExporter, {"--collector.disable-defaults", "--collector.textfile",
                                  "--collector.textfile.directory=" + pPastaTextfile,
                                  QString("--web.listen-address=127.0.0.1:%1").arg(FPorta)});
  if (!FProcesso.waitForStarted(10000))
    throw std::runtime_error("the node exporter did not start");
  QElapsedTimer t;
  t.start();
  while (Metricas().isEmpty()) {
    if (t.elapsed() > 20000 || FProcesso.state() != QProcess::Running)
      throw std::runtime_error("the node exporter does not answer: " +
                               FProcesso.readAll().toStdString());
    QThread::msleep(200);
  }
}

TNodeExporter::~TNodeExporter() {
  FProcesso.kill();
  FProcesso.waitForFinished(5000);
}

QString TNodeExporter::Metricas() const {
  return Baixar(QString("http://127.0.0.1:%1/metrics").arg(FPorta));
}

double Amostra(const QString &pPagina, const QString &pSerie) {
  for (const QString &vLinha : pPagina.split(u'\n'))
    if (vLinha.startsWith(pSerie + ' '))
      return vLinha.mid(pSerie.size() + 1).trimmed().toDouble();
  return std::numeric_limits<double>::quiet_NaN();
}

int Promtool(const QByteArray &pTexto, QString &pSaida) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(cPromtool, {"check", "metrics"});
  if (!p.waitForStarted(10000))
    throw std::runtime_error("promtool did not start");
  p.write(pTexto);
  p.closeWriteChannel();
  if (!p.waitForFinished(30000))
    throw std::runtime_error("promtool did not end");
  pSaida = QString::fromUtf8(p.readAll());
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace teste
