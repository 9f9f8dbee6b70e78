#pragma once
// The run's window on a terminal: the log lines on standard output; the
// progress label, the two bars and the message boxes on standard error. On a
// terminal the bars are one line redrawn in place; otherwise each new label
// text is printed as a line of its own.
#include "uJanelaBackup.h"

#include <QElapsedTimer>
#include <QString>

class TJanelaTerminal final : public IJanelaBackup {
public:
  TJanelaTerminal();
  ~TJanelaTerminal() override;
  TJanelaTerminal(const TJanelaTerminal &) = delete;
  TJanelaTerminal &operator=(const TJanelaTerminal &) = delete;

  void AdicionarLog(const QString &pLinha) override;
  void DefinirStatus(const QString &pTexto) override;
  void AvisarEspera(const QString &pTexto) override;
  void LinhaDoServidor(const QString &pLinha) override;
  void ProgressoCompressao(qint64 pLidos, qint64 pTamanho) override;
  // The terminal shows every message: it counts as a visible window.
  bool JanelaVisivel() const override { return true; }
  void Mensagem(const QString &pTexto) override;
  void ZerarProgresso() override;

private:
  void Desenhar();
  void Apagar();

  bool FEscapes = false; // the terminal clears a line with "\033[K"
  bool FTerminal;
  qsizetype FLarguraNaTela = 0; // longest line drawn, where there are no escapes
  bool FBarraNaTela = false;
  // The bars: a step per line of the server (a full short bar is a step of
  // the long one), then the share of the source compressed.
  int FParcial = 0;
  int FTotal = 0;
  QString FStatus;
  QString FUltimaLinha;
  QElapsedTimer FAvisoImpresso;
};
