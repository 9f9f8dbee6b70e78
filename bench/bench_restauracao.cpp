// bench_restauracao: the server's restore fed through its standard input,
// against its restore from a file, on a big database.
//
// Fills a database on the local Firebird server until its backup reaches the
// requested size (or takes the one a kept folder holds), writes the run's
// archive of that backup, then measures in rounds, each step in a child
// process of its own and all with the page size and cache of the run's test
// restore:
//   - the server's restore from the backup file;
//   - RestaurarDoFluxo fed from the plain backup file;
//   - RestaurarDoFluxo fed from the archive (TEntradaEmFluxo, as the test
//     restore and --restaurar feed it);
//   - the server's backup, then the streamed restore of its file, one after
//     the other;
//   - the same two at once: the streamed restore follows the file while the
//     server still writes it (as the compression follows it); what it read
//     must be the final file (CRC-32).
// The steps take turns at going first. For the streamed restores it prints
// how many times the server's restore asked for data and the sizes it asked
// for, and every restored database is checked for all its rows.
//
// Usage: bench_restauracao [--mb N] [--rodadas N] [--pasta DIR] [--manter]
//                          [--banco DIR] [--passos LIST]
// --banco DIR: a folder a run with --manter kept (its orvo.fdb and orvo.fbk
// are used as they are). Credentials of the local server: ISC_USER /
// ISC_PASSWORD. --passos: the steps to take, of arquivo, fluxo, zip, sequencia
// and simultanea (in the order above), comma-separated; all by default.
#include "uArquivoZip.h"
#include "uBancoGrande.h"
#include "uErro.h"
#include "uFirebird.h"
#include "uMedida.h"
#include "uPlataforma.h"
#include "uServicoFirebird.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

using bench::Carga;
using bench::EmProcessoFilho;
using bench::TMedida;

// The run's test restore: page size and cache.
constexpr int cPagina = 4096;
constexpr int cBuffers = 4096;

double MB(qint64 n) { return double(n) / 1e6; }

TServicoFirebird Servico() {
  TServicoFirebird s;
  s.Usuario = bench::Usuario();
  s.Senha = bench::Senha();
  s.Host = "127.0.0.1";
  return s;
}

qint64 Linhas(const QString &pBanco) {
  fb::TConexaoFB c;
  c.Conectar("127.0.0.1:" + pBanco, bench::Usuario(), bench::Senha());
  const qint64 n = c.Executar("SELECT COUNT(*) FROM hospedagem").Campos[0].Inteiro;
  c.Desconectar();
  return n;
}

// What the server's restore asked the stream for: how many times and how
// much each time (the size the feed was asked to fill).
struct TPedidos {
  qint64 Vezes = 0;
  qint64 Bytes = 0;
  std::map<std::size_t, qint64> PorTamanho;
  void Anotar(std::size_t pTamanho, std::size_t pEntregue) {
    ++Vezes;
    Bytes += qint64(pEntregue);
    ++PorTamanho[pTamanho];
  }
  void Imprimir(const char *pNome) const {
    std::printf("    %s: %lld reads of the stream, %.1f MB; sizes asked:", pNome,
                static_cast<long long>(Vezes), MB(Bytes));
    std::vector<std::pair<qint64, std::size_t>> v;
    for (const auto &[t, n] : PorTamanho)
      v.emplace_back(n, t);
    std::sort(v.rbegin(), v.rend());
    for (std::size_t i = 0; i < v.size() && i < 4; ++i)
      std::printf(" %zu bytes x %lld;", v[i].second, static_cast<long long>(v[i].first));
    if (v.size() > 4)
      std::printf(" and %zu other sizes", v.size() - 4);
    std::printf("\n");
  }
};

// A file read as the server writes it: at its end, waits for more until
// Terminou says the writer is done.
// Keeps the CRC-32 of what it handed over, to compare with the final file's:
// the restore only had the backup if the server never went back over bytes
// already read.
struct TArquivoCrescendo {
  QString Nome;
  const std::atomic<bool> *Terminou = nullptr;
  QFile Arquivo;
  uLong Crc = crc32(0L, Z_NULL, 0);
  std::size_t operator()(unsigned char *p, std::size_t n) {
    while (!Arquivo.isOpen()) {
      Arquivo.setFileName(Nome);
      if (Arquivo.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (;;) {
      const bool vTerminou = Terminou->load();
      const qint64 m = Arquivo.read(reinterpret_cast<char *>(p), qint64(n));
      if (m < 0)
        throw EErro("cannot read " + Nome);
      if (m > 0 || vTerminou) {
        Crc = crc32(Crc, p, uInt(m));
        return std::size_t(m);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
};

// The server's thread that does a restore, watched from outside through
// /proc while the step runs: the busiest thread of the server that was not
// there when the step began. Its CPU time against the step's wall time says
// how long it waited, its voluntary switches how often (each wait for the
// next block of the stream is one, among its waits for the disk).
class TVigiaServidor {
public:
  struct TThread {
    double Cpu = 0;
    long Esperas = 0;
    long Preempcoes = 0;
  };
  TVigiaServidor() : FPid(PidDoServidor()) {
    for (const QString &t : Threads())
      FAntes.insert(t);
    FVigia = std::thread([this] {
      while (!FFim.load()) {
        Amostrar();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
  }
  ~TVigiaServidor() { Parar(); }
  TThread Parar() {
    if (FVigia.joinable()) {
      FFim = true;
      FVigia.join();
    }
    TThread r;
    for (const auto &[t, x] : FVistas)
      if (x.Cpu > r.Cpu)
        r = x;
    return r;
  }

private:
  static QString PidDoServidor() {
    for (const QString &p : QDir("/proc").entryList(QDir::Dirs)) {
      QFile f("/proc/" + p + "/comm");
      if (f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == "firebird")
        return p;
    }
    return {};
  }
  QStringList Threads() const {
    return FPid.isEmpty()
               ? QStringList()
               : QDir("/proc/" + FPid + "/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  }
  void Amostrar() {
    static const double cTique = double(::sysconf(_SC_CLK_TCK));
    for (const QString &t : Threads()) {
      if (FAntes.contains(t))
        continue;
      const QString vPasta = "/proc/" + FPid + "/task/" + t + "/";
      QFile vStat(vPasta + "stat");
      QFile vStatus(vPasta + "status");
      if (!vStat.open(QIODevice::ReadOnly) || !vStatus.open(QIODevice::ReadOnly))
        continue;
      // The fields after the command's closing parenthesis: utime and stime
      // are the 12th and 13th.
      const QByteArray vLinha = vStat.readAll();
      const QList<QByteArray> c = vLinha.mid(vLinha.lastIndexOf(')') + 2).split(' ');
      if (c.size() < 13)
        continue;
      TThread x;
      x.Cpu = double(c[11].toLongLong() + c[12].toLongLong()) / cTique;
      for (const QByteArray &l : vStatus.readAll().split('\n')) {
        if (l.startsWith("voluntary_ctxt_switches:"))
          x.Esperas = l.mid(l.indexOf(':') + 1).trimmed().toLong();
        else if (l.startsWith("nonvoluntary_ctxt_switches:"))
          x.Preempcoes = l.mid(l.indexOf(':') + 1).trimmed().toLong();
      }
      FVistas[t] = x;
    }
  }

  QString FPid;
  QSet<QString> FAntes;
  std::map<QString, TThread> FVistas;
  std::atomic<bool> FFim{false};
  std::thread FVigia;
};

qulonglong CrcDoArquivo(const QString &pArquivo) {
  QFile f(pArquivo);
  if (!f.open(QIODevice::ReadOnly))
    throw EErro("cannot read " + pArquivo);
  uLong vCrc = crc32(0L, Z_NULL, 0);
  for (QByteArray b; !(b = f.read(1 << 20)).isEmpty();)
    vCrc = crc32(vCrc, reinterpret_cast<const Bytef *>(b.constData()), uInt(b.size()));
  return vCrc;
}

struct TRodada {
  TMedida DoArquivo, FluxoArquivo, FluxoZip, Sequencia, Simultanea;
  std::map<QString, TVigiaServidor::TThread> Servidor; // by step
  QSet<QString> Falhas;                                // steps that failed
};

struct TPasso {
  const char *Nome; // for --passos
  const char *Titulo;
  TMedida TRodada::*Campo;
};
const TPasso cPassos[] = {
    {"arquivo", "server's restore from the file", &TRodada::DoArquivo},
    {"fluxo", "streamed from the plain file", &TRodada::FluxoArquivo},
    {"zip", "streamed from the archive", &TRodada::FluxoZip},
    {"sequencia", "server's backup, then streamed restore", &TRodada::Sequencia},
    {"simultanea", "server's backup and streamed restore at once", &TRodada::Simultanea},
};

int Medir(const QString &pPasta, int pRodadas, const QStringList &pPassos) {
  const QString vBanco = pPasta + "orvo.fdb";
  const QString vFbk = pPasta + "orvo.fbk";
  const QString vZip = pPasta + "orvo.zip";
  const QString vRestaurado = pPasta + "restaurado.fdb";
  const QString vNovoFbk = pPasta + "novo.fbk";
  const QString vCrcLido = pPasta + "novo.crc";
  const qint64 vTamanho = QFileInfo(vFbk).size();
  const qint64 vEsperadas = Linhas(vBanco);
  std::printf("backup file: %lld bytes (%.1f MB), %lld rows; %u hardware threads\n",
              static_cast<long long>(vTamanho), MB(vTamanho), static_cast<long long>(vEsperadas),
              plataforma::NucleosDisponiveis());
  if (!QFileInfo(vZip).isFile())
    arquivozip::CompactarArquivo(vFbk, vZip, "orvo.fbk", arquivozip::cNivelPadrao, {});
  std::printf("archive: %lld bytes\n", static_cast<long long>(QFileInfo(vZip).size()));
  // A first read brings both into the page cache for every step alike.
  for (const QString &f : {vFbk, vZip}) {
    QFile a(f);
    a.open(QIODevice::ReadOnly);
    while (!a.read(1 << 20).isEmpty()) {
    }
  }

  int vFalhas = 0;
  // Every restored database holds every row; it is removed before the next
  // step.
  const auto Conferir = [&](TRodada &r, const char *pNome, const TMedida &m) {
    const qint64 n = m.Codigo == 0 ? Linhas(vRestaurado) : -1;
    if (n != vEsperadas) {
      std::printf("    %s: FAILED (exit %d, %lld rows)\n", pNome, m.Codigo,
                  static_cast<long long>(n));
      r.Falhas.insert(pNome);
      ++vFalhas;
    }
    QFile::remove(vRestaurado);
    QFile::remove(vNovoFbk);
  };
  const auto FluxoDe = [&](const TServicoFirebird::TLerFluxo &pLer, const char *pNome) {
    TServicoFirebird s = Servico();
    TPedidos vPedidos;
    s.RestaurarDoFluxo(
        [&](unsigned char *p, std::size_t n) {
          const std::size_t m = pLer(p, n);
          vPedidos.Anotar(n, m);
          return m;
        },
        vRestaurado, cPagina, cBuffers);
    vPedidos.Imprimir(pNome);
    return 0;
  };

  // A step in a child process, the server's thread watched meanwhile.
  const auto Passo = [](TRodada &r, const char *pNome, const std::function<int()> &pTrabalho) {
    TVigiaServidor vVigia;
    const TMedida m = EmProcessoFilho(pTrabalho);
    r.Servidor[pNome] = vVigia.Parar();
    return m;
  };

  std::vector<TRodada> vRodadas;
  for (int i = 0; i < pRodadas; ++i) {
    std::printf("round %d of %d, load average %s\n", i + 1, pRodadas, qPrintable(Carga()));
    std::fflush(stdout);
    TRodada r;
    std::vector<std::pair<QString, std::function<void()>>> vPassos;
    vPassos.emplace_back("arquivo", [&] {
      r.DoArquivo = Passo(r, "arquivo", [&] {
        Servico().Restaurar(vFbk, vRestaurado, cPagina, cBuffers);
        return 0;
      });
      Conferir(r, "arquivo", r.DoArquivo);
    });
    vPassos.emplace_back("fluxo", [&] {
      r.FluxoArquivo = Passo(r, "fluxo", [&] {
        QFile f(vFbk);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
          throw EErro("cannot read " + vFbk);
        return FluxoDe(
            [&](unsigned char *p, std::size_t n) {
              return std::size_t(std::max<qint64>(0, f.read(reinterpret_cast<char *>(p), n)));
            },
            "streamed from the file");
      });
      Conferir(r, "fluxo", r.FluxoArquivo);
    });
    vPassos.emplace_back("zip", [&] {
      r.FluxoZip = Passo(r, "zip", [&] {
        arquivozip::TEntradaEmFluxo vEntrada(vZip, "orvo.fbk");
        FluxoDe([&](unsigned char *p, std::size_t n) { return vEntrada.Ler(p, n); },
                "streamed from the archive");
        vEntrada.Concluir();
        return 0;
      });
      Conferir(r, "zip", r.FluxoZip);
    });
    vPassos.emplace_back("sequencia", [&] {
      r.Sequencia = Passo(r, "sequencia", [&] {
        QElapsedTimer t;
        t.start();
        Servico().Backup(vBanco, vNovoFbk);
        std::printf("    in sequence: the server's backup took %.1f s\n",
                    double(t.nsecsElapsed()) / 1e9);
        QFile f(vNovoFbk);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
          throw EErro("cannot read " + vNovoFbk);
        return FluxoDe(
            [&](unsigned char *p, std::size_t n) {
              return std::size_t(std::max<qint64>(0, f.read(reinterpret_cast<char *>(p), n)));
            },
            "in sequence");
      });
      Conferir(r, "sequencia", r.Sequencia);
    });
    vPassos.emplace_back("simultanea", [&] {
      r.Simultanea = Passo(r, "simultanea", [&] {
        QElapsedTimer t;
        t.start();
        std::atomic<bool> vTerminou{false};
        std::exception_ptr vErro;
        std::thread vBackup([&] {
          try {
            Servico().Backup(vBanco, vNovoFbk);
          } catch (...) {
            vErro = std::current_exception();
          }
          std::printf("    at once: the server's backup ended after %.1f s\n",
                      double(t.nsecsElapsed()) / 1e9);
          vTerminou = true;
        });
        TArquivoCrescendo vCrescendo{vNovoFbk, &vTerminou, {}};
        int vCodigo = 1;
        try {
          vCodigo = FluxoDe(std::ref(vCrescendo), "at once");
        } catch (...) {
          vBackup.join();
          throw;
        }
        vBackup.join();
        if (vErro)
          std::rethrow_exception(vErro);
        // Compared with the final file after the step, outside its time.
        QFile vLido(vCrcLido);
        if (!vLido.open(QIODevice::WriteOnly) ||
            vLido.write(QByteArray::number(qulonglong(vCrescendo.Crc))) <= 0)
          throw EErro("cannot write " + vCrcLido);
        return vCodigo;
      });
      QFile vLido(vCrcLido);
      if (r.Simultanea.Codigo == 0 && (!vLido.open(QIODevice::ReadOnly) ||
                                       vLido.readAll().toULongLong() != CrcDoArquivo(vNovoFbk))) {
        std::printf("    at once: what the restore read is NOT the final backup file\n");
        r.Simultanea.Codigo = 1;
      } else if (r.Simultanea.Codigo == 0) {
        std::printf("    at once: what the restore read is the final backup file (CRC-32)\n");
      }
      vLido.remove();
      Conferir(r, "simultanea", r.Simultanea);
    });
    // Each step goes first in turn.
    std::rotate(vPassos.begin(), vPassos.begin() + (i % vPassos.size()), vPassos.end());
    for (const auto &[vNome, f] : vPassos)
      if (pPassos.contains(vNome))
        f();
    for (const auto &[vNome, vTitulo, vCampo] : cPassos)
      if (pPassos.contains(vNome))
        std::printf("  %s: %.1f s, cpu %.1f s, peak %.1f MB; the server's busiest new thread: "
                    "cpu %.1f s, %ld waits, %ld preemptions\n",
                    vTitulo, (r.*vCampo).Segundos, (r.*vCampo).Cpu,
                    double((r.*vCampo).PicoKiB) / 1024, r.Servidor[vNome].Cpu,
                    r.Servidor[vNome].Esperas, r.Servidor[vNome].Preempcoes);
    std::fflush(stdout);
    vRodadas.push_back(r);
  }

  // Medians and ranges over the rounds where the steps concerned restored
  // every row, of the times and of each round's ratios.
  const auto Faixa = [&](const QStringList &pDe,
                         const std::function<double(const TRodada &)> &pValor, int pCasas) {
    std::vector<double> v;
    for (const TRodada &x : vRodadas)
      if (std::none_of(pDe.begin(), pDe.end(),
                       [&](const QString &f) { return x.Falhas.contains(f); }))
        v.push_back(pValor(x));
    if (v.empty())
      return QString("failed in every round");
    std::sort(v.begin(), v.end());
    return QString("%1 (%2 to %3)")
        .arg(v[v.size() / 2], 0, 'f', pCasas)
        .arg(v.front(), 0, 'f', pCasas)
        .arg(v.back(), 0, 'f', pCasas);
  };
  std::printf("\nmedians of %d rounds (range):\n", pRodadas);
  for (const auto &[vNome, vTitulo, vCampo] : cPassos)
    if (pPassos.contains(vNome))
      std::printf(
          "  %-45s %s s; server thread cpu %s s, waits %s\n", vTitulo,
          qPrintable(Faixa(
              {vNome}, [vCampo = vCampo](const TRodada &x) { return (x.*vCampo).Segundos; }, 1)),
          qPrintable(Faixa(
              {vNome}, [vNome = vNome](const TRodada &x) { return x.Servidor.at(vNome).Cpu; }, 1)),
          qPrintable(Faixa(
              {vNome},
              [vNome = vNome](const TRodada &x) { return double(x.Servidor.at(vNome).Esperas); },
              0)));
  const auto Razao = [&](const char *pTitulo, const QString &a, TMedida TRodada::*pA,
                         const QString &b, TMedida TRodada::*pB) {
    if (pPassos.contains(a) && pPassos.contains(b))
      std::printf(
          "  %-45s %s\n", pTitulo,
          qPrintable(Faixa(
              {a, b}, [&](const TRodada &x) { return (x.*pA).Segundos / (x.*pB).Segundos; }, 2)));
  };
  std::printf("ratios, median of the rounds' (range):\n");
  Razao("streamed from the file / from the file", "fluxo", &TRodada::FluxoArquivo, "arquivo",
        &TRodada::DoArquivo);
  Razao("streamed from the archive / from the file", "zip", &TRodada::FluxoZip, "arquivo",
        &TRodada::DoArquivo);
  Razao("at once / in sequence", "simultanea", &TRodada::Simultanea, "sequencia",
        &TRodada::Sequencia);
  std::printf("load average at the end: %s\n", qPrintable(Carga()));
  return vFalhas == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication vApp(argc, argv);
  qint64 vMB = 500;
  QString vBase = QDir::tempPath();
  QString vBancoPronto;
  bool vManter = false;
  int vRodadas = 3;
  QStringList vPassos;
  for (const TPasso &p : cPassos)
    vPassos << p.Nome;
  const QStringList a = vApp.arguments();
  for (int i = 1; i < a.size(); ++i) {
    if (a[i] == "--mb" && i + 1 < a.size())
      vMB = a[++i].toLongLong();
    else if (a[i] == "--pasta" && i + 1 < a.size())
      vBase = a[++i];
    else if (a[i] == "--banco" && i + 1 < a.size())
      vBancoPronto = a[++i];
    else if (a[i] == "--rodadas" && i + 1 < a.size())
      vRodadas = std::max(1, a[++i].toInt());
    else if (a[i] == "--passos" && i + 1 < a.size())
      vPassos = a[++i].split(u',');
    else if (a[i] == "--manter")
      vManter = true;
    else {
      std::fprintf(stderr,
                   "usage: bench_restauracao [--mb N] [--rodadas N] [--pasta DIR] "
                   "[--manter] [--banco DIR] [--passos arquivo,fluxo,zip,sequencia,simultanea]\n");
      return 2;
    }
  }
  try {
    std::printf("load average at the start: %s\n", qPrintable(Carga()));
    if (!vBancoPronto.isEmpty())
      return Medir(QDir(vBancoPronto).absolutePath() + "/", vRodadas, vPassos);
    QTemporaryDir vTemp(vBase + "/orvo-restauracao-XXXXXX");
    vTemp.setAutoRemove(!vManter);
    const QString vPasta = vTemp.path() + "/";
    ::chmod(QFile::encodeName(vTemp.path()).constData(), 0777); // the server writes here
    fb::TConexaoFB::CriarBanco("127.0.0.1:" + vPasta + "orvo.fdb", bench::Usuario(),
                               bench::Senha());
    bench::EncherAteBackup(vPasta + "orvo.fdb", vPasta + "orvo.fbk", vMB * 1000 * 1000);
    if (vManter)
      std::printf("kept: %s (--banco %s measures it again)\n", qPrintable(vPasta),
                  qPrintable(vPasta));
    return Medir(vPasta, vRodadas, vPassos);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(MensagemDoErro(e)));
    return 1;
  }
}
