/*
 * Answers whether the standard streams are terminals and reads input lines, with Windows and
 * termios variants. A caller keeps a TSemEco alive around LerLinhaEntrada to read without echo;
 * its destructor restores the terminal.
 */
#include "uConsole.h"

#include <QStringDecoder>
#include <iostream>
#include <string>

#ifdef _WIN32
#include "uSistemaWin32.h"
#include <cstdio>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace plataforma {

bool TerminalDeErros(bool &pEscapes) {
#ifdef _WIN32
  const int vFd = _fileno(stderr);
  const bool vTerminal = win32::EhConsole(vFd);
  pEscapes = vTerminal && win32::AtivarSequenciasEscape(vFd);
  return vTerminal;
#else
  // Here being a terminal is enough for escapes to be assumed.
  pEscapes = ::isatty(STDERR_FILENO) != 0;
  return pEscapes;
#endif
}

bool EntradaInterativa() {
#ifdef _WIN32
  return win32::EhConsole(_fileno(stdin));
#else
  return ::isatty(STDIN_FILENO) != 0;
#endif
}

#ifdef _WIN32
struct TSemEco::TEstado {
  win32::TSemEcoConsole Console;
};

TSemEco::TSemEco() : F(std::make_unique<TEstado>()) {}
TSemEco::~TSemEco() = default;
bool TSemEco::Ativo() const noexcept { return F->Console.Ativo(); }
#else
struct TSemEco::TEstado {
  termios Modo{};
  bool Ativo = false;
};

TSemEco::TSemEco() : F(std::make_unique<TEstado>()) {
  if (!EntradaInterativa() || tcgetattr(STDIN_FILENO, &F->Modo) != 0)
    return;
  // Modo keeps the original settings for the destructor; only this copy changes.
  termios vSemEco = F->Modo;
  vSemEco.c_lflag &= ~tcflag_t(ECHO);
  // TCSAFLUSH also discards input typed but not yet read. Ativo stays false on failure, so the
  // destructor restores nothing.
  F->Ativo = tcsetattr(STDIN_FILENO, TCSAFLUSH, &vSemEco) == 0;
}

TSemEco::~TSemEco() {
  if (F->Ativo)
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &F->Modo);
}

bool TSemEco::Ativo() const noexcept { return F->Ativo; }
#endif

std::optional<QString> LerLinhaEntrada() {
#ifdef _WIN32
  if (EntradaInterativa()) {
    const std::optional<std::wstring> vLinha = win32::LerLinhaConsole();
    if (!vLinha)
      return std::nullopt;
    return QString::fromStdWString(*vLinha);
  }
#endif
  std::string vLinha;
  // An empty line still yields an empty string; nullopt means nothing could be read.
  if (!std::getline(std::cin, vLinha))
    return std::nullopt;
  // getline removes only the line feed, so "abc\r\n" arrives as "abc\r".
  if (!vLinha.empty() && vLinha.back() == '\r')
    vLinha.pop_back();
  QStringDecoder vUtf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString vTexto = vUtf8.decode(QByteArrayView(vLinha.data(), qsizetype(vLinha.size())));
#ifdef _WIN32
  // If this conversion fails too, the UTF-8 result is returned with its replacement characters.
  if (vUtf8.hasError())
    if (const auto vNaPagina = win32::DePaginaDeCodigo(vLinha, win32::PaginaDeCodigoEntrada()))
      return QString::fromStdWString(*vNaPagina);
#endif
  return vTexto;
}

} // namespace plataforma
