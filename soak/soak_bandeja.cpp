// soak_bandeja: the real tray program left running against the real server
// for a long while, with a backup made due again and again and faults brought
// in on a schedule. Prints what became of every due check, by fault, and the
// program's resident memory, open descriptors and threads over time.
//
// Usage: soak_bandeja [--minutos N] [--intervalo-ms N] [--sem-falha N]
//                     [--relatorio ARQUIVO]
//
// Every cycle removes the backup rows (a copy is then due at the next
// check), brings in the cycle's fault, waits for the outcome the program
// records and lifts the fault. The faults, in turn, each followed by N
// fault-free cycles (--sem-falha, default 1):
// the server restarted between two checks, a full first destination, the
// second destination gone (a file where its folder was), the address lookup
// that never answers, and
// orvobackup-cli started by hand at the moment the copy falls due. The
// cycle after each fault has none, so it shows whether the program recovered
// by itself. A due check that records nothing within the wait is a missed
// run.
//
// Restarting the server and mounting the small file system that fills up
// need root; as another user those faults are left out and said so.
//
// Credentials of the local server: ISC_USER / ISC_PASSWORD (see
// scripts/firebird-env.sh). Everything else goes under TMPDIR.
#include "uBancoTeste.h"
#include "uErro.h"
#include "uFerramentasTeste.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef ORVOBACKUP_EXE
#error "ORVOBACKUP_EXE must name the tray program"
#endif
#ifndef ORVO_CLI
#error "ORVO_CLI must name orvobackup-cli"
#endif
#ifndef ORVO_SCRIPTS
#error "ORVO_SCRIPTS must name the scripts folder"
#endif

namespace {

enum class TFalha {
  Nenhuma,
  ServidorReiniciado,
  DestinoCheio,
  SegundoDestinoSumido,
  EnderecoTravado,
  CliAoMesmoTempo
};

const char *Nome(TFalha f) {
  switch (f) {
  case TFalha::Nenhuma:
    return "none";
  case TFalha::ServidorReiniciado:
    return "server restarted";
  case TFalha::DestinoCheio:
    return "first destination full";
  case TFalha::SegundoDestinoSumido:
    return "second destination gone";
  case TFalha::EnderecoTravado:
    return "address lookup hangs";
  case TFalha::CliAoMesmoTempo:
    return "orvobackup-cli at the same time";
  }
  return "?";
}

const TFalha cFalhas[] = {TFalha::ServidorReiniciado, TFalha::DestinoCheio,
                          TFalha::SegundoDestinoSumido, TFalha::EnderecoTravado,
                          TFalha::CliAoMesmoTempo};

// Each fault, then pSemFalha cycles without one.
std::vector<TFalha> Roteiro(int pSemFalha) {
  std::vector<TFalha> r;
  for (TFalha f : cFalhas) {
    r.push_back(f);
    r.insert(r.end(), std::max(pSemFalha, 1), TFalha::Nenhuma);
  }
  return r;
}

struct TContagem {
  int Ciclos = 0, Ok = 0, Falha = 0, Perdidas = 0;
};

struct TAmostra {
  double Minuto;
  double RssMb;
  int Descritores;
  int Threads;
};

// Processes events while waiting, so that the address server answers.
bool Esperar(const std::function<bool()> &pCondicao, int pMs) {
  QElapsedTimer t;
  t.start();
  while (!pCondicao()) {
    if (t.elapsed() > pMs)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(100);
  }
  return true;
}

// The public-address page on loopback; told to hang, it takes connections
// and never answers them.
class TServidorEndereco : public QObject {
public:
  TServidorEndereco() {
    FServidor.listen(QHostAddress::LocalHost, 0);
    connect(&FServidor, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket *s = FServidor.nextPendingConnection()) {
        if (FTravado) {
          FPresas.push_back(s);
          continue;
        }
        connect(s, &QTcpSocket::readyRead, s, [s] {
          s->readAll();
          s->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 11\r\n"
                   "Connection: close\r\n\r\n203.0.113.7");
          s->disconnectFromHost();
        });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  int Porta() const { return FServidor.serverPort(); }
  void Travar(bool pTravado) {
    FTravado = pTravado;
    if (!pTravado) {
      for (QTcpSocket *s : FPresas) {
        s->abort();
        s->deleteLater();
      }
      FPresas.clear();
    }
  }

private:
  QTcpServer FServidor;
  bool FTravado = false;
  std::vector<QTcpSocket *> FPresas;
};

QString LerProc(qint64 pPid, const char *pArquivo) {
  QFile f(QString("/proc/%1/%2").arg(pPid).arg(pArquivo));
  if (!f.open(QIODevice::ReadOnly))
    return {};
  return QString::fromLatin1(f.readAll());
}

bool Amostrar(qint64 pPid, double pMinuto, std::vector<TAmostra> &pAmostras) {
  const QString vStatus = LerProc(pPid, "status");
  if (vStatus.isEmpty())
    return false;
  TAmostra a{pMinuto, 0, 0, 0};
  for (const QString &l : vStatus.split('\n')) {
    if (l.startsWith("VmRSS:"))
      a.RssMb = l.section(':', 1).trimmed().section(' ', 0, 0).toDouble() / 1024.0;
    else if (l.startsWith("Threads:"))
      a.Threads = l.section(':', 1).trimmed().toInt();
  }
  a.Descritores = int(QDir(QString("/proc/%1/fd").arg(pPid))
                          .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)
                          .size());
  pAmostras.push_back(a);
  return true;
}

// Least-squares slope per hour of pValor over the samples from pDesde on.
double InclinacaoPorHora(const std::vector<TAmostra> &pAmostras, double pDesde,
                         const std::function<double(const TAmostra &)> &pValor) {
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const TAmostra &a : pAmostras) {
    if (a.Minuto < pDesde)
      continue;
    const double x = a.Minuto / 60.0, y = pValor(a);
    n += 1;
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double d = n * sxx - sx * sx;
  return n < 3 || d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

int Executar(const QString &pPrograma, const QStringList &pArgs) {
  return QProcess::execute(pPrograma, pArgs);
}

// Files a run should not leave behind: anything but the weekday and monthly
// archives in the destinations, and the database and the server's backup
// file beside it.
QStringList Sobras(const QStringList &pPastas) {
  static const QRegularExpression cPermitido(
      "^(orvo_[a-zç-]+\\.zip|mensal/orvo_\\d{4}-\\d{2}\\.zip|orvo\\.fdb|orvo\\.fbk|mensal)$");
  QStringList r;
  for (const QString &vPasta : pPastas) {
    QDirIterator it(vPasta, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString vCaminho = it.next();
      const QString vRelativo = QDir(vPasta).relativeFilePath(vCaminho);
      if (!cPermitido.match(vRelativo).hasMatch())
        r << vCaminho;
    }
  }
  return r;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication vApp(argc, argv);
  double vMinutos = 60;
  int vIntervalo = 5000;
  int vSemFalha = 1;
  QString vRelatorio;
  const QStringList vArgs = vApp.arguments();
  for (int i = 1; i + 1 < vArgs.size(); i += 2) {
    if (vArgs[i] == "--minutos")
      vMinutos = vArgs[i + 1].toDouble();
    else if (vArgs[i] == "--intervalo-ms")
      vIntervalo = vArgs[i + 1].toInt();
    else if (vArgs[i] == "--sem-falha")
      vSemFalha = vArgs[i + 1].toInt();
    else if (vArgs[i] == "--relatorio")
      vRelatorio = vArgs[i + 1];
  }
  if (vMinutos <= 0 || vIntervalo <= 0) {
    std::fprintf(
        stderr,
        "usage: soak_bandeja [--minutos N] [--intervalo-ms N] [--sem-falha N] [--relatorio F]\n");
    return 2;
  }
  const bool vRoot = ::geteuid() == 0;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  try {
    teste::TBancoTeste b;
    const QString vDestino1 = b.Raiz() + "destino1/";
    const QString vDestino2 = b.Raiz() + "destino2/";
    QDir().mkpath(vDestino1);
    QDir().mkpath(vDestino2);
    b.Executar("INSERT INTO hotel (hot_cnpj, hot_razsoc) VALUES ('33333333000133', 'Hotel')");
    b.Executar("INSERT INTO versao (ver_codigo, ver_embkp) VALUES (1, 0)");
    b.Executar("INSERT INTO cfg (cfg_cambkp, cfg_cambre) VALUES ('" + vDestino1 + "', '')");
    b.Executar("INSERT INTO configuracaovalor (con_nome, con_valor) VALUES ('BACKUP_DESTINO2', '" +
               vDestino2 + "')");
    // About 3 MB of text that compresses to about half: an archive larger
    // than the full file system below.
    const QByteArray vAleatorio = teste::BytesAleatorios(100 * 15000);
    for (int i = 0; i < 100; ++i)
      b.Executar("INSERT INTO configuracaovalor (con_nome, con_valor) VALUES ('SOAK_" +
                 QString::number(i) + "', '" +
                 QString::fromLatin1(vAleatorio.mid(i * 15000, 15000).toHex()) + "')");
    TServidorEndereco vEndereco;
    b.EscreverConfigInstalacao(b.ConfigInstalacaoPadrao() +
                               "[PORTAL]\r\nURL_IP_EXTERNO=http://127.0.0.1:" +
                               QString::number(vEndereco.Porta()) + "/\r\n");
    for (const auto &[vOrigem, vNome] : {std::pair<QString, QString>{ORVOBACKUP_EXE, "orvobackup"},
                                         {ORVO_CLI, "orvobackup-cli"}}) {
      QFile::copy(vOrigem, b.PastaExecutavel() + vNome);
      ::chmod(QFile::encodeName(b.PastaExecutavel() + vNome).constData(), 0755);
    }

    QTemporaryDir vRuntime;
    QProcessEnvironment e = teste::AmbientePadrao();
    e.insert("QT_QPA_PLATFORM", "offscreen");
    e.insert("ORVOBACKUP_MENSAGENS", "console");
    e.insert("ORVOBACKUP_INTERVALO_VERIFICACAO_MS", QString::number(vIntervalo));
    e.insert("XDG_RUNTIME_DIR", vRuntime.path());
    e.insert("LANG", "pt_BR.UTF-8");

    QProcess vBandeja;
    vBandeja.setProcessEnvironment(e);
    vBandeja.setWorkingDirectory(vRuntime.path());
    const QString vSaidaBandeja = b.Raiz() + "bandeja.txt";
    vBandeja.setStandardOutputFile(vSaidaBandeja);
    vBandeja.setStandardErrorFile(vSaidaBandeja, QIODevice::Append);
    vBandeja.start(b.PastaExecutavel() + "orvobackup", {});
    if (!vBandeja.waitForStarted(10000))
      throw EErro("the tray program did not start");
    const qint64 vPid = vBandeja.processId();
    std::printf("tray program pid %lld, check every %d ms, %g minutes, folder %s\n", vPid,
                vIntervalo, vMinutos, qPrintable(b.Raiz()));

    QElapsedTimer vRelogio;
    vRelogio.start();
    std::vector<TAmostra> vAmostras;
    QTimer vAmostrador;
    QObject::connect(&vAmostrador, &QTimer::timeout,
                     [&] { Amostrar(vPid, vRelogio.elapsed() / 60000.0, vAmostras); });
    vAmostrador.start(10000);
    Amostrar(vPid, 0, vAmostras);

    // The outcome of the newest run, once no run holds the flag, and the
    // reason it gives.
    QString vMotivo;
    auto Resultado = [&]() -> QString {
      try {
        auto c = b.NovaConexao();
        const fb::TResultado vFlag = c->Executar("SELECT ver_embkp FROM versao");
        if (vFlag.TemLinha && !vFlag.Campos[0].Nulo && vFlag.Campos[0].Inteiro != 0)
          return {};
        const fb::TResultado r = c->Executar("SELECT bkp_status, bkp_motivo FROM backup");
        if (!r.TemLinha || r.Campos[0].Nulo)
          return {};
        vMotivo = r.Campos[1].Nulo ? QString() : r.Campos[1].Texto.simplified();
        return r.Campos[0].Texto.trimmed();
      } catch (const std::exception &) {
        return {}; // the server is away for a moment
      }
    };

    // The first check finds no row at all: a copy is due.
    if (!Esperar([&] { return !Resultado().isEmpty(); }, 180000))
      throw EErro("the tray program's first copy did not come");

    QMap<TFalha, TContagem> vContagem;
    int vRecuperadas = 0, vDepoisDeFalha = 0;
    bool vAnteriorComFalha = false;
    int vCiclo = 0;
    const std::vector<TFalha> vRoteiro = Roteiro(vSemFalha);
    // The failed second copy is told in its own error file (kept when the
    // installation has a debug folder).
    QDir().mkpath(b.PastaExecutavel() + "debug");
    const QString vErroSegunda = b.PastaExecutavel() + "debug/erro_copiar_segundo_backup.txt";
    int vSegundaAnotada = 0;
    QList<QString> vPerdidas;
    const qint64 vFim = qint64(vMinutos * 60000);
    while (vRelogio.elapsed() < vFim && vBandeja.state() == QProcess::Running) {
      TFalha f = vRoteiro[vCiclo % vRoteiro.size()];
      if (!vRoot && (f == TFalha::ServidorReiniciado || f == TFalha::DestinoCheio))
        f = TFalha::Nenhuma;
      ++vCiclo;

      // The fault comes before the copy falls due.
      bool vMontado = false;
      switch (f) {
      case TFalha::ServidorReiniciado:
        Executar("bash", {ORVO_SCRIPTS "/firebird-stop.sh"});
        Executar("bash", {ORVO_SCRIPTS "/firebird-start.sh"});
        break;
      case TFalha::DestinoCheio:
        // A file system smaller than the archive over the first destination.
        vMontado = Executar("mount",
                            {"-t", "tmpfs", "-o", "size=256k,mode=0777", "tmpfs", vDestino1}) == 0;
        break;
      case TFalha::SegundoDestinoSumido:
        // As a drive that is gone: the folder cannot be made again, since
        // a file holds its name.
        QDir().rename(vDestino2.chopped(1), b.Raiz() + "destino2_fora");
        teste::EscreverArquivo(vDestino2.chopped(1), "");
        QFile::remove(vErroSegunda);
        break;
      case TFalha::EnderecoTravado:
        vEndereco.Travar(true);
        break;
      default:
        break;
      }

      bool vLimpo = false;
      Esperar(
          [&] {
            try {
              auto c = b.NovaConexao();
              c->Executar("DELETE FROM backup");
              vLimpo = true;
            } catch (const std::exception &) {
            }
            return vLimpo;
          },
          60000);
      std::unique_ptr<QProcess> vCli;
      if (f == TFalha::CliAoMesmoTempo) {
        vCli = std::make_unique<QProcess>();
        vCli->setProcessEnvironment(e);
        vCli->setStandardOutputFile(QProcess::nullDevice());
        vCli->setStandardErrorFile(QProcess::nullDevice());
        vCli->start(b.PastaExecutavel() + "orvobackup-cli", {});
      }

      // Due from now on: the next check (within an interval) must run it.
      // The hanging lookup holds a run for the HTTP client's whole time-out.
      const QString vResultado = vLimpo ? [&] {
        QString r;
        Esperar(
            [&] {
              r = Resultado();
              return !r.isEmpty() && (!vCli || vCli->state() == QProcess::NotRunning);
            },
            vIntervalo + 240000);
        return r;
      }()
                                        : QString();

      switch (f) {
      case TFalha::DestinoCheio:
        // A run that still held a file there would keep it busy.
        if (vMontado && !Esperar([&] { return Executar("umount", {vDestino1}) == 0; }, 30000))
          throw EErro("the full file system could not be taken away");
        break;
      case TFalha::SegundoDestinoSumido:
        QFile::remove(vDestino2.chopped(1));
        QDir().rename(b.Raiz() + "destino2_fora", vDestino2.chopped(1));
        vSegundaAnotada += QFileInfo::exists(vErroSegunda);
        break;
      case TFalha::EnderecoTravado:
        vEndereco.Travar(false);
        break;
      default:
        break;
      }
      if (vCli)
        vCli->waitForFinished(60000);

      TContagem &c = vContagem[f];
      ++c.Ciclos;
      if (vResultado == "OK")
        ++c.Ok;
      else if (vResultado == "FALHA")
        ++c.Falha;
      else {
        ++c.Perdidas;
        vPerdidas << QString("cycle %1 (%2) at minute %3")
                         .arg(vCiclo)
                         .arg(Nome(f))
                         .arg(vRelogio.elapsed() / 60000.0, 0, 'f', 1);
      }
      if (vAnteriorComFalha) {
        ++vDepoisDeFalha;
        vRecuperadas += vResultado == "OK";
      }
      vAnteriorComFalha = f != TFalha::Nenhuma;
      std::printf("%6.1f min  cycle %4d  %-32s %s%s\n", vRelogio.elapsed() / 60000.0, vCiclo,
                  Nome(f), vResultado.isEmpty() ? "MISSED" : qPrintable(vResultado),
                  vResultado == "FALHA" ? qPrintable("  " + vMotivo) : "");
    }
    const bool vViva = vBandeja.state() == QProcess::Running;
    Amostrar(vPid, vRelogio.elapsed() / 60000.0, vAmostras);
    vAmostrador.stop();
    ::kill(pid_t(vPid), SIGTERM);
    vBandeja.waitForFinished(60000);

    const QStringList vSobras = Sobras({vDestino1, vDestino2, b.PastaBanco()});
    QString r;
    auto Linha = [&](const QString &pTexto) { r += pTexto + "\n"; };
    Linha(QString("Soak of the tray program: %1 minutes, check every %2 ms, %3 cycles%4")
              .arg(vRelogio.elapsed() / 60000.0, 0, 'f', 1)
              .arg(vIntervalo)
              .arg(vCiclo)
              .arg(vRoot ? "" : " (not root: no server restart, no full destination)"));
    Linha(QString("Tray program alive to the end: %1; exit after SIGTERM: %2")
              .arg(vViva ? "yes" : "NO")
              .arg(vBandeja.state() == QProcess::NotRunning
                       ? QString("code %1").arg(vBandeja.exitCode())
                       : QString("did not end")));
    Linha("");
    Linha("| Fault | Runs due | OK | FALHA | Missed |");
    Linha("|---|---|---|---|---|");
    TContagem vTotal;
    for (auto it = vContagem.cbegin(); it != vContagem.cend(); ++it) {
      Linha(QString("| %1 | %2 | %3 | %4 | %5 |")
                .arg(Nome(it.key()))
                .arg(it->Ciclos)
                .arg(it->Ok)
                .arg(it->Falha)
                .arg(it->Perdidas));
      vTotal.Ciclos += it->Ciclos;
      vTotal.Ok += it->Ok;
      vTotal.Falha += it->Falha;
      vTotal.Perdidas += it->Perdidas;
    }
    Linha(QString("| all | %1 | %2 | %3 | %4 |")
              .arg(vTotal.Ciclos)
              .arg(vTotal.Ok)
              .arg(vTotal.Falha)
              .arg(vTotal.Perdidas));
    Linha("");
    Linha(QString("Fault-free cycle right after a fault ended OK: %1 of %2")
              .arg(vRecuperadas)
              .arg(vDepoisDeFalha));
    Linha(QString("Second destination gone: the failed copy written to %1 in %2 of %3 cycles")
              .arg(QFileInfo(vErroSegunda).fileName())
              .arg(vSegundaAnotada)
              .arg(vContagem.value(TFalha::SegundoDestinoSumido).Ciclos));
    for (const QString &p : vPerdidas)
      Linha("Missed: " + p);

    // The first ten minutes fill caches and pools; the slope is taken after.
    const double vAquecimento = std::min(10.0, vMinutos / 4);
    auto Extremos = [&](const std::function<double(const TAmostra &)> &v) {
      double vMin = 1e18, vMax = -1e18;
      for (const TAmostra &a : vAmostras) {
        vMin = std::min(vMin, v(a));
        vMax = std::max(vMax, v(a));
      }
      return std::pair{vMin, vMax};
    };
    Linha("");
    Linha(QString("%1 samples, one every 10 s; slope by least squares from minute %2 on")
              .arg(vAmostras.size())
              .arg(vAquecimento));
    Linha("| Measure | First | After warm-up | Last | Min | Max | Slope per hour |");
    Linha("|---|---|---|---|---|---|---|");
    const std::vector<std::pair<QString, std::function<double(const TAmostra &)>>> vMedidas = {
        {"Resident memory (MB)", [](const TAmostra &a) { return a.RssMb; }},
        {"Open descriptors", [](const TAmostra &a) { return double(a.Descritores); }},
        {"Threads", [](const TAmostra &a) { return double(a.Threads); }}};
    for (const auto &[vNome, v] : vMedidas) {
      if (vAmostras.empty())
        break;
      const TAmostra *vAposAquecimento = &vAmostras.back();
      for (const TAmostra &a : vAmostras)
        if (a.Minuto >= vAquecimento) {
          vAposAquecimento = &a;
          break;
        }
      const auto [vMin, vMax] = Extremos(v);
      Linha(QString("| %1 | %2 | %3 | %4 | %5 | %6 | %7 |")
                .arg(vNome)
                .arg(v(vAmostras.front()), 0, 'f', 1)
                .arg(v(*vAposAquecimento), 0, 'f', 1)
                .arg(v(vAmostras.back()), 0, 'f', 1)
                .arg(vMin, 0, 'f', 1)
                .arg(vMax, 0, 'f', 1)
                .arg(InclinacaoPorHora(vAmostras, vAquecimento, v), 0, 'f', 2));
    }
    Linha("");
    Linha(vSobras.isEmpty() ? "Left-over files: none"
                            : "Left-over files:\n  " + vSobras.join("\n  "));
    std::printf("\n%s", qPrintable(r));
    if (!vRelatorio.isEmpty())
      teste::EscreverArquivo(vRelatorio, r.toUtf8());
    const bool vBom =
        vViva && vTotal.Perdidas == 0 && vRecuperadas == vDepoisDeFalha && vSobras.isEmpty();
    return vBom ? 0 : 1;
  } catch (const std::exception &ex) {
    std::fprintf(stderr, "soak_bandeja: %s\n", ex.what());
    return 2;
  }
}
