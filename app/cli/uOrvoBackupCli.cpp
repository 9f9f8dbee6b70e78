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
#include "uStatusCopias.h"
#ifdef ORVO_COM_PORTAL
#include "uPortalBackup.h"
#else
#include "uPortalAusente.h"
#endif

#include <QCoreApplication>
#include <QString>
#include <cstdio>
#include <cstring>

namespace {

constexpr int cSaidaOK = 0;
constexpr int cSaidaFalha = 1;
constexpr int cSaidaOcupado = 2;

const char *const cUso =
    "Uso: orvobackup-cli [--verificar]\n"
    "     orvobackup-cli --restaurar ARQUIVO.zip DESTINO.fdb\n"
    "     orvobackup-cli --status [--aviso HORAS] [--critico HORAS] [--json]\n"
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
    "  --status     a situação das cópias no formato dos plugins de monitoramento\n"
    "               (Nagios, Icinga, Zabbix): a primeira linha é o veredito com os\n"
    "               dados de desempenho; seguem as últimas sete execuções, a idade\n"
    "               da última cópia boa, se há uma cópia em andamento e os arquivos\n"
    "               nos destinos, cada um aberto para ver se pode ser lido; só lê.\n"
    "               Saída: 0 OK; 1 WARNING (a última cópia boa tem mais de --aviso\n"
    "               horas, ou o arquivo dela falta ou não abre num destino); 2 CRITICAL\n"
    "               (mais de --critico horas, nenhuma cópia boa, nenhum arquivo\n"
    "               legível dos últimos dois dias, ou o banco de dados não pode ser\n"
    "               lido); 3 UNKNOWN (opções erradas, erro interno).\n"
    "  --aviso HORAS\n"
    "               idade do WARNING (padrão: 26 horas); --idade-maxima é o nome antigo\n"
    "  --critico HORAS\n"
    "               idade do CRITICAL (padrão: 50 horas, ou --aviso quando maior)\n"
    "  --json       o --status como um objeto JSON, para scripts\n"
    "  --help       mostra este texto\n"
    "\n"
    "Saída da cópia: 0 quando a cópia terminou com \"OK\"; 2 quando outra cópia de\n"
    "segurança está em execução; 1 nos demais casos. A última linha da saída padrão\n"
    "de uma cópia boa é \"Arquivo: <caminho do arquivo>\".\n"
    "\n"
    "Ctrl+C (ou SIGTERM, SIGHUP) interrompe a cópia no próximo ponto seguro: ela é\n"
    "registrada como \"FALHA\" e a saída é 1. Um segundo Ctrl+C encerra na hora.\n";

// A number of hours greater than zero, with a decimal point or comma.
bool LerHoras(const char *pTexto, double &pHoras) {
  bool vOk = false;
  pHoras = QString::fromLocal8Bit(pTexto).replace(u',', u'.').toDouble(&vOk);
  return vOk && pHoras > 0 && pHoras < 1e6;
}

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
  bool vJson = false;
  const char *vRestaurarArquivo = nullptr;
  const char *vRestaurarDestino = nullptr;
  TLimitesIdade vLimites;
  bool vAvisoInformado = false;
  bool vCriticoInformado = false;
  // With --status a wrong option is answered as a monitoring plugin answers
  // it: UNKNOWN, exit 3, so that the monitoring tells it from a bad copy.
  bool vPedeStatus = false;
  for (int i = 1; i < argc; ++i) {
    vPedeStatus = vPedeStatus || std::strcmp(argv[i], "--status") == 0;
    vJson = vJson || std::strcmp(argv[i], "--json") == 0;
  }
  const auto Recusar = [&](const QString &pMotivo) {
    std::fprintf(stderr, "%s\n\n%s", qUtf8Printable(pMotivo), cUso);
    return vPedeStatus ? StatusDesconhecido(pMotivo, vLimites, vJson) : cSaidaFalha;
  };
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
    if (std::strcmp(argv[i], "--json") == 0)
      continue;
    const bool vAviso =
        std::strcmp(argv[i], "--aviso") == 0 || std::strcmp(argv[i], "--idade-maxima") == 0;
    if (vAviso || std::strcmp(argv[i], "--critico") == 0) {
      double &vHoras = vAviso ? vLimites.AvisoHoras : vLimites.CriticoHoras;
      if (i + 1 >= argc || !LerHoras(argv[i + 1], vHoras))
        return Recusar(QString("%1 pede um número de horas maior que zero.").arg(argv[i]));
      (vAviso ? vAvisoInformado : vCriticoInformado) = true;
      ++i;
      continue;
    }
    if (std::strcmp(argv[i], "--restaurar") == 0) {
      if (i + 2 >= argc)
        return Recusar("--restaurar pede o arquivo da cópia e o novo banco de dados.");
      vRestaurarArquivo = argv[++i];
      vRestaurarDestino = argv[++i];
      continue;
    }
    return Recusar(QString("Opção desconhecida: %1").arg(QString::fromLocal8Bit(argv[i])));
  }
  const int vComandos = int(vVerificar) + int(vStatus) + int(vRestaurarArquivo != nullptr);
  if (vComandos > 1 || ((vAvisoInformado || vCriticoInformado || vJson) && !vStatus))
    return Recusar("Opções que não combinam.");
  // A warning age beyond the default critical one, the critical age not
  // given: older scripts' --idade-maxima 72 keeps meaning "alert after 72 h".
  if (!vCriticoInformado)
    vLimites.CriticoHoras = qMax(vLimites.CriticoHoras, vLimites.AvisoHoras);
  if (vLimites.AvisoHoras > vLimites.CriticoHoras)
    return Recusar("--aviso passa de --critico.");

  // Standard error is where the front end says what it found at start;
  // standard output carries the run's log lines.
  const QString vAviso = TConfigInstalacao::AvisoPermissoes();
  if (!vAviso.isEmpty())
    std::fprintf(stderr, "%s\n", qUtf8Printable(vAviso));
  if (vStatus)
    return StatusCli(vLimites, vJson);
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
        // The one line a script wants from a good run: on standard output,
        // where it captures, and last.
        std::fprintf(stdout, "Arquivo: %s\n", qUtf8Printable(vExecucao.UltimoArquivo()));
        std::fflush(stdout);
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
