// The Debian package as a hotel's support person gets it: built from this
// build tree by scripts/package.sh, looked at with dpkg-deb and lintian, and
// installed into throwaway roots only, never into this machine's own system.
#include "uBancoTeste.h"
#include "uCenarioBackup.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using teste::TSaidaProcesso;

const QString cPasta = "/opt/orvobackup/";
const QStringList cComandos = {"orvobackup", "orvobackup-cli", "orvocifra"};

class TPacoteTeste : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    FSaida = std::make_unique<QTemporaryDir>();
    const TSaidaProcesso r = teste::Executar(
        "bash", {ORVO_FONTE "/scripts/package.sh", ORVO_BUILD, FSaida->path()}, 600000);
    FErroConstrucao = r.Erro;
    if (r.Codigo == 0)
      FPacote = r.Saida.trimmed().split(u'\n').last();
  }
  static void TearDownTestSuite() { FSaida.reset(); }

  void SetUp() override {
    ASSERT_TRUE(QFileInfo(FPacote).isFile()) << FErroConstrucao.toStdString();
  }

  static TSaidaProcesso DpkgDeb(const QStringList &pArgumentos) {
    return teste::Executar("dpkg-deb", pArgumentos);
  }
  static QString Campo(const QString &pCampo) {
    return DpkgDeb({"--field", FPacote, pCampo}).Saida.trimmed();
  }
  // Unpacks the package into a new folder and returns it.
  static QString Extrair(const QTemporaryDir &pRaiz) {
    const TSaidaProcesso r = DpkgDeb({"-x", FPacote, pRaiz.path()});
    EXPECT_EQ(r.Codigo, 0) << r.Erro.toStdString();
    return pRaiz.path();
  }
  // Runs the command through its /usr/bin link of the tree pRaiz, from the
  // folder pDiretorio. The link leads to the absolute /opt/orvobackup, so the
  // process gets a mount namespace of its own in which the tree's
  // /opt/orvobackup stands there (on an empty /opt); the machine's own /opt
  // is neither seen nor touched.
  static TSaidaProcesso PeloLink(const QString &pRaiz, const QString &pComando,
                                 const QString &pDiretorio, const QStringList &pArgumentos) {
    const QString vScript = "set -e; mount -t tmpfs tmpfs /opt; mkdir /opt/orvobackup;"
                            " mount --bind \"$0/opt/orvobackup\" /opt/orvobackup;"
                            " cd \"$1\"; shift; exec \"$@\"";
    QStringList vArgs = {geteuid() == 0 ? "-m" : "-rm", "sh", "-c", vScript, pRaiz, pDiretorio,
                         pRaiz + "/usr/bin/" + pComando};
    vArgs += pArgumentos;
    return teste::Executar("unshare", vArgs);
  }

  static inline std::unique_ptr<QTemporaryDir> FSaida;
  static inline QString FPacote;
  static inline QString FErroConstrucao;
};

TEST_F(TPacoteTeste, ListaDeArquivos) {
  const TSaidaProcesso r = DpkgDeb({"--contents", FPacote});
  ASSERT_EQ(r.Codigo, 0) << r.Erro.toStdString();
  QStringList vCaminhos; // "path" or "path -> target"
  for (const QString &vLinha : r.Saida.split(u'\n', Qt::SkipEmptyParts)) {
    const int i = vLinha.indexOf(" ./");
    ASSERT_GT(i, 0) << vLinha.toStdString();
    vCaminhos << vLinha.mid(i + 2);
  }
  QStringList vEsperados = {"/opt/orvobackup/orvobackup.ini.exemplo",
                            "/opt/orvobackup/debug/",
                            "/etc/xdg/autostart/orvobackup.desktop",
                            "/usr/share/icons/hicolor/scalable/apps/orvobackup.svg",
                            "/usr/share/doc/orvobackup/examples/orvobackup-cli.service",
                            "/usr/share/doc/orvobackup/examples/orvobackup-cli.timer",
                            "/usr/share/doc/orvobackup/copyright",
                            "/usr/share/doc/orvobackup/changelog.gz"};
  for (const QString &c : cComandos)
    vEsperados << cPasta + c << "/usr/bin/" + c + " -> " + cPasta + c
               << "/usr/share/man/man1/" + c + ".1.gz"
               << "/usr/share/man/pt_BR/man1/" + c + ".1.gz";
  for (const QString &e : vEsperados)
    EXPECT_TRUE(vCaminhos.contains(e)) << e.toStdString();
  // Nothing of the tests or benchmarks, nothing anywhere else in /opt.
  for (const QString &c : vCaminhos) {
    EXPECT_FALSE(c.contains("test") || c.contains("bench")) << c.toStdString();
    if (c.startsWith("/opt/")) {
      EXPECT_TRUE(c == "/opt/" || c.startsWith(cPasta)) << c.toStdString();
    }
  }
  // The executables are executable, the sample is not.
  for (const QString &vLinha : r.Saida.split(u'\n', Qt::SkipEmptyParts)) {
    if (vLinha.endsWith(" ." + cPasta + "orvobackup-cli") ||
        vLinha.endsWith(" ." + cPasta + "orvocifra")) {
      EXPECT_TRUE(vLinha.startsWith("-rwxr-xr-x root/root")) << vLinha.toStdString();
    }
    if (vLinha.endsWith("orvobackup.ini.exemplo")) {
      EXPECT_TRUE(vLinha.startsWith("-rw-r--r-- root/root")) << vLinha.toStdString();
    }
  }
}

TEST_F(TPacoteTeste, ControleDependenciasESemScripts) {
  EXPECT_EQ(Campo("Package"), "orvobackup");
  EXPECT_EQ(Campo("Version"), ORVO_VERSAO);
  const QStringList vDepende = Campo("Depends").split(", ");
  auto Tem = [&](const QString &pPacote) {
    for (const QString &d : vDepende)
      if (d == pPacote || d.startsWith(pPacote + " ("))
        return true;
    return false;
  };
  // Worked out from the binaries: the Firebird client and the Qt libraries.
  for (const char *p : {"libfbclient2", "libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6svg6",
                        "libcurl4", "libzip4", "libdeflate0", "libc6"})
    EXPECT_TRUE(Tem(p)) << p << " in " << vDepende.join(", ").toStdString();
  // Named by hand: what is loaded at run time rather than linked.
  for (const char *p : {"fonts-roboto", "qt6-qpa-plugins"})
    EXPECT_TRUE(Tem(p)) << p << " in " << vDepende.join(", ").toStdString();

  // No maintainer scripts: installing starts nothing. The one conffile is the
  // autostart entry.
  const TSaidaProcesso vInfo = DpkgDeb({"--info", FPacote});
  for (const char *s : {"preinst", "postinst", "prerm", "postrm"})
    EXPECT_FALSE(vInfo.Saida.contains(QString(" %1 ").arg(s))) << vInfo.Saida.toStdString();
  const TSaidaProcesso vConf = DpkgDeb({"--info", FPacote, "conffiles"});
  EXPECT_EQ(vConf.Saida.trimmed(), "/etc/xdg/autostart/orvobackup.desktop");
}

TEST_F(TPacoteTeste, ArquivosInstaladosSemRunpathEComEntradas) {
  QTemporaryDir vTemp;
  const QString vRaiz = Extrair(vTemp);
  for (const QString &c : cComandos) {
    const TSaidaProcesso r = teste::Executar("readelf", {"-d", vRaiz + cPasta + c});
    ASSERT_EQ(r.Codigo, 0) << r.Erro.toStdString();
    EXPECT_TRUE(r.Saida.contains("(NEEDED)"));
    EXPECT_FALSE(r.Saida.contains("RPATH") || r.Saida.contains("RUNPATH")) << c.toStdString();
  }
  const QString vDesktop = teste::LerArquivo(vRaiz + "/etc/xdg/autostart/orvobackup.desktop");
  for (const char *l :
       {"[Desktop Entry]", "Type=Application", "Exec=orvobackup", "Icon=orvobackup"})
    EXPECT_TRUE(vDesktop.split(u'\n').contains(l)) << l;
  const QString vIcone =
      teste::LerArquivo(vRaiz + "/usr/share/icons/hicolor/scalable/apps/orvobackup.svg");
  EXPECT_TRUE(vIcone.contains("<svg"));

  const QString vExemplos = vRaiz + "/usr/share/doc/orvobackup/examples/";
  const QStringList vTimer =
      QString(teste::LerArquivo(vExemplos + "orvobackup-cli.timer")).split(u'\n');
  for (const char *l : {"OnCalendar=*-*-* 03:00:00", "Persistent=true", "WantedBy=timers.target"})
    EXPECT_TRUE(vTimer.contains(l)) << l;
  const QStringList vServico =
      QString(teste::LerArquivo(vExemplos + "orvobackup-cli.service")).split(u'\n');
  for (const char *l : {"Type=oneshot", "ExecStart=/usr/bin/orvobackup-cli"})
    EXPECT_TRUE(vServico.contains(l)) << l;
  // Both units are well formed where systemd can say so. It also looks for
  // the command on this machine, where the package is not installed.
  if (!QStandardPaths::findExecutable("systemd-analyze").isEmpty()) {
    const TSaidaProcesso r = teste::Executar(
        "systemd-analyze", {"verify", "--man=no", vExemplos + "orvobackup-cli.service",
                            vExemplos + "orvobackup-cli.timer"});
    for (const QString &l : r.Erro.split(u'\n', Qt::SkipEmptyParts)) {
      if (!l.contains("/usr/bin/orvobackup-cli is not executable")) {
        EXPECT_FALSE(l.contains("orvobackup-cli.")) << l.toStdString();
      }
    }
  }
}

// The installed command, started through its link, finds its own folder:
// the settings beside the real executable decide, not those of the working
// folder; a run then succeeds and its error log goes to the installed
// "debug" folder.
TEST_F(TPacoteTeste, ComandoPeloLinkAchaSuaPasta) {
  QTemporaryDir vTemp;
  const QString vRaiz = Extrair(vTemp);
  const QString vInstalada = vRaiz + cPasta;

  const TSaidaProcesso a = PeloLink(vRaiz, "orvobackup-cli", "/", {"--help"});
  EXPECT_EQ(a.Codigo, 0) << a.Erro.toStdString();
  EXPECT_TRUE(a.Saida.startsWith("Uso: orvobackup-cli")) << a.Saida.toStdString();

  teste::TCenarioBackup C;
  // Settings only in the working folder: the installed command does not
  // take them.
  const TSaidaProcesso b = PeloLink(vRaiz, "orvobackup-cli", C.Banco.PastaExecutavel(), {});
  EXPECT_EQ(b.Codigo, 1) << b.Erro.toStdString();
  EXPECT_EQ(C.Linhas(), 0);

  for (const char *f : {"orvo.ini", "orvobackup.ini"})
    ASSERT_TRUE(QFile::copy(C.Banco.PastaExecutavel() + f, vInstalada + f));
  const TSaidaProcesso c = PeloLink(vRaiz, "orvobackup-cli", "/", {});
  ASSERT_EQ(c.Codigo, 0) << c.Saida.toStdString() << c.Erro.toStdString();
  EXPECT_TRUE(c.Saida.contains("Arquivo: " + C.Arquivo1())) << c.Saida.toStdString();
  EXPECT_EQ(C.Linhas(), 1);
  EXPECT_EQ(C.Coluna("bkp_status"), "OK");
  EXPECT_EQ(C.Flag(), 0);
  EXPECT_TRUE(teste::ZipIntegro(C.Arquivo1()));
  // No portal is configured here, so the run leaves its address line in the
  // installed "debug" folder.
  EXPECT_EQ(QDir(vInstalada + "debug").entryList(QDir::Files),
            QStringList{"erro_pegar_ip_externo.txt"});

  // orvocifra starts through its link as well (it answers an unknown option
  // with its usage).
  const TSaidaProcesso d = PeloLink(vRaiz, "orvocifra", "/", {"--help"});
  EXPECT_EQ(d.Codigo, 2);
  EXPECT_TRUE(d.Erro.startsWith("Uso: orvocifra")) << d.Erro.toStdString();
}

// dpkg installs the package into an empty root of its own and purges it
// again, leaving nothing behind.
TEST_F(TPacoteTeste, DpkgInstalaERemoveNumaRaizDescartavel) {
  if (geteuid() != 0)
    GTEST_SKIP() << "dpkg --root needs root";
  QTemporaryDir vTemp;
  const QString vRaiz = vTemp.path();
  QDir().mkpath(vRaiz + "/var/lib/dpkg/info");
  QDir().mkpath(vRaiz + "/var/lib/dpkg/updates");
  teste::EscreverArquivo(vRaiz + "/var/lib/dpkg/status", {});
  auto Dpkg = [&](const QStringList &pArgumentos) {
    // The root holds no other package, so the dependencies cannot be met there.
    return teste::Executar("dpkg", QStringList{"--root=" + vRaiz, "--force-depends"} + pArgumentos);
  };
  const TSaidaProcesso i = Dpkg({"--install", FPacote});
  ASSERT_EQ(i.Codigo, 0) << i.Erro.toStdString();
  EXPECT_TRUE(Dpkg({"--status", "orvobackup"}).Saida.contains("Status: install ok installed"));
  EXPECT_TRUE(QFileInfo(vRaiz + cPasta + "orvobackup-cli").isExecutable());
  EXPECT_EQ(QFileInfo(vRaiz + "/usr/bin/orvobackup-cli").symLinkTarget(),
            cPasta + "orvobackup-cli");
  EXPECT_TRUE(QFileInfo(vRaiz + cPasta + "debug").isDir());

  const TSaidaProcesso p = Dpkg({"--purge", "orvobackup"});
  ASSERT_EQ(p.Codigo, 0) << p.Erro.toStdString();
  QStringList vSobras;
  QDirIterator it(vRaiz, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString c = it.next().mid(vRaiz.size());
    if (!c.startsWith("/var"))
      vSobras << c;
  }
  EXPECT_TRUE(vSobras.isEmpty()) << vSobras.join(' ').toStdString();
}

TEST_F(TPacoteTeste, LintianSemErrosNemAvisos) {
  if (QStandardPaths::findExecutable("lintian").isEmpty())
    GTEST_SKIP() << "lintian is not installed";
  // Neither errors nor warnings; the overrides the /opt layout needs are in
  // the package.
  const TSaidaProcesso r =
      teste::Executar("lintian", {"--fail-on", "error,warning", FPacote}, 600000);
  EXPECT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
  EXPECT_FALSE(r.Saida.contains("E: ") || r.Saida.contains("W: ")) << r.Saida.toStdString();
}

} // namespace
