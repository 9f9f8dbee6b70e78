// The network folder copy from the real tray program (`orvobackup`): its
// schedule's first check runs the overdue backup, which copies the weekday
// archive to [REMOTO_PASTA] CAMINHO, or, when the share is not there, keeps
// the run "OK" and tells the failure in the error log file and the record
// that --status reads.
#include "uCenarioBackup.h"
#include "uCodePage.h"
#include "uFerramentasTeste.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// CMake names both programs; the Windows syntax check names only the CLI.
#ifndef ORVOBACKUP_EXE
#define ORVOBACKUP_EXE "orvobackup.exe"
#endif
#ifndef ORVO_CLI
#error "ORVO_CLI must name the orvobackup-cli executable"
#endif

namespace {

TEST(TBandejaRemotoPasta, PrimeiraCopiaDaAgendaVaiParaAPastaOuDizPorQueNao) {
  struct TCaso {
    const char *Nome;
    bool PastaExiste;
  };
  const TCaso vCasos[] = {{"pasta de rede montada", true}, {"compartilhamento ausente", false}};
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    teste::TCenarioBackup C;
    const QString vDebug = C.LigarDebug();
    const QString vPasta = C.Banco.Raiz() + "nas/hotel/";
    if (c.PastaExiste)
      QDir().mkpath(vPasta);
    C.Banco.EscreverConfigInstalacao(C.Banco.ConfigInstalacaoPadrao() +
                                     "[REMOTO_PASTA]\r\nCAMINHO=" + vPasta + "\r\n");
    for (const auto &[vOrigem, vNome] : {std::pair<QString, QString>{ORVOBACKUP_EXE, "orvobackup"},
                                         std::pair<QString, QString>{ORVO_CLI, "orvobackup-cli"}}) {
      const QString vDestino = C.Banco.PastaExecutavel() + vNome;
      ASSERT_TRUE(QFile::copy(vOrigem, vDestino));
      QFile::setPermissions(vDestino, QFile::permissions(vDestino) | QFileDevice::ExeOwner);
    }
    QTemporaryDir vRuntime;
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("QT_QPA_PLATFORM", "offscreen");
    e.insert("ORVOBACKUP_MENSAGENS", "console");
    e.insert("ORVOBACKUP_INTERVALO_VERIFICACAO_MS", "300");
    e.insert("XDG_RUNTIME_DIR", vRuntime.path());
    e.insert("LANG", "pt_BR.UTF-8");
    p.setProcessEnvironment(e);
    p.setWorkingDirectory(vRuntime.path());
    p.start(C.Banco.PastaExecutavel() + "orvobackup", {});
    ASSERT_TRUE(p.waitForStarted(10000));
    const QString vRegistro = vDebug + "estado_copia_remota_pasta.txt";
    const bool vFeita = teste::EsperarAte(
        [&] {
          return p.state() != QProcess::Running ||
                 (C.Banco.Texto("SELECT bkp_status FROM backup") == "OK" && C.Flag() == 0 &&
                  QFileInfo::exists(vRegistro));
        },
        120000);
    const bool vViva = p.state() == QProcess::Running;
    p.terminate(); // SIGTERM
    p.waitForFinished(15000);
    ASSERT_TRUE(vFeita && vViva) << p.readAllStandardError().toStdString();

    EXPECT_EQ(C.Coluna("bkp_status"), "OK");
    const QString vRegistroTexto = QString::fromUtf8(teste::LerArquivo(vRegistro));
    const QString vFalha =
        "Cópia remota não enviada (" + teste::TCenarioBackup::NomeArquivoSemana() + "): ";
    const QString vErros = plataforma::DeAnsi(teste::LerArquivo(vDebug + "erro_copia_remota.txt"));
    if (c.PastaExiste) {
      EXPECT_EQ(teste::LerArquivo(vPasta + teste::TCenarioBackup::NomeArquivoSemana()),
                teste::LerArquivo(C.Arquivo1()));
      EXPECT_TRUE(vRegistroTexto.startsWith("resultado=OK\n")) << vRegistroTexto.toStdString();
      EXPECT_TRUE(vErros.isEmpty()) << vErros.toStdString();
    } else {
      EXPECT_FALSE(QFileInfo::exists(vPasta));
      EXPECT_TRUE(vRegistroTexto.startsWith("resultado=FALHA\n")) << vRegistroTexto.toStdString();
      EXPECT_TRUE(vRegistroTexto.contains("[REMOTO_PASTA] CAMINHO"))
          << vRegistroTexto.toStdString();
      EXPECT_TRUE(vErros.contains(vFalha)) << vErros.toStdString();
    }
    // --status tells the same from the record and the folder.
    const teste::TSaidaProcesso s =
        teste::Executar(C.Banco.PastaExecutavel() + "orvobackup-cli", {"--status"});
    EXPECT_EQ(s.Codigo, c.PastaExiste ? 0 : 1) << s.Saida.toStdString();
    EXPECT_TRUE(s.Saida.contains("Cópia remota em pasta de rede (" + vPasta + "):"))
        << s.Saida.toStdString();
    EXPECT_EQ(s.Saida.section('\n', 0, 0)
                  .contains("o último envio da cópia remota em pasta de rede falhou: "),
              !c.PastaExiste)
        << s.Saida.toStdString();
  }
}

} // namespace
