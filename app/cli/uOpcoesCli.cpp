// orvobackup-cli's options, one row each, and the parser over them.
#include "uOpcoesCli.h"

#include <array>
#include <cstring>
#include <optional>

const char *const cUsoCli =
    "Uso: orvobackup-cli [--verificar]\n"
    "     orvobackup-cli --restaurar ARQUIVO.zip DESTINO.fdb\n"
    "     orvobackup-cli --status [--aviso HORAS] [--critico HORAS] [--json]\n"
    "     orvobackup-cli --validar\n"
    "     orvobackup-cli --incremental\n"
    "     orvobackup-cli --restaurar-ate \"AAAA-MM-DD HH:MM[:SS]\" DESTINO.fdb\n"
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
    "  --incremental\n"
    "               faz agora um incremento pelo servidor (nbackup de nível 0 ou 1), em\n"
    "               \"incremental/\" do destino, verificado por uma restauração; não\n"
    "               grava na tabela backup. Saída: 0 verificado; 1 falha; 2 outra\n"
    "               cópia de segurança em execução.\n"
    "  --restaurar-ate \"AAAA-MM-DD HH:MM[:SS]\" DESTINO.fdb\n"
    "               reconstrói num banco de dados NOVO o estado do incremento\n"
    "               verificado mais recente até aquele momento. Saída: 0 restaurado;\n"
    "               1 nenhum incremento cobre o momento, destino existente ou falha.\n"
    "  --aviso HORAS\n"
    "               idade do WARNING (padrão: 26 horas); --idade-maxima é o nome antigo\n"
    "  --critico HORAS\n"
    "               idade do CRITICAL (padrão: 50 horas, ou --aviso quando maior)\n"
    "  --json       o --status como um objeto JSON, para scripts\n"
    "  --validar    valida agora o banco de dados em uso, sem pará-lo nem repará-lo\n"
    "               (cada tabela espera no máximo [SAUDE] ESPERA_TRAVA_SEGUNDOS pela\n"
    "               sua trava); o resultado fica no estado do programa e, com erros,\n"
    "               vai por e-mail. Saída: 0 sem erros; 2 o banco de dados tem erros;\n"
    "               1 não foi possível validar.\n"
    "  --version    mostra a versão do programa e a do cliente Firebird\n"
    "  --help       mostra este texto\n"
    "\n"
    "Saída da cópia: 0 quando a cópia terminou com \"OK\"; 2 quando outra cópia de\n"
    "segurança está em execução; 1 nos demais casos. A última linha da saída padrão\n"
    "de uma cópia boa é \"Arquivo: <caminho do arquivo>\".\n"
    "\n"
    "Ctrl+C (ou SIGTERM, SIGHUP) interrompe a cópia no próximo ponto seguro: ela é\n"
    "registrada como \"FALHA\" e a saída é 1. Um segundo Ctrl+C encerra na hora.\n";

namespace {

enum class TComandoCli { ccCopia, ccRestaurar, ccStatus, ccValidar, ccIncremental, ccRestaurarAte };
constexpr int cComandos = 6;

struct TOpcaoCli {
  std::array<const char *, 2> Nomes{}; // its name, and its old name or short form
  int Valores = 0;                     // the arguments after it that are its values
  // Takes its values into pOpcoes; false when one is not understood.
  bool (*Ler)(TOpcoesCli &pOpcoes, const char *const *pValores) = nullptr;
  // Said when its values are missing or not understood; %1: the name as given.
  const char *Recusa = nullptr;
  // The command it is for (none: --help), and whether it names the command
  // or only adjusts it.
  std::optional<TComandoCli> Comando = std::nullopt;
  bool Escolhe = false;
  // What it means wherever it appears, also as another option's value.
  void (*EmQualquerPosicao)(TOpcoesCli &pOpcoes) = nullptr;
};

// A number of hours greater than zero, with a decimal point or comma. pHoras
// keeps what was read even when it is refused.
bool LerHoras(const char *pTexto, double &pHoras) {
  bool vOk = false;
  pHoras = QString::fromLocal8Bit(pTexto).replace(u',', u'.').toDouble(&vOk);
  return vOk && pHoras > 0 && pHoras < 1e6;
}

const char *const cPedeHoras = "%1 pede um número de horas maior que zero.";

const TOpcaoCli cOpcoes[] = {
    {.Nomes = {"--help", "-h"},
     .Ler =
         [](TOpcoesCli &o, const char *const *) {
           o.Ajuda = true;
           return true;
         }},
    {.Nomes = {"--version"},
     .Ler =
         [](TOpcoesCli &o, const char *const *) {
           o.Versao = true;
           return true;
         }},
    {.Nomes = {"--verificar"},
     .Ler =
         [](TOpcoesCli &o, const char *const *) {
           o.Verificar = true;
           return true;
         },
     .Comando = TComandoCli::ccCopia,
     .Escolhe = true},
    {.Nomes = {"--restaurar"},
     .Valores = 2,
     .Ler =
         [](TOpcoesCli &o, const char *const *v) {
           o.RestaurarArquivo = v[0];
           o.RestaurarDestino = v[1];
           return true;
         },
     .Recusa = "--restaurar pede o arquivo da cópia e o novo banco de dados.",
     .Comando = TComandoCli::ccRestaurar,
     .Escolhe = true},
    // With --status a wrong option is answered as a monitoring plugin answers
    // it: UNKNOWN, exit 3, so that the monitoring tells it from a bad copy.
    {.Nomes = {"--status"},
     .Ler =
         [](TOpcoesCli &o, const char *const *) {
           o.Status = true;
           return true;
         },
     .Comando = TComandoCli::ccStatus,
     .Escolhe = true,
     .EmQualquerPosicao = [](TOpcoesCli &o) { o.PedeStatus = true; }},
    {.Nomes = {"--aviso", "--idade-maxima"},
     .Valores = 1,
     .Ler = [](TOpcoesCli &o,
               const char *const *v) { return LerHoras(v[0], o.Limites.AvisoHoras); },
     .Recusa = cPedeHoras,
     .Comando = TComandoCli::ccStatus},
    {.Nomes = {"--critico"},
     .Valores = 1,
     .Ler =
         [](TOpcoesCli &o, const char *const *v) {
           o.CriticoInformado = true;
           return LerHoras(v[0], o.Limites.CriticoHoras);
         },
     .Recusa = cPedeHoras,
     .Comando = TComandoCli::ccStatus},
    {.Nomes = {"--validar"},
     .Ler =
         [](TOpcoesCli &o, const char *const *) {
           o.Validar = true;
           return true;
         },
     .Comando = TComandoCli::ccValidar,
     .Escolhe = true},
    {.Nomes = {"--json"},
     .Ler = [](TOpcoesCli &, const char *const *) { return true; },
     .Comando = TComandoCli::ccStatus,
     .EmQualquerPosicao = [](TOpcoesCli &o) { o.Json = true; }},
    {.Nomes = {"--incremental"},
     .Ler =
         [](TOpcoesCli &o, const char *const *) {
           o.Incremental = true;
           return true;
         },
     .Comando = TComandoCli::ccIncremental,
     .Escolhe = true},
    {.Nomes = {"--restaurar-ate"},
     .Valores = 2,
     .Ler =
         [](TOpcoesCli &o, const char *const *v) {
           o.RestaurarAteMomento = v[0];
           o.RestaurarAteDestino = v[1];
           return true;
         },
     .Recusa = "--restaurar-ate pede o momento (\"AAAA-MM-DD HH:MM[:SS]\") e o novo banco de "
               "dados.",
     .Comando = TComandoCli::ccRestaurarAte,
     .Escolhe = true},
};

const TOpcaoCli *Procurar(const char *pArgumento) {
  for (const TOpcaoCli &vOpcao : cOpcoes)
    for (const char *vNome : vOpcao.Nomes)
      if (vNome && std::strcmp(pArgumento, vNome) == 0)
        return &vOpcao;
  return nullptr;
}

} // namespace

TOpcoesCli LerOpcoesCli(int argc, const char *const *argv) {
  TOpcoesCli r;
  // Named and adjusted commands. An option that counts wherever it appears
  // adjusts its command from there too; a command is named only where it is
  // read as an option.
  std::array<bool, cComandos> vEscolhidos{};
  std::array<bool, cComandos> vAjustados{};
  for (int i = 1; i < argc; ++i) {
    const TOpcaoCli *vOpcao = Procurar(argv[i]);
    if (!vOpcao || !vOpcao->EmQualquerPosicao)
      continue;
    vOpcao->EmQualquerPosicao(r);
    if (vOpcao->Comando && !vOpcao->Escolhe)
      vAjustados[int(*vOpcao->Comando)] = true;
  }
  const auto Recusar = [&r](const QString &pMotivo) {
    r.Recusa = pMotivo;
    return r;
  };
  for (int i = 1; i < argc; ++i) {
    const TOpcaoCli *vOpcao = Procurar(argv[i]);
    if (!vOpcao)
      return Recusar(QString("Opção desconhecida: %1").arg(QString::fromLocal8Bit(argv[i])));
    if (i + vOpcao->Valores >= argc || !vOpcao->Ler(r, argv + i + 1))
      return Recusar(QString::fromUtf8(vOpcao->Recusa).replace("%1", QString::fromUtf8(argv[i])));
    if (r.Ajuda || r.Versao)
      return r;
    if (vOpcao->Comando)
      (vOpcao->Escolhe ? vEscolhidos : vAjustados)[int(*vOpcao->Comando)] = true;
    i += vOpcao->Valores;
  }
  // One command at most, the backup run when none is named; no option that
  // adjusts another.
  int vComandos = 0;
  int vComando = int(TComandoCli::ccCopia);
  for (int c = 0; c < cComandos; ++c)
    if (vEscolhidos[c]) {
      ++vComandos;
      vComando = c;
    }
  bool vDeOutro = false;
  for (int c = 0; c < cComandos; ++c)
    vDeOutro = vDeOutro || (vAjustados[c] && c != vComando);
  if (vComandos > 1 || vDeOutro)
    return Recusar("Opções que não combinam.");
  // A warning age beyond the default critical one, the critical age not
  // given: older scripts' --idade-maxima 72 keeps meaning "alert after 72 h".
  if (!r.CriticoInformado)
    r.Limites.CriticoHoras = qMax(r.Limites.CriticoHoras, r.Limites.AvisoHoras);
  if (r.Limites.AvisoHoras > r.Limites.CriticoHoras)
    return Recusar("--aviso passa de --critico.");
  return r;
}
