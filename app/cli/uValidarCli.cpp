// orvobackup-cli --validar: the live database validated online now. The
// server's lines on standard output, the outcome on standard error; the
// outcome also in the program's state file, and the e-mail when the
// database has errors.
#include "uCancelamento.h"
#include "uComandosCli.h"
#include "uErro.h"
#include "uSaude.h"

#include <QString>
#include <cstdio>

int ValidarCli() {
  static TCancelamento vCancelamento;
  try {
    // For the transaction numbers and the e-mail's company; the validation
    // itself goes through the service manager, so it is tried even so.
    ConectarComPedidosDesviados(vCancelamento);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(MensagemDoErro(e)));
  }
  saude::RegistrarTransacoes();
  const TValidacaoBanco v = saude::ValidarAgora([](const QString &pLinha) {
    std::fprintf(stdout, "%s\n", qUtf8Printable(pLinha));
    std::fflush(stdout);
  });
  std::fprintf(stderr, "%s\n", qUtf8Printable(saude::LinhaDesfecho(v)));
  for (const QString &vLinha : v.Linhas.mid(1))
    std::fprintf(stderr, "%s\n", qUtf8Printable(vLinha));
  switch (v.Desfecho) {
  case TDesfechoValidacao::dvLimpa:
    return 0;
  case TDesfechoValidacao::dvErros:
    return 2;
  case TDesfechoValidacao::dvNaoValidou:
    break;
  }
  return 1;
}

void ValidarSeDevidaCli() {
  // The server's progress is not the run's: only what went wrong on the way.
  const auto v = saude::ValidarSeDevida([](const QString &pLinha) {
    // The server also sends lines of blanks.
    const QString vLinha = pLinha.trimmed();
    if (!vLinha.isEmpty() && !vLinha.at(0).isDigit())
      std::fprintf(stderr, "%s\n", qUtf8Printable(vLinha));
  });
  if (v)
    std::fprintf(stderr, "%s\n", qUtf8Printable(saude::LinhaDesfecho(*v)));
}
