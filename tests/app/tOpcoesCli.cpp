// orvobackup-cli's options read by the real program: what each wrong or
// odd command line is told and how the process ends. None of these gets as
// far as the database: the program runs from an empty folder, with no
// settings beside it, and must leave it empty.
#include "uFerramentasTeste.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifndef ORVO_CLI
#error "ORVO_CLI must name the orvobackup-cli executable"
#endif

namespace {

// The usage text, byte for byte: scripts and the manual quote it.
const char *const cUso =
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

// With --status a refused command line is a monitoring plugin's UNKNOWN: the
// plugin line with the ages read so far (seconds), then the reason again.
QString Desconhecido(const QString &pMotivo, qint64 pAviso, qint64 pCritico) {
  return QString("ORVOBACKUP UNKNOWN - %1 | idade=U;%2;%3;0 tamanho=U;;;0\n%1\n")
      .arg(pMotivo)
      .arg(pAviso)
      .arg(pCritico);
}

const QString cDesconhecida = "Opção desconhecida: ";
const QString cHoras = " pede um número de horas maior que zero.";
const QString cRestaurar = "--restaurar pede o arquivo da cópia e o novo banco de dados.";
const QString cNaoCombinam = "Opções que não combinam.";
const QString cRestaurarAte =
    "--restaurar-ate pede o momento (\"AAAA-MM-DD HH:MM[:SS]\") e o novo banco de dados.";
const QString cAvisoPassa = "--aviso passa de --critico.";

struct TCaso {
  QStringList Argumentos;
  int Codigo;
  QString Erro;  // the refusal, the first line of standard error; empty: none
  QString Saida; // standard output, whole
};

TEST(TOpcoesCli, CadaLinhaDeComandoTemSuaResposta) {
  const TCaso vCasos[] = {
      // Unknown options, also an empty one and one that is not ASCII.
      {{"--bogus"}, 1, cDesconhecida + "--bogus", ""},
      {{""}, 1, cDesconhecida, ""},
      {{"--cópia"}, 1, cDesconhecida + "--cópia", ""},
      {{"--verificar", "extra"}, 1, cDesconhecida + "extra", ""},
      // Hours missing or not a number greater than zero and below a million;
      // the option is named as it was spelt.
      {{"--aviso"}, 1, "--aviso" + cHoras, ""},
      {{"--critico"}, 1, "--critico" + cHoras, ""},
      {{"--aviso", "0"}, 1, "--aviso" + cHoras, ""},
      {{"--aviso", "-3"}, 1, "--aviso" + cHoras, ""},
      {{"--idade-maxima", "abc"}, 1, "--idade-maxima" + cHoras, ""},
      {{"--critico", "1e7"}, 1, "--critico" + cHoras, ""},
      {{"--aviso", "--help"}, 1, "--aviso" + cHoras, ""},
      // Hours with a decimal comma are read (this one is refused later, for
      // want of --status; the one with --status shows 1.5 h as 5400 s).
      {{"--aviso", "1,5"}, 1, cNaoCombinam, ""},
      {{"--status", "--aviso", "1,5", "--x"},
       3,
       cDesconhecida + "--x",
       Desconhecido(cDesconhecida + "--x", 5400, 180000)},
      {{"--status", "--critico", "2.5", "--x"},
       3,
       cDesconhecida + "--x",
       Desconhecido(cDesconhecida + "--x", 93600, 9000)},
      // A refused value stays in the plugin line as it was read.
      {{"--status", "--aviso", "0"},
       3,
       "--aviso" + cHoras,
       Desconhecido("--aviso" + cHoras, 0, 180000)},
      {{"--restaurar"}, 1, cRestaurar, ""},
      {{"--restaurar", "a.zip"}, 1, cRestaurar, ""},
      // The increments' commands: their values, and alone.
      {{"--restaurar-ate"}, 1, cRestaurarAte, ""},
      {{"--restaurar-ate", "2027-01-05 10:00"}, 1, cRestaurarAte, ""},
      {{"--incremental", "--verificar"}, 1, cNaoCombinam, ""},
      {{"--incremental", "--restaurar-ate", "2027-01-05 10:00", "x.fdb"}, 1, cNaoCombinam, ""},
      {{"--restaurar-ate", "2027-01-05 10:00", "x.fdb", "--aviso", "3"}, 1, cNaoCombinam, ""},
      {{"--incremental", "extra"}, 1, cDesconhecida + "extra", ""},
      // Options that do not go together. --json counts wherever it is, even
      // as another option's value.
      {{"--json"}, 1, cNaoCombinam, ""},
      {{"--restaurar", "a.zip", "--json"}, 1, cNaoCombinam, ""},
      {{"--verificar", "--restaurar", "a.zip", "b.fdb"}, 1, cNaoCombinam, ""},
      {{"--critico", "20"}, 1, cNaoCombinam, ""},
      {{"--aviso", "30", "--critico", "20"}, 1, cNaoCombinam, ""},
      {{"--verificar", "--status"}, 3, cNaoCombinam, Desconhecido(cNaoCombinam, 93600, 180000)},
      {{"--status", "--restaurar", "a.zip", "b.fdb"},
       3,
       cNaoCombinam,
       Desconhecido(cNaoCombinam, 93600, 180000)},
      // The warning age beyond the critical one; the last of an option wins.
      {{"--status", "--aviso", "30", "--critico", "20"},
       3,
       cAvisoPassa,
       Desconhecido(cAvisoPassa, 108000, 72000)},
      {{"--status", "--idade-maxima", "72", "--critico", "80", "--aviso", "90"},
       3,
       cAvisoPassa,
       Desconhecido(cAvisoPassa, 324000, 288000)},
      // --status anywhere makes a refusal UNKNOWN, also after the wrong
      // option; --json anywhere makes it the JSON object.
      {{"--status", "--bogus"},
       3,
       cDesconhecida + "--bogus",
       Desconhecido(cDesconhecida + "--bogus", 93600, 180000)},
      {{"--bogus", "--status"},
       3,
       cDesconhecida + "--bogus",
       Desconhecido(cDesconhecida + "--bogus", 93600, 180000)},
      {{"--status", "--json", "--bogus"},
       3,
       cDesconhecida + "--bogus",
       "{\n"
       "    \"aviso_segundos\": 93600,\n"
       "    \"codigo_saida\": 3,\n"
       "    \"critico_segundos\": 180000,\n"
       "    \"destinos\": [\n"
       "    ],\n"
       "    \"estado\": \"UNKNOWN\",\n"
       "    \"execucoes\": [\n"
       "    ],\n"
       "    \"idade_segundos\": null,\n"
       "    \"motivos\": [\n"
       "        \"Opção desconhecida: --bogus\"\n"
       "    ],\n"
       "    \"remoto\": null,\n"
       "    \"remoto_pasta\": null,\n"
       "    \"remoto_s3\": null,\n"
       "    \"tamanho_bytes\": null,\n"
       "    \"texto\": \"Opção desconhecida: --bogus\",\n"
       "    \"ultima_copia_boa\": null\n"
       "}\n"},
      // --help where it is met: what comes before it is read first.
      {{"--help"}, 0, "", cUso},
      {{"-h"}, 0, "", cUso},
      {{"--verificar", "--help"}, 0, "", cUso},
      {{"--status", "--aviso", "3", "--help", "--bogus"}, 0, "", cUso},
      {{"--json", "--help"}, 0, "", cUso},
      {{"--version", "--bogus"}, -2, "", ""},
      {{"--bogus", "--help"}, 1, cDesconhecida + "--bogus", ""},
      {{"--restaurar", "--help", "--json"}, 1, cNaoCombinam, ""},
      {{"--validar", "--verificar"}, 1, cNaoCombinam, ""},
      {{"--validar", "--restaurar", "a.zip", "b.fdb"}, 1, cNaoCombinam, ""},
  };
  QTemporaryDir vPasta;
  ASSERT_TRUE(vPasta.isValid());
  const QString vPrograma = vPasta.filePath("orvobackup-cli");
  ASSERT_TRUE(QFile::copy(ORVO_CLI, vPrograma));
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Argumentos.join(' ').toStdString());
    const teste::TSaidaProcesso r = teste::Executar(vPrograma, c.Argumentos);
    if (c.Codigo == -2) {
      // --version where it is met, as --help: its own line (below), exit 0.
      EXPECT_EQ(r.Codigo, 0) << r.Erro.toStdString();
      EXPECT_TRUE(r.Saida.startsWith("orvobackup-cli ")) << r.Saida.toStdString();
      EXPECT_EQ(r.Erro.toStdString(), "");
      continue;
    }
    EXPECT_EQ(r.Codigo, c.Codigo) << r.Erro.toStdString();
    EXPECT_EQ(r.Saida.toStdString(), c.Saida.toStdString());
    // A refusal is followed by a blank line and the usage.
    const QString vErro = c.Erro.isEmpty() ? QString() : c.Erro + "\n\n" + cUso;
    EXPECT_EQ(r.Erro.toStdString(), vErro.toStdString());
  }
  // Nothing was written beside the program: no log, no debug folder.
  EXPECT_EQ(QDir(vPasta.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{"orvobackup-cli"});
}

// Each program says its version and, where it uses the client library, the
// library's own version text, the one isql-fb reports; the tray program
// without a screen.
TEST(TVersao, OsTresProgramasDizemSuaVersao) {
  const teste::TSaidaProcesso vIsql =
      teste::Executar("bash", {"-c", "exec isql-fb -z -q </dev/null"});
  // "ISQL Version: LI-V3.0.11.33637 Firebird 3.0": the version and the build.
  const QRegularExpression cIsql("ISQL Version: \\S+-V(\\d+\\.\\d+)\\.\\d+\\.(\\d+) Firebird");
  const QRegularExpressionMatch m = cIsql.match(vIsql.Saida + vIsql.Erro);
  ASSERT_TRUE(m.hasMatch()) << (vIsql.Saida + vIsql.Erro).toStdString();
  const QString vCliente =
      QString("%1 \\(\\S+\\.%2 Firebird %1\\)").arg(m.captured(1), m.captured(2));
  QProcessEnvironment vAmbiente = QProcessEnvironment::systemEnvironment();
  vAmbiente.remove("DISPLAY");
  vAmbiente.remove("WAYLAND_DISPLAY");
  vAmbiente.remove("QT_QPA_PLATFORM");
  struct TCaso {
    const char *Programa;
    QString Saida; // a pattern
  } vCasos[] = {
      {ORVO_CLI,
       QString("orvobackup-cli %1 \\(cliente Firebird %2\\)\n").arg(ORVO_VERSAO, vCliente)},
      {ORVOBACKUP_EXE,
       QString("orvobackup %1 \\(cliente Firebird %2\\)\n").arg(ORVO_VERSAO, vCliente)},
      {ORVO_ORVOCIFRA, QString("orvocifra %1\n").arg(ORVO_VERSAO)},
  };
  EXPECT_TRUE(QString(ORVO_VERSAO).contains(QRegularExpression("^\\d+\\.\\d+")));
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Programa);
    const teste::TSaidaProcesso r = teste::Executar(c.Programa, {"--version"}, vAmbiente);
    EXPECT_EQ(r.Codigo, 0) << r.Erro.toStdString();
    EXPECT_TRUE(QRegularExpression("^" + c.Saida + "$").match(r.Saida).hasMatch())
        << r.Saida.toStdString() << " ~ " << c.Saida.toStdString();
    EXPECT_EQ(r.Erro.toStdString(), "");
  }
}

} // namespace
