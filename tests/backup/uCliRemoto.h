#pragma once
// The scenario of the off-site copies' tests through orvobackup-cli: a copy
// of the program beside the test installation, the "debug" folder on, one
// destination, and helpers to set the remote sections, make a backup file
// of a given size and run the program.
#include "uCenarioBackup.h"
#include "uFerramentasTeste.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace teste {

class TCliRemotoBase : public ::testing::Test {
protected:
  void SetUp() override {
    FPrograma = C.Banco.PastaExecutavel() + "orvobackup-cli";
    ASSERT_TRUE(QFile::copy(ORVO_CLI, FPrograma));
    FDebug = C.LigarDebug();
    C.DefinirDestinos(C.Destino1(), "");
  }
  // orvobackup.ini with these remote sections after the usual ones.
  void Configurar(const QString &pSecao) {
    C.Banco.EscreverConfigInstalacao(C.Banco.ConfigInstalacaoPadrao() + pSecao);
  }
  // The backup file read through the network folder: random bytes of the
  // given size, so the archive is about that size and new every time.
  void BackupDe(qint64 pTamanho) {
    const QString vRede = C.Banco.Raiz() + "rede/";
    QDir().mkpath(vRede);
    EscreverArquivo(vRede + "orvo.fbk", BytesAleatorios(pTamanho));
    C.DefinirPastaRede(vRede);
  }
  TSaidaProcesso Rodar(const QStringList &pArgumentos = {}) {
    return Executar(FPrograma, pArgumentos);
  }

  TCenarioBackup C;
  QString FPrograma;
  QString FDebug;
};

} // namespace teste
