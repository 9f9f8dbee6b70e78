// bench_compressao: the archive step and the whole backup run on a big
// database.
//
// Fills a suite database ("orvo.fdb", with the suite's tables) on the local
// Firebird server until its backup reaches the requested size, then measures
// side by side, in the same run and each in a child process (so that time
// and peak memory are its own): the server's backup alone, Info-ZIP
// "zip -6", "pigz -6 -p N --zip" (when installed), the run's archive step
// (deflate on every core), the run's unpacking for the test restore, and a
// whole run of orvobackup-cli (the same code as the tray program) against
// that database. Every archive is checked with "unzip -t"; the goal ratios
// are printed at the end.
//
// With --zip64 it also writes an archive of more than 4 GiB (from a
// generated, incompressible file) and reads it back with Info-ZIP and with
// the run's own unpacking, which checks the CRC.
//
// The compared steps (the server's backup, zip -6, pigz, the archive step and
// the whole run) are taken in --rodadas rounds (default 3) and their medians
// compared, with each ratio's range over the rounds.
//
// Usage: bench_compressao [--mb N] [--rodadas N] [--pasta DIR] [--zip64] [--manter]
// Credentials of the local server: ISC_USER / ISC_PASSWORD.
#include "uArquivoZip.h"
#include "uBancoGrande.h"
#include "uDeflateParalelo.h"
#include "uErro.h"
#include "uFirebird.h"
#include "uMedida.h"
#include "uPlataforma.h"
#include "uServicoFirebird.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

using bench::Carga;
using bench::EmProcessoFilho;
using bench::TMedida;

int Executar(const QString &pPrograma, const QStringList &pArgs) {
  std::vector<QByteArray> vTextos;
  vTextos.push_back(QFile::encodeName(pPrograma));
  for (const QString &a : pArgs)
    vTextos.push_back(QFile::encodeName(a));
  std::vector<char *> vArgv;
  for (QByteArray &b : vTextos)
    vArgv.push_back(b.data());
  vArgv.push_back(nullptr);
  ::execvp(vArgv[0], vArgv.data());
  return 127;
}

double MB(qint64 n) { return double(n) / 1e6; }

int ZipIntegro(const QString &pZip) {
  return EmProcessoFilho([&] { return Executar("unzip", {"-tqq", pZip}); }).Codigo;
}

using bench::Senha;
using bench::Usuario;

// Fills the database with rows like a hotel's stays until its backup is at
// least pAlvo bytes, and returns the backup file's path.
QString BackupReal(const QString &pPasta, qint64 pAlvo) {
  const QString vBanco = pPasta + "orvo.fdb";
  const QString vBackup = pPasta + "orvo.fbk";
  const QString vSenha = Senha();
  fb::TConexaoFB::CriarBanco("127.0.0.1:" + vBanco, Usuario(), vSenha);
  fb::TConexaoFB c;
  c.Conectar("127.0.0.1:" + vBanco, Usuario(), vSenha);
  // The suite's own tables, so that orvobackup-cli can run against it.
  QFile vEsquema(ORVO_ESQUEMA);
  if (!vEsquema.open(QIODevice::ReadOnly))
    throw EErro("cannot read " + vEsquema.fileName());
  QString vComando;
  for (const QString &vLinha : QString::fromUtf8(vEsquema.readAll()).split(u'\n')) {
    if (vLinha.startsWith("--"))
      continue;
    vComando += vLinha + "\n";
    if (vLinha.trimmed().endsWith(u';')) {
      vComando = vComando.trimmed();
      vComando.chop(1);
      c.Executar(vComando);
      vComando.clear();
    }
  }
  QDir().mkpath(pPasta + "copias");
  c.Executar("INSERT INTO versao (ver_codigo, ver_embkp) VALUES (1, 0)");
  c.Executar("INSERT INTO hotel (hot_cnpj, hot_razsoc) VALUES ('12345678000190', 'Hotel')");
  c.Executar("INSERT INTO cfg (cfg_cambkp, cfg_cambre) VALUES ('" + pPasta + "copias/', '')");
  c.Desconectar();
  bench::EncherAteBackup(vBanco, vBackup, pAlvo);
  return vBackup;
}

// Whether the whole run compressed while the server wrote, from what it left:
// its log's "Compressão iniciada" time against the end of the server's backup
// in its row, and whether it said it compressed a second time.
void CompressaoDaExecucao(const QString &pPasta, const QString &pLog) {
  QFile f(pLog);
  if (!f.open(QIODevice::ReadOnly))
    return;
  const QString vLog = QString::fromUtf8(f.readAll());
  const QString cInicio = "Compressão iniciada: ";
  const qsizetype i = vLog.indexOf(cInicio);
  const QDateTime vIniciada =
      i < 0 ? QDateTime()
            : QDateTime::fromString(vLog.mid(i + cInicio.size(), 19), "dd/MM/yyyy HH:mm:ss");
  fb::TConexaoFB c;
  c.Conectar("127.0.0.1:" + pPasta + "orvo.fdb", Usuario(), Senha());
  const fb::TResultado r = c.Executar("SELECT FIRST 1 CAST(bkp_dataou || ' ' || bkp_horaou AS "
                                      "TIMESTAMP) FROM backup ORDER BY bkp_codigo DESC");
  const QDateTime vFimServidor = r.TemLinha ? r.Campos[0].DataHora : QDateTime();
  c.Desconectar();
  if (vIniciada.isValid() && vFimServidor.isValid())
    std::printf("  whole run: compression began %lld s before the server's backup ended "
                "(log and row, to the second)\n",
                static_cast<long long>(vIniciada.secsTo(vFimServidor)));
  std::printf("  whole run: compressed a second time: %s\n",
              vLog.contains("mudou durante a compressão") ? "YES" : "no");
}

// One round of the compared steps.
struct TRodada {
  TMedida Gbak, Zip, Pigz, PigzGravado, Nosso, Leitura, Execucao;
  // The archive step and its read-back with the entry encrypted (AES-256).
  TMedida Cifrado, LeituraCifrada;
  // The archive step with zlib's coder of the blocks.
  TMedida NossoZlib;
  // The archive step with the read-back that follows the file as it is
  // written (as the run writes it), and that read-back's check before the
  // archive replaces the old one.
  TMedida NossoLendo, Conferencia;
};

// The archive step with zlib's coder of the blocks, whatever the build's
// default: the CPU that libdeflate saves is read against it.
TMedida ArquivoComZlib(const QString &pOrigem, const QString &pZip) {
  QFile::remove(pZip);
  return EmProcessoFilho([&] {
    TDeflateParalelo::DefinirMotorPadrao(TDeflateParalelo::TMotor::Zlib);
    arquivozip::CompactarArquivo(pOrigem, pZip, "orvo.fbk", arquivozip::cNivelPadrao, {});
    return 0;
  });
}

// The goals of the coder of the blocks and of the whole run against the
// server's backup alone, from the medians and with each ratio's range over
// the rounds.
void MetasDoCodificador(const std::vector<TRodada> &pRodadas, const TMedida &pNosso,
                        const TMedida &pZlib, const TMedida &pGbak, const TMedida &pExecucao,
                        const QString &pZipNosso, const QString &pZipZlib,
                        const QString &pInfoZip) {
  const auto Faixa = [&](const std::function<double(const TRodada &)> &pRazao) {
    double vMin = 1e9, vMax = 0;
    for (const TRodada &x : pRodadas) {
      vMin = std::min(vMin, pRazao(x));
      vMax = std::max(vMax, pRazao(x));
    }
    return QString("rounds %1 to %2").arg(vMin, 0, 'f', 2).arg(vMax, 0, 'f', 2);
  };
  const char *vMotor = TDeflateParalelo::MotorPadrao() == TDeflateParalelo::TMotor::Libdeflate
                           ? "libdeflate"
                           : "zlib";
  std::printf("goal: archive step cpu, %s / zlib = %.2f (<= 0.50)   %s; %.1f s against %.1f s\n",
              vMotor, pNosso.Cpu / pZlib.Cpu,
              qPrintable(Faixa([](const TRodada &x) { return x.Nosso.Cpu / x.NossoZlib.Cpu; })),
              pNosso.Cpu, pZlib.Cpu);
  std::printf(
      "      archive step time, %s / zlib = %.2f          %s\n", vMotor,
      pNosso.Segundos / pZlib.Segundos,
      qPrintable(Faixa([](const TRodada &x) { return x.Nosso.Segundos / x.NossoZlib.Segundos; })));
  const double vInfoZip = double(QFileInfo(pInfoZip).size());
  std::printf("goal: archive size / zip -6 size, %s = %.4f (<= 1.00); zlib %.4f\n", vMotor,
              double(QFileInfo(pZipNosso).size()) / vInfoZip,
              double(QFileInfo(pZipZlib).size()) / vInfoZip);
  std::printf(
      "goal: whole run / gbak alone      = %.2f (<= 1.15)   %s\n",
      pExecucao.Segundos / pGbak.Segundos,
      qPrintable(Faixa([](const TRodada &x) { return x.Execucao.Segundos / x.Gbak.Segundos; })));
}

// The source's size and CRC-32, which the run's read-back compares the
// archive's entry with (the writer computes them as it reads).
arquivozip::TResumoZip ResumoDoArquivo(const QString &pArquivo) {
  QFile f(pArquivo);
  if (!f.open(QIODevice::ReadOnly))
    throw EErro("cannot read " + pArquivo);
  arquivozip::TResumoZip r;
  uLong vCrc = crc32(0L, Z_NULL, 0);
  QByteArray b(1 << 20, Qt::Uninitialized);
  for (qint64 n; (n = f.read(b.data(), b.size())) > 0; r.Tamanho += n)
    vCrc = crc32(vCrc, reinterpret_cast<const Bytef *>(b.constData()), uInt(n));
  r.Crc = std::uint32_t(vCrc);
  return r;
}

void Relatorio(const char *pNome, const TMedida &m, qint64 pOrigem, const QString &pZip) {
  const qint64 vZip = pZip.isEmpty() ? 0 : QFileInfo(pZip).size();
  std::printf("%-30s %7.1f s %7.1f MB/s  cpu %6.1f s", pNome, m.Segundos, MB(pOrigem) / m.Segundos,
              m.Cpu);
  if (pZip.isEmpty())
    std::printf("%47s", "");
  else
    std::printf(" %12lld bytes  ratio %.4f  unzip -t %-6s", static_cast<long long>(vZip),
                double(vZip) / double(pOrigem),
                m.Codigo == 0 && ZipIntegro(pZip) == 0 ? "ok" : "FAILED");
  std::printf("  peak %6.1f MB%s\n", double(m.PicoKiB) / 1024, m.Codigo == 0 ? "" : "  (FAILED)");
}

int Zip64(const QString &pPasta) {
  const qint64 cTamanho = qint64(4400) << 20; // 4.3 GiB
  const QString vOrigem = pPasta + "grande.fbk";
  {
    QFile f(vOrigem);
    if (!f.open(QIODevice::WriteOnly))
      throw EErro("cannot write " + vOrigem);
    QByteArray b(1 << 20, Qt::Uninitialized);
    QRandomGenerator g(2026);
    for (qint64 n = 0; n < cTamanho; n += b.size()) {
      g.fillRange(reinterpret_cast<quint32 *>(b.data()), b.size() / 4);
      f.write(b);
    }
  }
  const QString vZip = pPasta + "grande.zip";
  const TMedida m = EmProcessoFilho([&] {
    arquivozip::CompactarArquivo(vOrigem, vZip, "orvo.fbk", arquivozip::cNivelPadrao, {});
    return 0;
  });
  const qint64 vTamanhoZip = QFileInfo(vZip).size();
  std::printf("zip64: source %lld bytes, archive %lld bytes (%s 4 GiB), %.1f s, %.1f MB/s, "
              "peak %.1f MB\n",
              static_cast<long long>(cTamanho), static_cast<long long>(vTamanhoZip),
              vTamanhoZip > (qint64(4) << 30) ? "over" : "NOT over", m.Segundos,
              MB(cTamanho) / m.Segundos, double(m.PicoKiB) / 1024);
  const int vInfoZip = ZipIntegro(vZip);
  QFile::remove(vOrigem);
  QDir().mkpath(pPasta + "lido");
  const TMedida l = EmProcessoFilho([&] {
    arquivozip::ExtrairTudo(vZip, pPasta + "lido/");
    return 0;
  });
  const qint64 vLido = QFileInfo(pPasta + "lido/orvo.fbk").size();
  std::printf("zip64: unzip -t %s; read back by the run's unpacking: %s, %lld bytes, %.1f s\n",
              vInfoZip == 0 ? "ok" : "FAILED", l.Codigo == 0 ? "ok (CRC checked)" : "FAILED",
              static_cast<long long>(vLido), l.Segundos);
  QFile::remove(pPasta + "lido/orvo.fbk");
  QFile::remove(vZip);
  return m.Codigo == 0 && vInfoZip == 0 && l.Codigo == 0 && vLido == cTamanho ? 0 : 1;
}

} // namespace

// The verified whole run against a careful user's verified script, in
// rounds of their own: orvobackup-cli --verificar (the archive streamed into
// the server's test restore) against the server's backup, zip -6, unzip and
// the server's restore of the unpacked file. Prints the medians, their ratio
// with its range, and the disk the verification needed beside the database.
struct TVerificada {
  TMedida Execucao;
  TMedida Script;
  qint64 PicoCopia = 0;       // largest unpacked copy seen beside the database during the run
  qint64 PicoLivreRun = 0;    // largest drop of free space during the run
  qint64 PicoLivreScript = 0; // during the script
};

// Runs pTrabalho as EmProcessoFilho does while watching pPasta: the largest
// drop of its volume's free space and the largest unpacked copy of the
// verification that appears in it.
TMedida Vigiando(const QString &pPasta, const std::function<int()> &pTrabalho, qint64 &pQueda,
                 qint64 &pCopia) {
  std::atomic<bool> vFim{false};
  const qint64 vLivre = QStorageInfo(pPasta).bytesAvailable();
  pQueda = 0;
  pCopia = 0;
  std::thread vVigia([&] {
    while (!vFim.load()) {
      QStorageInfo vInfo(pPasta);
      pQueda = std::max(pQueda, vLivre - vInfo.bytesAvailable());
      for (const QFileInfo &f :
           QDir(pPasta).entryInfoList({"orvo_descompactado_*"}, QDir::Files | QDir::Hidden))
        pCopia = std::max(pCopia, f.size());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const TMedida m = EmProcessoFilho(pTrabalho);
  vFim = true;
  vVigia.join();
  return m;
}

int ExecucaoVerificada(const QString &pPasta, const QString &pCli, TServicoFirebird &s,
                       int pRodadas) {
  std::vector<TVerificada> v;
  const QString vFbk = pPasta + "cuidadoso.fbk";
  const QString vZip = pPasta + "cuidadoso.zip";
  const QString vUnzip = pPasta + "cuidadoso/";
  const QString vTeste = pPasta + "cuidadoso_teste.fdb";
  int vCodigo = 0;
  for (int i = 0; i < pRodadas; ++i) {
    TVerificada x;
    x.Execucao = Vigiando(
        pPasta,
        [&] {
          return Executar("sh",
                          {"-c", "\"$0\" --verificar > \"$1\" 2>&1", pCli, pPasta + "cli_v.log"});
        },
        x.PicoLivreRun, x.PicoCopia);
    qint64 vNada = 0;
    x.Script = Vigiando(
        pPasta,
        [&] {
          QFile::remove(vFbk);
          QFile::remove(vZip);
          QDir(vUnzip).removeRecursively();
          s.Backup(pPasta + "orvo.fdb", vFbk);
          // As the user's shell runs them: no flush in between.
          const auto Rodar = [](const QString &pPrograma, const QStringList &pArgs) {
            const pid_t p = ::fork();
            if (p == 0)
              ::_exit(Executar(pPrograma, pArgs));
            int vStatus = 0;
            ::waitpid(p, &vStatus, 0);
            return WIFEXITED(vStatus) ? WEXITSTATUS(vStatus) : 1;
          };
          if (Rodar("zip", {"-6", "-q", "-j", vZip, vFbk}) != 0 ||
              Rodar("unzip", {"-q", "-o", vZip, "-d", vUnzip}) != 0)
            return 1;
          // The server reads it as its own user.
          ::chmod(QFile::encodeName(vUnzip).constData(), 0755);
          ::chmod(QFile::encodeName(vUnzip + "cuidadoso.fbk").constData(), 0644);
          s.Restaurar(vUnzip + "cuidadoso.fbk", vTeste, 4096, 4096);
          QFile::remove(vTeste);
          return 0;
        },
        x.PicoLivreScript, vNada);
    QFile::remove(vFbk);
    QFile::remove(vZip);
    QDir(vUnzip).removeRecursively();
    vCodigo |= x.Execucao.Codigo | x.Script.Codigo;
    std::printf("  verified: whole run %.1f s (CPU %.1f s), script %.1f s (CPU %.1f s), %.2f; "
                "unpacked copy %.1f MB; free space used: run %.1f MB, script %.1f MB\n",
                x.Execucao.Segundos, x.Execucao.Cpu, x.Script.Segundos, x.Script.Cpu,
                x.Execucao.Segundos / x.Script.Segundos, MB(x.PicoCopia), MB(x.PicoLivreRun),
                MB(x.PicoLivreScript));
    std::fflush(stdout);
    v.push_back(x);
  }
  std::vector<double> vRazoes;
  std::vector<double> vRuns;
  std::vector<double> vScripts;
  qint64 vCopia = 0;
  qint64 vLivreRun = 0;
  qint64 vLivreScript = 0;
  for (const TVerificada &x : v) {
    vRazoes.push_back(x.Execucao.Segundos / x.Script.Segundos);
    vRuns.push_back(x.Execucao.Segundos);
    vScripts.push_back(x.Script.Segundos);
    vCopia = std::max(vCopia, x.PicoCopia);
    vLivreRun = std::max(vLivreRun, x.PicoLivreRun);
    vLivreScript = std::max(vLivreScript, x.PicoLivreScript);
  }
  const auto Med = [](std::vector<double> a) {
    std::sort(a.begin(), a.end());
    return a[a.size() / 2];
  };
  std::printf("verified whole run (orvobackup-cli --verificar): %.1f s; careful user's script "
              "(server backup, zip -6, unzip, server restore): %.1f s\n",
              Med(vRuns), Med(vScripts));
  std::printf("goal: verified run / script      = %.2f (<= 0.60; rounds %.2f to %.2f)\n",
              Med(vRazoes), *std::min_element(vRazoes.begin(), vRazoes.end()),
              *std::max_element(vRazoes.begin(), vRazoes.end()));
  std::printf("unpacked copy beside the database during the verified runs: %s\n",
              vCopia == 0 ? "none existed"
                          : qPrintable(QString("%1 MB at most").arg(MB(vCopia), 0, 'f', 1)));
  std::printf("largest drop of free space: verified run %.1f MB, script %.1f MB\n", MB(vLivreRun),
              MB(vLivreScript));
  long vPico = 0;
  for (const TVerificada &x : v)
    vPico = std::max(vPico, x.Execucao.PicoKiB);
  std::printf("peak memory of the verified run  = %.1f MB (<= 64, the largest of the rounds)\n",
              double(vPico) / 1024);
  return vCodigo == 0 ? 0 : 1;
}

int main(int argc, char **argv) {
  QCoreApplication vApp(argc, argv);
  qint64 vMB = 500;
  QString vBase = QDir::tempPath();
  bool vZip64 = false;
  bool vManter = false;
  int vVezes = 3;
  const QStringList a = vApp.arguments();
  for (int i = 1; i < a.size(); ++i) {
    if (a[i] == "--mb" && i + 1 < a.size())
      vMB = a[++i].toLongLong();
    else if (a[i] == "--pasta" && i + 1 < a.size())
      vBase = a[++i];
    else if (a[i] == "--zip64")
      vZip64 = true;
    else if (a[i] == "--rodadas" && i + 1 < a.size())
      vVezes = std::max(1, a[++i].toInt());
    else if (a[i] == "--manter")
      vManter = true;
    else {
      std::fprintf(stderr, "usage: bench_compressao [--mb N] [--rodadas N] [--pasta DIR] [--zip64] "
                           "[--manter]\n");
      return 2;
    }
  }
  QTemporaryDir vTemp(vBase + "/orvo-bench-XXXXXX");
  vTemp.setAutoRemove(!vManter);
  const QString vPasta = vTemp.path() + "/";
  ::chmod(QFile::encodeName(vTemp.path()).constData(), 0777); // the server writes here
  try {
    std::printf("load average at the start: %s\n", qPrintable(Carga()));
    // The compressors read a copy of the server's backup file, which stays
    // as it is while the whole runs replace "orvo.fbk" round after round.
    const QString vBackup = vPasta + "fonte.fbk";
    if (!QFile::copy(BackupReal(vPasta, vMB * 1000 * 1000), vBackup))
      throw EErro("cannot copy the backup file");
    const qint64 vTamanho = QFileInfo(vBackup).size();
    const unsigned vNucleos = plataforma::NucleosDisponiveis();
    std::printf("backup file: %lld bytes (%.1f MB); %u hardware threads\n",
                static_cast<long long>(vTamanho), MB(vTamanho), vNucleos);

    // The steps that the goal compares are measured in rounds, each round
    // taking them one after the other, and the medians compared: on a shared
    // machine a single pair of runs minutes apart says more about the
    // neighbours than about the programs.
    TServicoFirebird s;
    s.Usuario = Usuario();
    s.Senha = Senha();
    s.Host = "127.0.0.1";
    const QString vInfoZip = vPasta + "orvo_infozip.zip";
    const QString vPigz = vPasta + "orvo_pigz.zip";
    const QString vNosso = vPasta + "orvo_run.zip";
    const QString vCifrado = vPasta + "orvo_cifrado.zip";
    const QString vNossoZlib = vPasta + "orvo_zlib.zip";
    // A password of the bench's own: its length, not its text, could matter.
    const QString vSenha = "senha-da-medida-2026";
    const bool vTemPigz = QProcess::execute("sh", {"-c", "command -v pigz >/dev/null"}) == 0;
    // The whole run: orvobackup-cli, copied beside its own "orvo.ini". The
    // server's last backup file lies beside the database as on any night.
    const QString vCli = vPasta + "orvobackup-cli";
    QFile::copy(ORVO_CLI, vCli);
    {
      QFile vIni(vPasta + "orvo.ini");
      vIni.open(QIODevice::WriteOnly);
      vIni.write(("[BD]\r\nCAMBD=" + vPasta + "\r\nNOMSER=127.0.0.1\r\n").toUtf8());
    }
    const arquivozip::TResumoZip vResumo = ResumoDoArquivo(vBackup);
    // A first read brings the file into the page cache for every writer alike.
    EmProcessoFilho([&] { return Executar("sh", {"-c", "cat \"$0\" > /dev/null", vBackup}); });

    std::vector<TRodada> vRodadas;
    for (int i = 0; i < vVezes; ++i) {
      std::printf("round %d of %d, load average %s\n", i + 1, vVezes, qPrintable(Carga()));
      std::fflush(stdout);
      TRodada r;
      // The server's backup alone, into a file of its own.
      r.Gbak = EmProcessoFilho([&] {
        s.Backup(vPasta + "orvo.fdb", vPasta + "gbak.fbk");
        return 0;
      });
      QFile::remove(vPasta + "gbak.fbk");
      QFile::remove(vInfoZip);
      r.Zip = EmProcessoFilho([&] {
        return Executar("zip", {"-6", "-q", "-j", vInfoZip, vBackup});
      });
      // pigz and the archive step take turns at going first.
      const auto vArquivarCom = [&](const QString &pZip, const QString &pSenha, TMedida &pEscrita,
                                    TMedida &pLeitura) {
        QFile::remove(pZip);
        pEscrita = EmProcessoFilho([&] {
          arquivozip::CompactarArquivo(vBackup, pZip, "orvo.fbk", arquivozip::cNivelPadrao, {},
                                       nullptr, pSenha);
          return 0;
        });
        // The run reads the archive back before it replaces last week's:
        // measured on its own, right after the archive step, as in the run.
        pLeitura = EmProcessoFilho([&] {
          arquivozip::LerDeVolta(pZip, "orvo.fbk", vResumo, nullptr, pSenha);
          return 0;
        });
      };
      // Unencrypted and encrypted take turns at going first too.
      const auto vArquivar = [&] {
        if (i % 2 == 0)
          vArquivarCom(vNosso, {}, r.Nosso, r.Leitura);
        vArquivarCom(vCifrado, vSenha, r.Cifrado, r.LeituraCifrada);
        if (i % 2 == 1)
          vArquivarCom(vNosso, {}, r.Nosso, r.Leitura);
      };
      if (i % 2 == 1)
        vArquivar();
      if (vTemPigz) {
        QFile::remove(vPigz);
        r.Pigz = EmProcessoFilho([&] {
          return Executar("sh", {"-c", "pigz -6 -p \"$0\" --zip -k -c \"$1\" > \"$2\"",
                                 QString::number(vNucleos), vBackup, vPigz});
        });
        // The run's archive step ends by flushing its file to the disk; pigz
        // does not, so it is also measured followed by the same flush.
        QFile::remove(vPigz);
        r.PigzGravado = EmProcessoFilho([&] {
          return Executar("sh",
                          {"-c", "pigz -6 -p \"$0\" --zip -k -c \"$1\" > \"$2\" && sync \"$2\"",
                           QString::number(vNucleos), vBackup, vPigz});
        });
      }
      if (i % 2 == 0)
        vArquivar();
      r.NossoZlib = ArquivoComZlib(vBackup, vNossoZlib);
      {
        const QString vLendo = vPasta + "orvo_lendo.zip";
        QFile::remove(vLendo);
        arquivozip::TResumoZip vMarcado;
        r.NossoLendo = EmProcessoFilho([&] {
          vMarcado = arquivozip::CompactarArquivo(vBackup, vLendo, "orvo.fbk",
                                                  arquivozip::cNivelPadrao, {}, nullptr, {}, true);
          return vMarcado.InicioCompactado >= 0 ? 0 : 1;
        });
        // The child's summary does not come back: the check is taken with
        // the marks of a second, unmeasured writing.
        QFile::remove(vLendo);
        vMarcado = arquivozip::CompactarArquivo(vBackup, vLendo, "orvo.fbk",
                                                arquivozip::cNivelPadrao, {}, nullptr, {}, true);
        r.Conferencia = EmProcessoFilho([&] {
          arquivozip::LerDeVolta(vLendo, "orvo.fbk", vMarcado);
          return 0;
        });
        QFile::remove(vLendo);
      }
      r.Execucao = EmProcessoFilho([&] {
        return Executar("sh", {"-c", "\"$0\" > \"$1\" 2>&1", vCli, vPasta + "cli.log"});
      });
      std::printf("  gbak %.1f s, zip -6 %.1f s, pigz %.1f s (flushed %.1f s), archive step "
                  "%.1f s, read-back %.1f s, encrypted %.1f s and %.1f s, whole run %.1f s\n",
                  r.Gbak.Segundos, r.Zip.Segundos, r.Pigz.Segundos, r.PigzGravado.Segundos,
                  r.Nosso.Segundos, r.Leitura.Segundos, r.Cifrado.Segundos,
                  r.LeituraCifrada.Segundos, r.Execucao.Segundos);
      CompressaoDaExecucao(vPasta, vPasta + "cli.log");
      vRodadas.push_back(r);
    }
    QDir().mkpath(vPasta + "lido");
    const TMedida u = EmProcessoFilho([&] {
      arquivozip::ExtrairTudo(vNosso, vPasta + "lido/");
      return 0;
    });
    const bool vLidoIgual =
        QFileInfo(vPasta + "lido/orvo.fbk").size() == vTamanho &&
        QProcess::execute("cmp", {"-s", vBackup, vPasta + "lido/orvo.fbk"}) == 0;
    QFile::remove(vPasta + "lido/orvo.fbk");
    const TMedida uz = EmProcessoFilho([&] {
      return Executar("sh", {"-c", "unzip -p \"$0\" > /dev/null", vNosso});
    });
    const QStringList vArquivos = QDir(vPasta + "copias").entryList({"orvo_*.zip"}, QDir::Files);
    const QString vDaExecucao =
        vArquivos.isEmpty() ? QString() : vPasta + "copias/" + vArquivos.first();

    const auto Mediana = [&](TMedida TRodada::*pCampo) {
      std::vector<TMedida> v;
      for (const TRodada &r : vRodadas)
        v.push_back(r.*pCampo);
      std::sort(v.begin(), v.end(),
                [](const TMedida &a, const TMedida &b) { return a.Segundos < b.Segundos; });
      TMedida m = v[v.size() / 2];
      for (const TMedida &x : v) // a failure in any round shows
        if (x.Codigo != 0)
          m.Codigo = x.Codigo;
      return m;
    };
    const TMedida g = Mediana(&TRodada::Gbak);
    const TMedida z = Mediana(&TRodada::Zip);
    const TMedida p = Mediana(&TRodada::Pigz);
    const TMedida pf = Mediana(&TRodada::PigzGravado);
    const TMedida m = Mediana(&TRodada::Nosso);
    const TMedida l = Mediana(&TRodada::Leitura);
    const TMedida c = Mediana(&TRodada::Cifrado);
    const TMedida lc = Mediana(&TRodada::LeituraCifrada);
    const TMedida r = Mediana(&TRodada::Execucao);
    const TMedida mz = Mediana(&TRodada::NossoZlib);
    const TMedida ml = Mediana(&TRodada::NossoLendo);
    const TMedida mc = Mediana(&TRodada::Conferencia);

    std::printf("\nmedians of %d rounds:\n", vVezes);
    Relatorio("server backup (gbak)", g, vTamanho, {});
    Relatorio("Info-ZIP zip -6", z, vTamanho, vInfoZip);
    if (vTemPigz)
      Relatorio(qPrintable(QString("pigz -6 -p %1 --zip").arg(vNucleos)), p, vTamanho, vPigz);
    if (vTemPigz)
      Relatorio("  the same, then flushed", pf, vTamanho, vPigz);
    Relatorio(qPrintable(QString("run's archive step (%1 thr.)").arg(vNucleos)), m, vTamanho,
              vNosso);
    Relatorio("  archive step with zlib", mz, vTamanho, vNossoZlib);
    Relatorio("  archive step, read back as written", ml, vTamanho, {});
    Relatorio("  its check before replacing", mc, vTamanho, {});
    Relatorio("run's read-back (libzip)", l, vTamanho, {});
    Relatorio("  archive step, encrypted", c, vTamanho, {});
    Relatorio("  read-back, encrypted", lc, vTamanho, {});
    Relatorio("run's unpacking (libzip)", u, vTamanho, {});
    Relatorio("Info-ZIP unzip -p", uz, vTamanho, {});
    Relatorio("whole run (orvobackup-cli)", r, vTamanho, vDaExecucao);
    std::printf("unpacked copy identical to the source: %s\n", vLidoIgual ? "yes" : "NO");
    std::printf("load average at the end: %s\n", qPrintable(Carga()));

    // Each ratio from the medians, and its range over the rounds.
    const auto Faixa = [&](const std::function<double(const TRodada &)> &pRazao) {
      double vMin = 1e9, vMax = 0;
      for (const TRodada &x : vRodadas) {
        vMin = std::min(vMin, pRazao(x));
        vMax = std::max(vMax, pRazao(x));
      }
      return QString("rounds %1 to %2").arg(vMin, 0, 'f', 2).arg(vMax, 0, 'f', 2);
    };
    const double vTamanhoRel =
        double(QFileInfo(vNosso).size()) / double(QFileInfo(vInfoZip).size());
    std::printf(
        "\ngoal: archive throughput / zip -6 = %.2f (>= 1.8)   %s\n", z.Segundos / m.Segundos,
        qPrintable(Faixa([](const TRodada &x) { return x.Zip.Segundos / x.Nosso.Segundos; })));
    if (vTemPigz) {
      std::printf(
          "goal: archive throughput / pigz   = %.2f (>= 1.0)   %s\n", p.Segundos / m.Segundos,
          qPrintable(Faixa([](const TRodada &x) { return x.Pigz.Segundos / x.Nosso.Segundos; })));
      std::printf("      / pigz then flushed         = %.2f          %s\n",
                  pf.Segundos / m.Segundos, qPrintable(Faixa([](const TRodada &x) {
                    return x.PigzGravado.Segundos / x.Nosso.Segundos;
                  })));
    }
    std::printf("      archive size / zip -6 size  = %.4f\n", vTamanhoRel);
    std::printf(
        "goal: encrypted / plain archive    = %.2f (<= 1.10)   %s\n", c.Segundos / m.Segundos,
        qPrintable(Faixa([](const TRodada &x) { return x.Cifrado.Segundos / x.Nosso.Segundos; })));
    std::printf("      encrypted / plain read-back  = %.2f          %s\n", lc.Segundos / l.Segundos,
                qPrintable(Faixa([](const TRodada &x) {
                  return x.LeituraCifrada.Segundos / x.Leitura.Segundos;
                })));
    std::printf(
        "read-back / archive step, time    = %.2f   %s; cpu %.1f s\n", l.Segundos / m.Segundos,
        qPrintable(Faixa([](const TRodada &x) { return x.Leitura.Segundos / x.Nosso.Segundos; })),
        l.Cpu);
    std::printf("archive step read back as written / archive step, time = %.2f   %s; cpu %.1f s "
                "against %.1f s; check before replacing %.2f s\n",
                ml.Segundos / m.Segundos, qPrintable(Faixa([](const TRodada &x) {
                  return x.NossoLendo.Segundos / x.Nosso.Segundos;
                })),
                ml.Cpu, m.Cpu, mc.Segundos);
    std::printf("goal: whole run / (gbak + zip -6) = %.2f (<= 0.70)   %s\n",
                r.Segundos / (g.Segundos + z.Segundos), qPrintable(Faixa([](const TRodada &x) {
                  return x.Execucao.Segundos / (x.Gbak.Segundos + x.Zip.Segundos);
                })));
    MetasDoCodificador(vRodadas, m, mz, g, r, vNosso, vNossoZlib, vInfoZip);
    // A ceiling: the largest peak of all rounds, not the median round's.
    long vPico = 0;
    for (const TRodada &x : vRodadas)
      vPico = std::max(vPico, x.Execucao.PicoKiB);
    std::printf("goal: peak memory of the run      = %.1f MB (<= 64, the largest of the rounds)\n",
                double(vPico) / 1024);
    int vSaida = m.Codigo == 0 && l.Codigo == 0 && z.Codigo == 0 && r.Codigo == 0 &&
                         u.Codigo == 0 && vLidoIgual
                     ? 0
                     : 1;
    vSaida |= ExecucaoVerificada(vPasta, vCli, s, vVezes);
    if (vZip64)
      vSaida |= Zip64(vPasta);
    return vSaida;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(MensagemDoErro(e)));
    return 1;
  }
}
