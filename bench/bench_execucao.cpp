// bench_execucao: how long the event loop stalls during a whole backup run.
//
// Builds a suite database on the local Firebird server whose backup is at
// least the requested size, then runs one backup through the main window's
// own run (offscreen platform, window shown, "Verificar dados após backup"
// ticked, a second destination, the address lookup answered by a loopback
// server after one second, the off-site copy to a loopback sshd where one is
// installed) while a 20 ms timer on the event loop records the
// longest gap between its ticks in each phase. Prints that gap per phase,
// each phase's time and the whole run's time.
//
// Usage: bench_execucao [--mb N]
// Credentials of the local server: ISC_USER / ISC_PASSWORD. The database,
// the backup, the archives and the scratch restore go under TMPDIR.
#include "uBancoGrande.h"
#include "uCenarioBackup.h"
#include "uErro.h"
#include "uFrmBackup.h"
#include "uServidorSftp.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTimer>
#include <array>
#include <cstdio>
#include <vector>

namespace {

enum TFase {
  fOutros,
  fServidor,
  fCompressao,
  fCopia,
  fDescompactacao,
  fRestauracao,
  fRemota,
  cFases
};
const char *const cNomes[cFases] = {"other steps", "server backup", "compression",  "second copy",
                                    "unpack",      "test restore",  "remote upload"};

// The window of the program, marking the phases by what the run shows. The
// steps between them (rows, the portal, renaming the archive) count as
// "other steps".
class TJanelaMedida : public TFrmBackup {
public:
  int Fase = fOutros;
  // Phases entered since the timer's last tick.
  std::vector<int> Entradas;
  std::array<qint64, cFases> Tempo{};
  qint64 Desde = 0;
  QElapsedTimer Relogio;
  QStringList Mensagens;

  void Entrar(int pFase) {
    const qint64 vAgora = Relogio.elapsed();
    Tempo[size_t(Fase)] += vAgora - Desde;
    Desde = vAgora;
    Fase = pFase;
    Entradas.push_back(pFase);
  }
  void LimparLog() override {
    Entrar(fServidor);
    TFrmBackup::LimparLog();
  }
  void DefinirStatus(const QString &pTexto) override {
    if (pTexto == "Comprimindo Cópia de segurança. Aguarde...")
      Entrar(fOutros);
    else if (pTexto.startsWith("Restauração da cópia de segurança em andamento"))
      Entrar(fDescompactacao);
    else if (pTexto.startsWith("Enviando a cópia de segurança ao servidor remoto"))
      Entrar(fRemota);
    else if (Fase == fRemota)
      Entrar(fOutros);
    TFrmBackup::DefinirStatus(pTexto);
  }
  void AdicionarLog(const QString &pLinha) override {
    if (pLinha.startsWith("Compressão iniciada: "))
      Entrar(fCompressao);
    else if (pLinha.startsWith("Compressão Finalizada: "))
      Entrar(fOutros);
    else if (pLinha == "Copiando backup para o segundo caminho")
      Entrar(fCopia);
    else if (pLinha == "Backup finalizado!")
      Entrar(fOutros);
    else if (Fase == fDescompactacao)
      Entrar(fRestauracao); // the restore's first line
    TFrmBackup::AdicionarLog(pLinha);
  }
  void Mensagem(const QString &pTexto) override {
    Mensagens << pTexto;
    if (Fase == fRestauracao)
      Entrar(fOutros);
  }
};

// The 20 ms timer: a gap between two ticks counts for every phase it spans.
struct TMedidor {
  TJanelaMedida &J;
  std::array<qint64, cFases> Maior{};
  qint64 Ultimo = 0;
  int FaseAnterior = fOutros;
  void Tique() {
    const qint64 vGap = J.Relogio.elapsed() - Ultimo;
    Ultimo += vGap;
    Maior[size_t(FaseAnterior)] = std::max(Maior[size_t(FaseAnterior)], vGap);
    for (int f : J.Entradas)
      Maior[size_t(f)] = std::max(Maior[size_t(f)], vGap);
    J.Entradas.clear();
    FaseAnterior = J.Fase;
  }
};

// A loopback address-echo service that answers after one second.
const char *const cEcoLento = "import http.server, socketserver, sys, time\n"
                              "class H(http.server.BaseHTTPRequestHandler):\n"
                              "    def do_GET(self):\n"
                              "        time.sleep(1)\n"
                              "        b = b'127.0.0.9'\n"
                              "        self.send_response(200)\n"
                              "        self.send_header('Content-Length', str(len(b)))\n"
                              "        self.end_headers()\n"
                              "        self.wfile.write(b)\n"
                              "    def log_message(self, *a): pass\n"
                              "s = socketserver.TCPServer(('127.0.0.1', 0), H)\n"
                              "print(s.server_address[1], flush=True)\n"
                              "s.serve_forever()\n";

} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
  QApplication vApp(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  qint64 vMB = 500;
  const QStringList a = vApp.arguments();
  for (int i = 1; i < a.size(); ++i) {
    if (a[i] == "--mb" && i + 1 < a.size()) {
      vMB = a[++i].toLongLong();
    } else {
      std::fprintf(stderr, "usage: bench_execucao [--mb N]\n");
      return 2;
    }
  }

  QProcess vEco;
  vEco.start("python3", {"-c", cEcoLento});
  if (!vEco.waitForReadyRead(10000)) {
    std::fprintf(stderr, "the loopback echo service did not start\n");
    return 1;
  }
  const QString vPorta = QString::fromUtf8(vEco.readLine()).trimmed();

  int r = 1;
  try {
    teste::TCenarioBackup c;
    c.DefinirDestinos(c.Destino1(), c.Destino2());
    teste::TServidorSftp vSftp;
    if (!vSftp.Ativo())
      std::printf("no remote upload: %s\n", qUtf8Printable(vSftp.Motivo()));
    c.Banco.EscreverConfigInstalacao(c.Banco.ConfigInstalacaoPadrao() +
                                     "[PORTAL]\r\nURL_IP_EXTERNO=http://127.0.0.1:" + vPorta +
                                     "/\r\n" + (vSftp.Ativo() ? vSftp.Secao() : QString()));
    bench::EncherAteBackup(c.Banco.Arquivo(), c.Banco.PastaBanco() + "orvo.fbk", vMB * 1000 * 1000);
    const qint64 vTamanho = QFileInfo(c.Banco.PastaBanco() + "orvo.fbk").size();
    std::printf("database %s\nbackup file: %.1f MB\n", qUtf8Printable(c.Banco.Arquivo()),
                double(vTamanho) / 1e6);

    TFrmBackup::DefinirBandejaDisponivel(true);
    TJanelaMedida j;
    j.chkVerificarDados->setChecked(true);
    j.show();
    QApplication::processEvents();

    TMedidor m{j};
    QTimer vTimer;
    vTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&vTimer, &QTimer::timeout, [&] { m.Tique(); });
    j.Relogio.start();
    vTimer.start(20);
    j.acIniciar->trigger();
    m.Tique();
    j.Entrar(fOutros);
    const qint64 vTotal = j.Relogio.elapsed();
    vTimer.stop();

    const QString vStatus = c.Coluna("bkp_status");
    std::printf("run: outcome \"%s\", messages: %s\n", qUtf8Printable(vStatus),
                qUtf8Printable(j.Mensagens.join(" | ")));
    std::printf("%-14s %10s %16s\n", "phase", "time (s)", "largest gap (ms)");
    qint64 vPior = 0;
    for (int f = fServidor; f < cFases + fServidor; ++f) {
      const size_t i = size_t(f % cFases);
      std::printf("%-14s %10.1f %16lld\n", cNomes[i], double(j.Tempo[i]) / 1000,
                  static_cast<long long>(m.Maior[i]));
      vPior = std::max(vPior, m.Maior[i]);
    }
    std::printf("whole run: %.1f s; largest gap of all: %lld ms\n", double(vTotal) / 1000,
                static_cast<long long>(vPior));
    r = vStatus == "OK" ? 0 : 1;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(MensagemDoErro(e)));
  }
  vEco.kill();
  vEco.waitForFinished();
  return r;
}
