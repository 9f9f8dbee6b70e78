// orvobackup-cli: one backup run from the command line, for servers without
// a desktop, scheduled tasks and scripts. Reads the same "orvo.ini",
// "orvobackup.ini" and "debug" folder beside its own executable as the tray
// program, and runs the same code. It also restores an archive into a new
// database (--restaurar) and reports how the copies stand (--status).
//
// Exit status of a run: 0 when the recorded outcome is "OK"; 2 when another
// run holds the run flag; 1 otherwise.
//
// Ctrl+C, SIGTERM and SIGHUP stop the run at its next safe point (it is
// recorded as "FALHA" and the flag cleared, exit 1); a second one ends the
// process at once.
#include "uCancelamento.h"
#include "uComandosCli.h"
#include "uConfigInstalacao.h"
#include "uDados.h"
#include "uErro.h"
#include "uExecucaoBackup.h"
#include "uFirebird.h"
#include "uJanelaTerminal.h"
#include "uPedidoEncerramento.h"
#ifdef ORVO_COM_PORTAL
#include "uPortalBackup.h"
#else
#include "uPortalAusente.h"
#endif

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

namespace {

constexpr int cSaidaOK = 0;
constexpr int cSaidaFalha = 1;
constexpr int cSaidaOcupado = 2;

const char *const cUso =
    "Uso: orvobackup-cli [--verificar]\n"
    "     orvobackup-cli --restaurar ARQUIVO.zip DESTINO.fdb\n"
    "     orvobackup-cli --status [--idade-maxima HORAS]\n"
    "\n"
    "Faz uma cópia de segurança do banco de dados \"orvo.fdb\" com as configurações de\n"
    "\"orvo.ini\" e \"orvobackup.ini\" ao lado do programa: o servidor Firebird grava\n"
    "\"orvo.fbk\", que é compactado em \"orvo_<dia da semana>.zip\" na pasta de destino e\n"
    "copiado para o segundo destino; a execução é registrada na tabela backup.\n"
    "\n"
    "  --verificar  verifica a cópia restaurando-a num banco de teste\n"
    "               (\"Verificar dados após backup\")\n"
    "  --restaurar ARQUIVO.zip DESTINO.fdb\n"
    "               restaura a cópia ARQUIVO.zip num banco de dados NOVO, DESTINO.fdb\n"
    "               (caminho como o servidor Firebird o vê; relativo à pasta atual),\n"
    "               com a senha de restauração e o servidor das configurações. Nunca\n"
    "               grava sobre um arquivo existente. Não mexe na tabela backup nem\n"
    "               na marca de execução. Saída: 0 restaurado; 1 destino existente,\n"
    "               arquivo danificado ou outra falha.\n"
    "  --status     mostra as últimas sete execuções, a idade da última cópia boa,\n"
    "               se há uma cópia em andamento e os arquivos nos destinos; só lê.\n"
    "               Saída: 0 quando a última cópia boa tem menos de HORAS horas;\n"
    "               1 quando é mais antiga ou não existe; 2 quando o banco de dados\n"
    "               não pode ser lido.\n"
    "  --idade-maxima HORAS\n"
    "               limite de idade do --status (padrão: 26 horas)\n"
    "  --help       mostra este texto\n"
    "\n"
    "Saída da cópia: 0 quando a cópia terminou com \"OK\"; 2 quando outra cópia de\n"
    "segurança está em execução; 1 nos demais casos.\n"
    "\n"
    "Ctrl+C (ou SIGTERM, SIGHUP) interrompe a cópia no próximo ponto seguro: ela é\n"
    "registrada como \"FALHA\" e a saída é 1. Um segundo Ctrl+C encerra na hora.\n";

constexpr double cIdadeMaximaPadrao = 26.0;

} // namespace

void ConectarComPedidosDesviados(TCancelamento &pCancelamento) {
  // Ours, not the database client's: its own handler would shut every
  // attachment underneath the work.
  fb::RecusarEncerramentoPorSinal();
  plataforma::DesviarPedidosDeEncerramento(pCancelamento);
  CriarDadosSeNecessario().ConectarNoBanco();
  // The client installs its handlers with its first attachment.
  plataforma::DesviarPedidosDeEncerramento(pCancelamento);
}

int main(int argc, char **argv) {
  QCoreApplication vApp(argc, argv);

  bool vVerificar = false;
  bool vStatus = false;
  const char *vRestaurarArquivo = nullptr;
  const char *vRestaurarDestino = nullptr;
  double vIdadeMaxima = cIdadeMaximaPadrao;
  bool vIdadeInformada = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(cUso, stdout);
      return cSaidaOK;
    }
    if (std::strcmp(argv[i], "--verificar") == 0) {
      vVerificar = true;
      continue;
    }
    if (std::strcmp(argv[i], "--status") == 0) {
      vStatus = true;
      continue;
    }
    if (std::strcmp(argv[i], "--idade-maxima") == 0) {
      bool vOk = false;
      if (i + 1 < argc)
        vIdadeMaxima = QString::fromLocal8Bit(argv[i + 1]).replace(u',', u'.').toDouble(&vOk);
      if (!vOk || vIdadeMaxima <= 0) {
        std::fprintf(stderr, "--idade-maxima pede um número de horas maior que zero.\n\n%s", cUso);
        return cSaidaFalha;
      }
      vIdadeInformada = true;
      ++i;
      continue;
    }
    if (std::strcmp(argv[i], "--restaurar") == 0) {
      if (i + 2 >= argc) {
        std::fprintf(stderr, "--restaurar pede o arquivo da cópia e o novo banco de dados.\n\n%s",
                     cUso);
        return cSaidaFalha;
      }
      vRestaurarArquivo = argv[++i];
      vRestaurarDestino = argv[++i];
      continue;
    }
    std::fprintf(stderr, "Opção desconhecida: %s\n\n%s", argv[i], cUso);
    return cSaidaFalha;
  }
  const int vComandos = int(vVerificar) + int(vStatus) + int(vRestaurarArquivo != nullptr);
  if (vComandos > 1 || (vIdadeInformada && !vStatus)) {
    std::fprintf(stderr, "Opções que não combinam.\n\n%s", cUso);
    return cSaidaFalha;
  }

  // Standard error is where the front end says what it found at start;
  // standard output carries the run's log lines.
  const QString vAviso = TConfigInstalacao::AvisoPermissoes();
  if (!vAviso.isEmpty())
    std::fprintf(stderr, "%s\n", qUtf8Printable(vAviso));
  if (vStatus)
    return StatusCli(vIdadeMaxima);
  if (vRestaurarArquivo)
    return RestaurarCli(vRestaurarArquivo, vRestaurarDestino);

  static TCancelamento vCancelamento;
  try {
    ConectarComPedidosDesviados(vCancelamento);
    if (vCancelamento.Cancelado())
      return cSaidaFalha; // told to end before the run began: nothing to record
    TJanelaTerminal vJanela;
#ifdef ORVO_COM_PORTAL
    TPortalBackup vPortal;
#else
    TPortalAusente vPortal;
#endif
    TExecucaoBackup vExecucao(vJanela, vPortal);
    vExecucao.DefinirCancelamento(&vCancelamento);
    vExecucao.FazerBackup(vVerificar);

    switch (vExecucao.UltimoResultado()) {
    case TExecucaoBackup::TResultado::trRecusada:
      return cSaidaOcupado;
    case TExecucaoBackup::TResultado::trGravada:
      if (vExecucao.UltimoStatus() == TResultadoCopia::rcOk) {
        std::fprintf(stderr, "Arquivo: %s\n", qUtf8Printable(vExecucao.UltimoArquivo()));
        return cSaidaOK;
      }
      return cSaidaFalha;
    case TExecucaoBackup::TResultado::trNenhum:
      break;
    }
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(MensagemDoErro(e)));
  }
  return cSaidaFalha;
}
