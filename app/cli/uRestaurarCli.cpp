// orvobackup-cli --restaurar: the server's progress on standard output, the
// outcome on standard error.
#include "uArquivoZip.h"
#include "uCancelamento.h"
#include "uComandosCli.h"
#include "uConsole.h"
#include "uDadosExecucao.h"
#include "uErro.h"
#include "uRestaurarArquivo.h"

#include <QString>
#include <cstdio>
#include <optional>

namespace {

// The password of an encrypted archive: the settings', else typed without
// echo (or the first line of a pipe). Never an argument: others could read
// it in the list of processes.
QString SenhaDoArquivo(const QString &pArquivoZip) {
  QString vSenha = LerSenhaArquivo();
  if (!vSenha.isEmpty() || !arquivozip::EntradaCifrada(pArquivoZip, "orvo.fbk"))
    return vSenha;
  if (plataforma::EntradaInterativa())
    std::fprintf(stderr, "Senha do arquivo compactado: ");
  std::fflush(stderr);
  const plataforma::TSemEco vSemEco;
  vSenha = plataforma::LerLinhaEntrada().value_or(QString());
  // The Enter that ended the hidden line was not echoed either.
  if (vSemEco.Ativo())
    std::fprintf(stderr, "\n");
  if (vSenha.isEmpty())
    throw EErro(QString("O arquivo compactado \"%1\" é cifrado e nenhuma senha foi dada.")
                    .arg(pArquivoZip));
  return vSenha;
}

} // namespace

int RestaurarCli(const char *pArquivoZip, const char *pDestino) {
  static TCancelamento vCancelamento;
  try {
    // Only for the network folder of the database; a database that cannot be
    // reached is said once and the restore goes on without it.
    ConectarComPedidosDesviados(vCancelamento);
    const QString vArquivoZip = QString::fromLocal8Bit(pArquivoZip);
    const QString vSenha = SenhaDoArquivo(vArquivoZip);
    const QString vRestaurado = RestaurarArquivo(
        vArquivoZip, QString::fromLocal8Bit(pDestino),
        [](const QString &pLinha) {
          std::fprintf(stdout, "%s\n", qUtf8Printable(pLinha));
          std::fflush(stdout);
        },
        &vCancelamento, vSenha);
    std::fprintf(stderr, "Banco de dados restaurado: %s\n", qUtf8Printable(vRestaurado));
    return 0;
  } catch (const ECancelado &) {
    std::fprintf(stderr, "Restauração interrompida: nada foi criado.\n");
  } catch (const std::exception &e) {
    std::fprintf(stderr, "Restauração não concluída: %s\n", qUtf8Printable(MensagemDoErro(e)));
  }
  return 1;
}
