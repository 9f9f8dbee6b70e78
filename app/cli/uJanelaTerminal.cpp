/*
 * Draws a run's progress as one status line on standard error while log lines go to standard
 * output. Every print first erases the drawn line and afterwards redraws it from the stored status
 * and bar positions, so the two streams do not mix on screen. Off a terminal Desenhar does
 * nothing, and labels and wait notices are printed as plain lines instead.
 */
#include "uJanelaTerminal.h"

#include "uConsole.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>

namespace {
constexpr int cLarguraBarra = 30;
constexpr int cLarguraStatus = 40;

QByteArray Barra(int pPosicao) {
  // The clamp keeps both counts from going negative. Position 47 gives 47 * 30 / 100 = 14 marks
  // and 16 dots.
  const int n = std::clamp(pPosicao, 0, 100) * cLarguraBarra / 100;
  return QByteArray(n, '#') + QByteArray(cLarguraBarra - n, '.');
}
} // namespace

// TerminalDeErros receives FEscapes by reference, so FEscapes must stay declared before FTerminal:
// its default false would otherwise be written after the call.
TJanelaTerminal::TJanelaTerminal() : FTerminal(plataforma::TerminalDeErros(FEscapes)) {}

TJanelaTerminal::~TJanelaTerminal() { Apagar(); }

void TJanelaTerminal::Apagar() {
  if (!FBarraNaTela)
    return;
  if (FEscapes)
    std::fputs("\r\033[K", stderr);
  else
    std::fprintf(stderr, "\r%*s\r", int(FLarguraNaTela), "");
  std::fflush(stderr);
  FBarraNaTela = false;
}

void TJanelaTerminal::Desenhar() {
  if (!FTerminal)
    return;
  QString vStatus = FStatus.simplified();
  if (vStatus.size() > cLarguraStatus)
    vStatus = vStatus.left(cLarguraStatus - 3) + "...";
  const QString vTexto = QString::asprintf("[%s] %3d%%  [%s] ", Barra(FTotal).constData(), FTotal,
                                           Barra(FParcial).left(10).constData()) +
                         vStatus;
  const QByteArray vLinha = vTexto.toUtf8();
  if (FEscapes) {
    std::fprintf(stderr, "\r\033[K%s", vLinha.constData());
  } else {
    // A console without escape sequences: blanks cover what is left of the
    // longer line drawn before.
    const int vSobra = std::max(0, int(FLarguraNaTela - vTexto.size()));
    std::fprintf(stderr, "\r%s%*s", vLinha.constData(), vSobra, "");
    // Counted in characters of the text, not UTF-8 bytes, which would overcount accented letters.
    // After a line of 70, one of 60 gets 10 blanks.
    FLarguraNaTela = std::max(FLarguraNaTela, vTexto.size());
  }
  std::fflush(stderr);
  FBarraNaTela = true;
}

void TJanelaTerminal::AdicionarLog(const QString &pLinha) {
  Apagar();
  std::fprintf(stdout, "%s\n", qUtf8Printable(pLinha));
  std::fflush(stdout);
  FUltimaLinha = pLinha;
  // After a log line, the next wait notice is printed at once instead of waiting out the minute.
  FAvisoImpresso.invalidate();
  Desenhar();
}

void TJanelaTerminal::DefinirStatus(const QString &pTexto) {
  FStatus = pTexto;
  // Off a terminal, a label text that is not just the log line it repeats is
  // worth a line of its own.
  if (!FTerminal && pTexto != FUltimaLinha)
    std::fprintf(stderr, "%s\n", qUtf8Printable(pTexto));
  Desenhar();
}

void TJanelaTerminal::AvisarEspera(const QString &pTexto) {
  if (FTerminal) {
    FStatus = pTexto;
    Desenhar();
    return;
  }
  // Off a terminal (the log of a scheduled task) a notice a minute is enough.
  if (FAvisoImpresso.isValid() && FAvisoImpresso.elapsed() < 60000)
    return;
  FAvisoImpresso.start();
  std::fprintf(stderr, "%s\n", qUtf8Printable(pTexto));
  std::fflush(stderr);
}

void TJanelaTerminal::LinhaDoServidor(const QString &pLinha) {
  AdicionarLog(pLinha);
  DefinirStatus(pLinha);
  FParcial = std::min(FParcial + 1, 100);
  if (FParcial >= 100) {
    QCoreApplication::processEvents();
    FParcial = 0;
    FTotal = std::min(FTotal + 1, 100);
  }
  Desenhar();
}

void TJanelaTerminal::ProgressoCompressao(qint64 pLidos, qint64 pTamanho) {
  QCoreApplication::processEvents();
  FTotal = Porcentagem(pLidos, pTamanho);
  Desenhar();
}

void TJanelaTerminal::ZerarProgresso() {
  FParcial = 0;
  FTotal = 0;
  Desenhar();
}

void TJanelaTerminal::Mensagem(const QString &pTexto) {
  Apagar();
  std::fprintf(stderr, "%s\n", qUtf8Printable(pTexto));
  std::fflush(stderr);
  Desenhar();
}
