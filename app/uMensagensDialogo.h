#pragma once
// The message seam on screen: plain message boxes, the standard error box
// and the input box with an optionally masked field.
#include "uMensagens.h"

#include <QList>
#include <QPointer>

class QDialog;

class TMensagensDialogo final : public IMensagens {
public:
  void Mensagem(const QString &pTexto, const QString &pTitulo) override;
  void Erro(const QString &pTexto, const QString &pTitulo) override;
  std::optional<QString> Perguntar(const QString &pTitulo, const QString &pRotulo,
                                   bool pMascarar) override;
  void Encerrar() override;

private:
  // Runs a dialog modally; false when it was closed by Encerrar or not shown.
  bool Executar(QDialog &pDialogo);

  bool FEncerrando = false;
  QList<QPointer<QDialog>> FAbertos;
};

// The same seam on the terminal, for unattended runs: every box becomes one
// line on standard error ("[mensagem] text" or "[erro] text") and every
// question is cancelled. Chosen by ORVOBACKUP_MENSAGENS=console.
class TMensagensTerminal final : public IMensagens {
public:
  void Mensagem(const QString &pTexto, const QString &pTitulo) override;
  void Erro(const QString &pTexto, const QString &pTitulo) override;
  std::optional<QString> Perguntar(const QString &pTitulo, const QString &pRotulo,
                                   bool pMascarar) override;
};
