#pragma once
// Every failure of the program is an EErro carrying the text the user sees.
#include <QString>
#include <stdexcept>

class EErro : public std::runtime_error {
public:
  explicit EErro(const QString &pMensagem)
      : std::runtime_error(pMensagem.toStdString()), FMensagem(pMensagem) {}
  const QString &Mensagem() const noexcept { return FMensagem; }

private:
  QString FMensagem;
};

// The message text of any exception, as the user will see it.
inline QString MensagemDoErro(const std::exception &e) {
  if (auto *vErro = dynamic_cast<const EErro *>(&e))
    return vErro->Mensagem();
  return QString::fromUtf8(e.what());
}
