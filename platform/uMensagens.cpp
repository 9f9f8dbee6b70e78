/*
 * Keeps one process-wide pointer to the current message sink and looks it up at each call, falling
 * back to a static console object while it is null; neither the pointer nor the title has a lock.
 */
#include "uMensagens.h"

#include <cstdio>

namespace {
class TMensagensConsole final : public IMensagens {
public:
  void Mensagem(const QString &pTexto, const QString &) override {
    std::fprintf(stderr, "%s\n", qUtf8Printable(pTexto));
  }
  void Erro(const QString &pTexto, const QString &) override {
    std::fprintf(stderr, "%s\n", qUtf8Printable(pTexto));
  }
  std::optional<QString> Perguntar(const QString &, const QString &, bool) override {
    return std::nullopt;
  }
};

TMensagensConsole gConsole;
IMensagens *gAtual = nullptr;
QString gTitulo;
} // namespace

namespace mensagens {
IMensagens &Atual() { return gAtual ? *gAtual : gConsole; }
// Keeps just the address, so the object must outlive its use here.
void Definir(IMensagens *pMensagens) { gAtual = pMensagens; }
QString Titulo() { return gTitulo; }
void DefinirTitulo(const QString &pTitulo) { gTitulo = pTitulo; }
} // namespace mensagens
