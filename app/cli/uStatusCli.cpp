// orvobackup-cli --status: the report on standard output, errors on
// standard error, the verdict in the exit status.
#include "uComandosCli.h"
#include "uDados.h"
#include "uErro.h"
#include "uStatusCopias.h"
#include "uStatusRemoto.h"

#include <QString>
#include <cstdio>

int StatusCli(double pIdadeMaximaHoras) {
  constexpr int cRecente = 0;
  constexpr int cAntiga = 1;
  constexpr int cSemBanco = 2;
  TStatusCopias vStatus;
  try {
    TdmDados &vDados = CriarDadosSeNecessario();
    vDados.ConectarNoBanco(); // says why when it fails
    if (!vDados.FDConnection.Connected())
      return cSemBanco;
    vStatus = TStatusCopias::Ler();
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(MensagemDoErro(e)));
    return cSemBanco;
  }
  for (const QString &vLinha : vStatus.Linhas())
    std::fprintf(stdout, "%s\n", qUtf8Printable(vLinha));
  const qint64 vIdade = vStatus.IdadeSegundos();
  const bool vRecente = vIdade >= 0 && double(vIdade) < pIdadeMaximaHoras * 3600.0;
  std::fprintf(stdout, "%s\n",
               qUtf8Printable(QString(vRecente ? "Situação: OK, a última cópia boa tem menos de %1 "
                                                 "hora(s)."
                                               : "Situação: ATENÇÃO, nenhuma cópia boa nas "
                                                 "últimas %1 hora(s).")
                                  .arg(pIdadeMaximaHoras)));
  // The off-site copy, when configured: its folder and its own verdict.
  const TStatusRemoto vRemoto = remoto::LerStatus(pIdadeMaximaHoras);
  for (const QString &vLinha : vRemoto.Linhas)
    std::fprintf(stdout, "%s\n", qUtf8Printable(vLinha));
  return vRecente && !vRemoto.Atencao ? cRecente : cAntiga;
}
