// The three one-line log files in the "debug" folder beside the executable.
#include "uBancoTeste.h"
#include "uCenarioBackup.h"
#include "uErro.h"
#include "uPlataforma.h"
#include "uSalvarLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh temporary folder, which SetUp declares as the executable's folder, so
// SalvarLog looks for "debug" in there. The fixture doesn't create "debug": a test that wants
// logging on makes it first, then compares the bytes left on disk.
class TSalvarLogTeste : public ::testing::Test {
protected:
  void SetUp() override { plataforma::DefinirPastaExecutavel(FPasta.path() + "/"); }
  // The folder setting outlives the fixture while FPasta is deleted with it, so later tests must
  // not inherit the path.
  void TearDown() override { plataforma::DefinirPastaExecutavel(QString()); }
  QString Debug() const { return FPasta.path() + "/debug/"; }
  QStringList Arquivos() const {
    // Folders are listed too, so a "debug" folder created by SalvarLog itself would fail the tests
    // that expect nothing.
    return QDir(FPasta.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
  }
  QTemporaryDir FPasta;
};

TEST_F(TSalvarLogTeste, SemPastaDebugNadaEhEscrito) {
  SalvarLog("[hoje] nada", TTipoLog::tlogBackup);
  EXPECT_TRUE(Arquivos().isEmpty());
  // A file named debug is not the folder.
  teste::EscreverArquivo(FPasta.path() + "/debug", "x");
  SalvarLog("[hoje] nada", TTipoLog::tlogBackup);
  EXPECT_EQ(Arquivos(), QStringList{"debug"});
  EXPECT_EQ(teste::LerArquivo(FPasta.path() + "/debug"), "x");
}

TEST_F(TSalvarLogTeste, CadaTipoTemSeuArquivoComUmaSoLinhaEmWindows1252) {
  QDir().mkpath(Debug());
  SalvarLog("[01/02/2026] primeira", TTipoLog::tlogCompressao);
  // Same type as the call before: the second text must replace the first, with ã and í stored as
  // the single bytes E3 and ED.
  SalvarLog("[01/02/2026] Não foi possível", TTipoLog::tlogCompressao);
  SalvarLog("resposta", TTipoLog::tlogPostIntranet);
  SalvarLog("linha\r\ncom quebra", TTipoLog::tlogBackup);
  EXPECT_EQ(teste::LerArquivo(Debug() + "erro_copiar_segundo_backup.txt"),
            QByteArray("[01/02/2026] N\xE3o foi poss\xEDvel\r\n"));
  EXPECT_EQ(teste::LerArquivo(Debug() + "erro_encaminhar_dados_backup.txt"),
            QByteArray("resposta\r\n"));
  EXPECT_EQ(teste::LerArquivo(Debug() + "erro_pegar_ip_externo.txt"),
            QByteArray("linha\r\ncom quebra\r\n"));
  EXPECT_EQ(QDir(Debug()).entryList(QDir::Files).size(), 3);
}

TEST_F(TSalvarLogTeste, PastaRemovidaEntreExecucoesDesligaOLog) {
  QDir().mkpath(Debug());
  SalvarLog("um", TTipoLog::tlogBackup);
  // The folder is removed between two calls of one process, so an answer remembered from the first
  // call would show.
  QDir(Debug()).removeRecursively();
  SalvarLog("dois", TTipoLog::tlogBackup);
  EXPECT_TRUE(Arquivos().isEmpty());
}

TEST_F(TSalvarLogTeste, ArquivoQueNaoPodeSerEscritoLevantaErro) {
  // mkpath makes a folder with the log file's own name, which can't be opened for writing even by
  // root.
  QDir().mkpath(Debug() + "erro_pegar_ip_externo.txt");
  EXPECT_THROW(SalvarLog("x", TTipoLog::tlogBackup), EErro);
}

} // namespace
