// bench_incremental: one hourly increment (the server's page-level copy, its
// archive and its proof) against the nightly run, and the restore to an hour
// against the restore from the weekday archive, for databases of several
// sizes. Every step is the real orvobackup-cli in a child process of its own
// (time, CPU, peak memory).
//
// For each size: a suite database whose logical backup reaches N MB, the
// nightly run plain and verified, a level 0, a day of local changes (the
// newest tenth of the stays changed, one hundredth added), the level 1 with
// its proof, the server's level 1 alone, --restaurar-ate and --restaurar.
//
// Usage: bench_incremental [--mb N[,N...]]   (default 50,200)
// Credentials of the local server: ISC_USER / ISC_PASSWORD; files under TMPDIR.
#include "uBancoGrande.h"
#include "uCenarioBackup.h"
#include "uMedida.h"
#include "uServicoFirebird.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

bench::TMedida Cli(const QString &pPrograma, const QStringList &pArgumentos) {
  return bench::EmProcessoFilho([&] {
    std::vector<QByteArray> vTextos{QFile::encodeName(pPrograma)};
    for (const QString &a : pArgumentos)
      vTextos.push_back(a.toLocal8Bit());
    std::vector<char *> vArgv;
    for (QByteArray &t : vTextos)
      vArgv.push_back(t.data());
    vArgv.push_back(nullptr);
    // Its own output would drown the figures.
    if (FILE *f = std::freopen("/dev/null", "w", stdout))
      (void)f;
    ::execv(vArgv[0], vArgv.data());
    return 127;
  });
}

void Linha(const char *pNome, const bench::TMedida &m) {
  std::printf("  %-34s %8.2f s  cpu %7.2f s  peak %7.1f MB  exit %d\n", pNome, m.Segundos, m.Cpu,
              double(m.PicoKiB) / 1024, m.Codigo);
}

void Medir(int pMb) {
  teste::TCenarioBackup C;
  C.DefinirDestinos(C.Destino1(), "");
  const QString vCli = C.Banco.PastaExecutavel() + "orvobackup-cli";
  QFile::copy(ORVO_CLI, vCli);
  bench::EncherAteBackup(C.Banco.Arquivo(), C.Banco.PastaBanco() + "enchimento.fbk",
                         qint64(pMb) * 1024 * 1024);
  QFile::remove(C.Banco.PastaBanco() + "enchimento.fbk");
  std::printf("\n%d MB logical backup; database %.1f MB; load %s\n", pMb,
              double(QFileInfo(C.Banco.Arquivo()).size()) / 1048576,
              qUtf8Printable(bench::Carga()));

  const bench::TMedida vNoite = Cli(vCli, {});
  Linha("nightly run", vNoite);
  const bench::TMedida vNoiteV = Cli(vCli, {"--verificar"});
  Linha("nightly verified run", vNoiteV);
  const bench::TMedida vNivel0 = Cli(vCli, {"--incremental"});
  Linha("level 0 with proof", vNivel0);

  // A day of local changes.
  const qint64 vMax = C.Banco.Inteiro("SELECT MAX(id) FROM hospedagem");
  C.Banco.Executar(QString("UPDATE hospedagem SET obs = 'Alterada: ' || obs, valor = valor + 1 "
                           "WHERE id >= %1")
                       .arg(vMax - vMax / 10));
  C.Banco.Executar(QString("INSERT INTO hospedagem SELECT id + %1, hospede, documento, endereco,"
                           " cidade, valor, entrada, saida, obs FROM hospedagem WHERE id < %2")
                       .arg(vMax + 1)
                       .arg(vMax / 100));
  ::sleep(1);
  const bench::TMedida vNivel1 = Cli(vCli, {"--incremental"});
  Linha("level 1 with proof", vNivel1);
  // The server's own level 1 alone, the increment's backup.
  const QString vSo = C.Banco.PastaBanco() + "so_o_servidor.nbk";
  const bench::TMedida vServidor = bench::EmProcessoFilho([&] {
    TServicoFirebird s;
    s.Usuario = bench::Usuario();
    s.Senha = bench::Senha();
    s.Host = "127.0.0.1";
    s.BackupNivel(C.Banco.Arquivo(), vSo, 1);
    return 0;
  });
  Linha("server's level 1 alone", vServidor);
  std::printf("  level 1 file %.1f MB of a %.1f MB database\n",
              double(QFileInfo(vSo).size()) / 1048576,
              double(QFileInfo(C.Banco.Arquivo()).size()) / 1048576);
  QFile::remove(vSo);

  const QString vPasta = C.Banco.Raiz() + "restaurados/";
  QDir().mkpath(vPasta);
  QFile::setPermissions(vPasta, QFileDevice::Permissions(0x7777));
  const bench::TMedida vAteHora =
      Cli(vCli, {"--restaurar-ate", QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss"),
                 vPasta + "hora.fdb"});
  Linha("restore to an hour", vAteHora);
  const bench::TMedida vSemana = Cli(vCli, {"--restaurar", C.Arquivo1(), vPasta + "semana.fdb"});
  Linha("restore of the weekday archive", vSemana);

  std::printf("  level 1's own backup / nightly run:          %.3f (goal <= 0.05)\n",
              vServidor.Segundos / vNoite.Segundos);
  std::printf("  level 1 with proof / nightly verified run:   %.3f (goal <= 0.20)\n",
              vNivel1.Segundos / vNoiteV.Segundos);
  std::printf("  restore to an hour / weekday restore:        %.3f (goal <= 0.20)\n",
              vAteHora.Segundos / vSemana.Segundos);
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication vApp(argc, argv);
  QList<int> vTamanhos{50, 200};
  for (int i = 1; i + 1 < argc; ++i)
    if (QString(argv[i]) == "--mb") {
      vTamanhos.clear();
      for (const QString &v : QString(argv[i + 1]).split(u','))
        vTamanhos << v.toInt();
    }
  for (int vMb : vTamanhos)
    Medir(vMb);
  return 0;
}
