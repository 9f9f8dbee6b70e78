#pragma once
// The one seam through which the program shows plain message boxes, error
// boxes and the masked input box. The window installs a dialog-based
// implementation; the command line prints; tests record and answer.
#include <QString>
#include <optional>

class IMensagens {
public:
  virtual ~IMensagens() = default;
  // A plain message box with an OK button.
  virtual void Mensagem(const QString &pTexto, const QString &pTitulo) = 0;
  // The standard error box (error icon).
  virtual void Erro(const QString &pTexto, const QString &pTitulo) = 0;
  // An input box; nullopt when cancelled.
  virtual std::optional<QString> Perguntar(const QString &pTitulo, const QString &pRotulo,
                                           bool pMascarar) = 0;
  // The program is ending: boxes open now close as if cancelled, and later
  // ones return at once, so that nothing waits for a person.
  virtual void Encerrar() {}
};

namespace mensagens {
IMensagens &Atual();
// Installs an implementation (not owned); nullptr returns to the default,
// which writes to standard error and cancels every question.
void Definir(IMensagens *pMensagens);
// The application's title for message boxes ("" until start-up sets it).
QString Titulo();
void DefinirTitulo(const QString &pTitulo);
} // namespace mensagens
