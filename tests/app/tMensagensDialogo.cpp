// The dialog implementation of the message seam, as the user sees it.
#include "uMensagensDialogo.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs pAcao on the modal dialog of type T as soon as it is open.
template <class T> void QuandoAbrir(std::function<void(T *)> pAcao) {
  // Arm this before the call that opens the dialog: that call returns only once the dialog closes,
  // so the timer has to fire from the dialog's own event loop. pAcao must close the dialog, or the
  // test hangs.
  auto *vTimer = new QTimer;
  vTimer->setInterval(10);
  QObject::connect(vTimer, &QTimer::timeout, [vTimer, pAcao] {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *d = qobject_cast<T *>(w); d && d->isVisible()) {
        // Stopped first, so pAcao runs once even if it processes events. The deletion is deferred
        // because this lambda, with its captured pAcao, belongs to the timer's connection and is
        // still running.
        vTimer->stop();
        vTimer->deleteLater();
        pAcao(d);
        return;
      }
  });
  vTimer->start();
}

TEST(TMensagensDialogo, PerguntaMascaradaComTituloERotulo) {
  TMensagensDialogo m;
  QString vTitulo, vRotulo;
  QLineEdit::EchoMode vEco = QLineEdit::Normal;
  int vCaractere = 0;
  QuandoAbrir<QInputDialog>([&](QInputDialog *d) {
    vTitulo = d->windowTitle();
    vRotulo = d->labelText();
    auto *vCampo = d->findChild<QLineEdit *>();
    vEco = vCampo->echoMode();
    // Asked of the field's own style with the field as the widget, so a style set on it alone
    // counts too.
    vCaractere = vCampo->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, vCampo);
    // The inner space must come back unchanged in the answer.
    QTest::keyClicks(vCampo, "ab 12");
    d->accept();
  });
  const auto r = m.Perguntar("Informe a senha de Supervisor", "Senha", true);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, "ab 12");
  EXPECT_EQ(vTitulo, "Informe a senha de Supervisor");
  EXPECT_EQ(vRotulo, "Senha");
  EXPECT_EQ(vEco, QLineEdit::Password);
  EXPECT_EQ(vCaractere, '*');

  // Cancelling gives no value at all, which differs from an empty answer.
  QuandoAbrir<QInputDialog>([](QInputDialog *d) { d->reject(); });
  EXPECT_FALSE(m.Perguntar("Senha incorreta! Supervisor", "Senha", true).has_value());
}

TEST(TMensagensDialogo, CaixaSimplesECaixaDeErro) {
  TMensagensDialogo m;
  struct {
    QString Titulo, Texto;
    QMessageBox::Icon Icone;
  } vVisto;
  auto Olhar = [&](QMessageBox *d) {
    // Copied before the click, since the box may no longer exist once Mensagem or Erro returns.
    vVisto = {d->windowTitle(), d->text(), d->icon()};
    d->button(QMessageBox::Ok)->click();
  };
  QuandoAbrir<QMessageBox>(Olhar);
  m.Mensagem("ORVOBackup12345678000190 já está em execução no momento.", "");
  EXPECT_EQ(vVisto.Texto, "ORVOBackup12345678000190 já está em execução no momento.");
  EXPECT_EQ(vVisto.Icone, QMessageBox::NoIcon);
  EXPECT_FALSE(vVisto.Titulo.isEmpty()); // the application's default title

  // Each arming serves one box, so the second needs its own.
  QuandoAbrir<QMessageBox>(Olhar);
  m.Erro("falhou", "ORVOBackup");
  EXPECT_EQ(vVisto.Titulo, "ORVOBackup");
  EXPECT_EQ(vVisto.Texto, "falhou");
  EXPECT_EQ(vVisto.Icone, QMessageBox::Critical);
}

} // namespace
