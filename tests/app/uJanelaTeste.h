#pragma once
// Fixture of the window tests: a fresh suite database with a company and the
// run-flag row, the data module connected to it, a recorder for the boxes.
#include "uBancoTeste.h"
#include "uDados.h"
#include "uFrmBackup.h"
#include "uMensagensGravadas.h"
#include "uRegional.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

// Another computer running a backup: a connection of its own takes the run
// flag and holds its lock until the end of the scope.
class TOutroComputador {
public:
  TOutroComputador() {
    TdmDados *vEste = dmDados;
    dmDados = &FModulo;
    FModulo.ConectarNoBanco();
    FTomou = TdmDados::IniciarExecucao();
    dmDados = vEste;
  }
  ~TOutroComputador() {
    TdmDados *vEste = dmDados;
    dmDados = &FModulo;
    if (FTomou)
      TdmDados::EncerrarExecucao();
    dmDados = vEste;
  }
  TOutroComputador(const TOutroComputador &) = delete;
  TOutroComputador &operator=(const TOutroComputador &) = delete;
  bool Tomou() const { return FTomou; }

private:
  TdmDados FModulo;
  bool FTomou = false;
};

class TJanelaTeste : public ::testing::Test {
protected:
  void SetUp() override {
    FBanco.Executar("INSERT INTO hotel (hot_cnpj, hot_razsoc) VALUES ('12345678000190', 'Hotel')");
    FBanco.Executar("INSERT INTO versao (ver_codigo, ver_embkp) VALUES (1, 0)");
    FBanco.Executar("INSERT INTO cfg (cfg_cambkp, cfg_cambre) VALUES ('./backup/', '')");
    CriarDadosSeNecessario().ConectarNoBanco();
    TFrmBackup::DefinirBandejaDisponivel(true);
  }
  void TearDown() override {
    FJanela.reset();
    regional::DefinirRelogio(nullptr);
    TFrmBackup::DefinirBandejaDisponivel(std::nullopt);
    if (dmDados)
      dmDados->FDConnection.Close();
  }

  TFrmBackup &Janela() {
    if (!FJanela)
      FJanela = std::make_unique<TFrmBackup>();
    return *FJanela;
  }

  // Lets queued events run for a while.
  static void Esperar(int pMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < pMs)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  // Lets queued events run until pCondicao holds (false after pMs).
  template <class F> static bool EsperarAte(F pCondicao, int pMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!pCondicao()) {
      if (t.elapsed() > pMs)
        return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
  }

  qint64 Flag() { return FBanco.Inteiro("SELECT ver_embkp FROM versao"); }

  teste::TBancoTeste FBanco;
  TMensagensGravadas FCaixas;
  std::unique_ptr<TFrmBackup> FJanela;
};
