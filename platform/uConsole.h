#pragma once
// The terminal of the command-line programs: whether standard error is one,
// redrawing a line in place, and reading typed lines, echoed or not.
#include <QString>
#include <memory>
#include <optional>

namespace plataforma {

// Whether standard error is a terminal (on Windows a console, not a pipe, a
// file or NUL) and, through pEscapes, whether it takes the escape sequences
// that clear a line ("\033[K"); on Windows they are turned on here, which
// consoles before Windows 10 cannot do.
bool TerminalDeErros(bool &pEscapes);

// Whether the standard input is a terminal (someone typing).
bool EntradaInterativa();

// Turns off the terminal's echo of the standard input for as long as it
// lives; nothing happens off a terminal.
class TSemEco {
public:
  TSemEco();
  ~TSemEco();
  TSemEco(const TSemEco &) = delete;
  TSemEco &operator=(const TSemEco &) = delete;
  // The echo was on and is off now.
  bool Ativo() const noexcept;

private:
  struct TEstado;
  std::unique_ptr<TEstado> F;
};

// One line of the standard input without its line end; empty at the end of
// the input. Typed characters arrive whole whatever the terminal's code
// page: a Windows console is read as wide characters. Bytes from a pipe or
// file are UTF-8; on Windows, bytes that are not UTF-8 are taken in the
// console's input code page (the ANSI code page without a console).
std::optional<QString> LerLinhaEntrada();

} // namespace plataforma
