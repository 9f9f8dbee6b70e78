/*
 * Shows messages and questions as modal dialogs, or writes messages as lines on standard error.
 * Each dialog goes through Executar, which lists it in FAbertos while its nested event loop runs,
 * so that Encerrar can reject whatever is open. FEncerrando is never reset: after Encerrar no
 * further box appears and each question counts as cancelled.
 */
#include "uMensagensDialogo.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProxyStyle>
#include <cstdio>

namespace {
// Masked fields show each typed character as "*".
class TEstiloSenha final : public QProxyStyle {
public:
  int styleHint(StyleHint pDica, const QStyleOption *pOpcao, const QWidget *pWidget,
                QStyleHintReturn *pRetorno) const override {
    if (pDica == SH_LineEdit_PasswordCharacter)
      return '*';
    return QProxyStyle::styleHint(pDica, pOpcao, pWidget, pRetorno);
  }
};

QString TituloDaCaixa(const QString &pTitulo) {
  return pTitulo.isEmpty() ? QApplication::applicationName() : pTitulo;
}
} // namespace

bool TMensagensDialogo::Executar(QDialog &pDialogo) {
  if (FEncerrando)
    return false;
  // A QPointer turns null if its dialog is destroyed, which Encerrar checks before calling it.
  FAbertos << QPointer<QDialog>(&pDialogo);
  const int r = pDialogo.exec();
  FAbertos.removeAll(QPointer<QDialog>(&pDialogo));
  // An answer accepted just before Encerrar ran is still refused, since the flag is read after
  // exec returns.
  return !FEncerrando && r == QDialog::Accepted;
}

void TMensagensDialogo::Encerrar() {
  // Set before the dialogs are rejected, so a box requested while they unwind is turned away by
  // Executar. The entries leave FAbertos only once each exec has returned, so the loop below walks
  // an unchanged list.
  FEncerrando = true;
  // Innermost first: each one's exec returns as its loop gets control back.
  for (qsizetype i = FAbertos.size() - 1; i >= 0; --i)
    if (FAbertos[i])
      FAbertos[i]->reject();
}

void TMensagensDialogo::Mensagem(const QString &pTexto, const QString &pTitulo) {
  QMessageBox vCaixa(QMessageBox::NoIcon, TituloDaCaixa(pTitulo), pTexto, QMessageBox::Ok);
  Executar(vCaixa);
}

void TMensagensDialogo::Erro(const QString &pTexto, const QString &pTitulo) {
  QMessageBox vCaixa(QMessageBox::Critical, TituloDaCaixa(pTitulo), pTexto, QMessageBox::Ok);
  Executar(vCaixa);
}

std::optional<QString> TMensagensDialogo::Perguntar(const QString &pTitulo, const QString &pRotulo,
                                                    bool pMascarar) {
  // The style outlives the dialog whose field uses it.
  TEstiloSenha vEstilo;
  QInputDialog vDialogo;
  vDialogo.setWindowTitle(pTitulo);
  vDialogo.setLabelText(pRotulo);
  vDialogo.setInputMode(QInputDialog::TextInput);
  vDialogo.setTextEchoMode(pMascarar ? QLineEdit::Password : QLineEdit::Normal);
  vDialogo.setTextValue(QString());
  // QInputDialog creates its field itself, so it is reached as a child widget. setStyle takes no
  // ownership, which lets the style live on the stack.
  if (pMascarar)
    if (auto *vCampo = vDialogo.findChild<QLineEdit *>())
      vCampo->setStyle(&vEstilo);
  if (!Executar(vDialogo))
    return std::nullopt;
  // An accepted empty field gives an empty string, distinct from the nullopt of a cancelled
  // question.
  return vDialogo.textValue();
}

void TMensagensTerminal::Mensagem(const QString &pTexto, const QString &) {
  std::fprintf(stderr, "[mensagem] %s\n", qUtf8Printable(pTexto));
  std::fflush(stderr);
}

void TMensagensTerminal::Erro(const QString &pTexto, const QString &) {
  std::fprintf(stderr, "[erro] %s\n", qUtf8Printable(pTexto));
  std::fflush(stderr);
}

std::optional<QString> TMensagensTerminal::Perguntar(const QString &, const QString &, bool) {
  return std::nullopt;
}
