#pragma once
// What a run shows, recorded: the window of the tests. Optional hooks let a
// test act at the moments a real window would process its messages.
#include "uInterfacePortal.h"
#include "uJanelaBackup.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

class TJanelaGravadora final : public IJanelaBackup {
public:
  bool Visivel = false;

  QStringList Log;       // the memo's lines, as they stand at the end
  QStringList Status;    // every text the progress label received
  QStringList Mensagens; // every message box
  std::vector<bool> Habilitacoes;
  std::vector<bool> EstadosBandeja; // VerificarStatusBackup calls
  int LinhasServidor = 0;           // LinhaDoServidor calls
  // Every ProgressoCompressao call: bytes read, source size.
  std::vector<std::pair<qint64, qint64>> Compressao;
  int Processamentos = 0; // the points where a window processes its events
  int Zeramentos = 0;
  int Atualizacoes = 0;
  int Encerramentos = 0; // ExecucaoEncerrada calls
  QStringList Falhas;    // the reasons of the failures ExecucaoEncerrada told
  // Called at each step of the compression, where a window processes its
  // events.
  std::function<void()> AoProcessar;
  std::function<void(const QString &)> AoAdicionarLog;
  // Called while a message box is "open" (before it returns).
  std::function<void(const QString &)> AoMostrar;

  void LimparLog() override { Log.clear(); }
  void AdicionarLog(const QString &pLinha) override {
    Log << pLinha;
    if (AoAdicionarLog)
      AoAdicionarLog(pLinha);
  }
  void MostrarStatus() override {}
  void DefinirStatus(const QString &pTexto) override { Status << pTexto; }
  void LinhaDoServidor(const QString &pLinha) override {
    ++LinhasServidor;
    AdicionarLog(pLinha);
    DefinirStatus(pLinha);
  }
  void ProgressoCompressao(qint64 pLidos, qint64 pTamanho) override {
    Compressao.emplace_back(pLidos, pTamanho);
    ++Processamentos;
    if (AoProcessar)
      AoProcessar();
  }
  bool JanelaVisivel() const override { return Visivel; }
  void Mensagem(const QString &pTexto) override {
    Mensagens << pTexto;
    if (AoMostrar)
      AoMostrar(pTexto);
  }
  void Habilitar(bool p) override { Habilitacoes.push_back(p); }
  void ZerarProgresso() override { ++Zeramentos; }
  void VerificarStatusBackup(bool p) override { EstadosBandeja.push_back(p); }
  void AtualizarUltimaCopia() override { ++Atualizacoes; }
  void ExecucaoEncerrada(TResultadoCopia pResultado, const QString &pMotivo) override {
    ++Encerramentos;
    if (pResultado == TResultadoCopia::rcFalha)
      Falhas << pMotivo;
  }
};

// The portal as the run sees it: a fixed address and answer, and the calls made.
class TPortalGravador final : public IPortalBackup {
public:
  QString IP = "ERRO";
  QString Resposta;
  int Consultas = 0;
  int Envios = 0;
  QString GetIPExternoOrvo() override {
    ++Consultas;
    return IP;
  }
  QString PostIntranetBackup() override {
    ++Envios;
    return Resposta;
  }
};
