// orvobackup-cli --restaurar: the server's progress on standard output, the
// outcome on standard error.
#include "uCancelamento.h"
#include "uComandosCli.h"
#include "uErro.h"
#include "uRestaurarArquivo.h"

#include <QString>
#include <cstdio>

int RestaurarCli(const char *pArquivoZip, const char *pDestino) {
  static TCancelamento vCancelamento;
  try {
    // Only for the network folder of the database; a database that cannot be
    // reached is said once and the restore goes on without it.
    ConectarComPedidosDesviados(vCancelamento);
    const QString vRestaurado = RestaurarArquivo(
        QString::fromLocal8Bit(pArquivoZip), QString::fromLocal8Bit(pDestino),
        [](const QString &pLinha) {
          std::fprintf(stdout, "%s\n", qUtf8Printable(pLinha));
          std::fflush(stdout);
        },
        &vCancelamento);
    std::fprintf(stderr, "Banco de dados restaurado: %s\n", qUtf8Printable(vRestaurado));
    return 0;
  } catch (const ECancelado &) {
    std::fprintf(stderr, "Restauração interrompida: nada foi criado.\n");
  } catch (const std::exception &e) {
    std::fprintf(stderr, "Restauração não concluída: %s\n", qUtf8Printable(MensagemDoErro(e)));
  }
  return 1;
}
