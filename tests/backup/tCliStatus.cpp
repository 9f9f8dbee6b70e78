// orvobackup-cli --status as a monitoring agent runs it: the exit status for
// fresh, old and missing copies and an unreachable database, and the report.
#include "uBancoTeste.h"
#include "uCenarioBackup.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <vector>

namespace {

using teste::TSaidaProcesso;

struct TLinha {
  int MinutosAtras; // end of the run, by the server's clock
  const char *Status;
};

class TCliStatusTeste : public ::testing::Test {
protected:
  void SetUp() override {
    FPrograma = C.Banco.PastaExecutavel() + "orvobackup-cli";
    ASSERT_TRUE(QFile::copy(ORVO_CLI, FPrograma));
  }
  TSaidaProcesso Status(const QStringList &pArgumentos = {}) {
    return teste::Executar(FPrograma, QStringList{"--status"} + pArgumentos);
  }
  // A run that took five minutes, recorded as the program records it.
  void Registrar(const TLinha &pLinha, const QString &pMotivo = QString()) {
    const int n = ++FCodigo;
    const QString vFim =
        QString("DATEADD(MINUTE, %1, CURRENT_TIMESTAMP)").arg(-pLinha.MinutosAtras);
    const QString vInicio =
        QString("DATEADD(MINUTE, %1, CURRENT_TIMESTAMP)").arg(-pLinha.MinutosAtras - 5);
    C.Banco.Executar(
        QString("INSERT INTO backup (bkp_codigo, bkp_datain, bkp_horain, bkp_dataou, bkp_horaou, "
                "bkp_arquiv, bkp_status, bkp_maquina, bkp_motivo) SELECT %1, CAST(%2 AS DATE), "
                "CAST(%2 AS TIME), CAST(%3 AS DATE), CAST(%3 AS TIME), 'arquivo-%1', '%4', "
                "'SERVIDOR', %5 FROM rdb$database")
            .arg(n)
            .arg(vInicio, vFim, pLinha.Status,
                 pMotivo.isEmpty() ? QString("NULL") : QuotedStr(pMotivo)));
  }

  teste::TCenarioBackup C;
  QString FPrograma;
  int FCodigo = 0;
};

TEST_F(TCliStatusTeste, SaidaPelaIdadeDaUltimaCopiaBoa) {
  struct TCaso {
    const char *Nome;
    std::vector<TLinha> Linhas;
    QStringList Argumentos;
    int Codigo;
  };
  const TCaso vCasos[] = {
      {"recente", {{60, "OK"}}, {}, 0},
      {"antiga", {{27 * 60, "OK"}}, {}, 1},
      {"antiga, limite maior", {{27 * 60, "OK"}}, {"--idade-maxima", "48"}, 0},
      {"recente, limite menor", {{60, "OK"}}, {"--idade-maxima", "0,5"}, 1},
      {"falha recente depois de uma antiga", {{27 * 60, "OK"}, {30, "FALHA"}}, {}, 1},
      {"só falhas", {{30, "FALHA"}}, {}, 1},
      {"nenhuma", {}, {}, 1},
  };
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    C.Banco.Executar("DELETE FROM backup");
    for (const TLinha &l : c.Linhas)
      Registrar(l);
    const TSaidaProcesso r = Status(c.Argumentos);
    EXPECT_EQ(r.Codigo, c.Codigo) << r.Saida.toStdString() << r.Erro.toStdString();
    EXPECT_TRUE(r.Saida.contains(c.Codigo == 0 ? "Situação: OK" : "Situação: ATENÇÃO"))
        << r.Saida.toStdString();
    EXPECT_EQ(C.Linhas(), qint64(c.Linhas.size()));
  }
}

TEST_F(TCliStatusTeste, BancoInacessivelSaiComDois) {
  const QString cCasos[] = {
      // No database at that path.
      "[BD]\r\nCAMBD=" + C.Banco.Raiz() + "nao-existe/\r\nNOMSER=127.0.0.1\r\n",
      // No server listening there.
      "[BD]\r\nCAMBD=" + C.Banco.PastaBanco() + "\r\nNOMSER=127.0.0.1/1\r\n",
  };
  for (const QString &vIni : cCasos) {
    SCOPED_TRACE(vIni.toStdString());
    C.Banco.EscreverOrvoIni(vIni);
    const TSaidaProcesso r = Status();
    EXPECT_EQ(r.Codigo, 2) << r.Saida.toStdString();
    EXPECT_FALSE(r.Erro.isEmpty());
  }
}

TEST_F(TCliStatusTeste, RelatorioDasExecucoesDaMarcaEDosArquivos) {
  for (int i = 9; i >= 1; --i)
    Registrar({i * 60, i == 2 ? "FALHA" : "OK"}, i == 2 ? "Disco cheio" : QString());
  C.DefinirDestinos(C.Destino1(), C.Destino2());
  teste::EscreverArquivo(C.Destino1() + "orvo_segunda-feira.zip", QByteArray(1234, 'x'));
  teste::EscreverArquivo(C.Destino2() + "orvo_segunda-feira.zip", QByteArray(1234, 'x'));
  teste::EscreverArquivo(C.Destino2() + QString::fromUtf8("orvo_terça-feira_nao_verificado.zip"),
                         QByteArray(99, 'x'));
  teste::EscreverArquivo(C.Destino2() + "outro.zip", QByteArray(5, 'x'));

  C.OutroComputadorExecutando();
  const TSaidaProcesso a = Status();
  EXPECT_EQ(a.Codigo, 0) << a.Erro.toStdString();
  const QStringList vLinhas = a.Saida.split(u'\n');
  // The seven newest, newest first, the reason under its run.
  QStringList vArquivos;
  for (const QString &l : vLinhas)
    if (l.contains("arquivo: "))
      vArquivos << l.section("arquivo: ", 1);
  EXPECT_EQ(vArquivos, (QStringList{"arquivo-9", "arquivo-8", "arquivo-7", "arquivo-6", "arquivo-5",
                                    "arquivo-4", "arquivo-3"}));
  const qsizetype vFalha = vLinhas.indexOf(QRegularExpression(".*FALHA .*arquivo-8$"));
  ASSERT_GT(vFalha, 0) << a.Saida.toStdString();
  EXPECT_EQ(vLinhas[vFalha + 1], "    motivo: Disco cheio");
  EXPECT_TRUE(a.Saida.contains("Última cópia boa: terminada em")) << a.Saida.toStdString();
  EXPECT_TRUE(a.Saida.contains("há 1 hora(s) e 0 minuto(s).")) << a.Saida.toStdString();
  EXPECT_TRUE(a.Saida.contains("Cópia de segurança em andamento: sim.")) << a.Saida.toStdString();
  EXPECT_EQ(a.Saida.count("  orvo_segunda-feira.zip  1.234 bytes  "), 2) << a.Saida.toStdString();
  EXPECT_TRUE(
      a.Saida.contains(QString::fromUtf8("  orvo_terça-feira_nao_verificado.zip  99 bytes")));
  EXPECT_FALSE(a.Saida.contains("outro.zip"));

  // That run died: its flag stays set, and the status only says so.
  C.OutroComputadorParou();
  const TSaidaProcesso b = Status();
  EXPECT_EQ(b.Codigo, 0);
  EXPECT_TRUE(b.Saida.contains("em andamento: não, mas a marca de execução ficou ligada"))
      << b.Saida.toStdString();
  EXPECT_EQ(C.Flag(), 1);
  C.MarcarFlag(0);
  EXPECT_TRUE(Status().Saida.contains("Cópia de segurança em andamento: não.\n"));
  EXPECT_EQ(C.Linhas(), 9);
}

// The second destination is the first folder under another name: its
// archives are listed once, and the second destination says it is the same
// folder, as the run sees it (no copy is made there).
TEST_F(TCliStatusTeste, SegundoDestinoQueEhOPrimeiroPorOutroNome) {
  Registrar({60, "OK"});
  const QString r = C.Banco.Raiz();
  ASSERT_TRUE(QFile::link(r + "copias", r + "link"));
  teste::EscreverArquivo(C.Destino1() + "orvo_segunda-feira.zip", QByteArray(1234, 'x'));
  for (const QString &vSegundo : {r + "link/", r + "db/../copias/", r + "COPIAS/"}) {
    SCOPED_TRACE(vSegundo.toStdString());
    C.DefinirDestinos(C.Destino1(), vSegundo);
    const TSaidaProcesso a = Status();
    EXPECT_EQ(a.Codigo, 0) << a.Erro.toStdString();
    EXPECT_EQ(a.Saida.count("orvo_segunda-feira.zip"), 1) << a.Saida.toStdString();
    EXPECT_TRUE(a.Saida.contains("Segundo destino (" + vSegundo +
                                 "): a mesma pasta do destino; nenhuma cópia é feita."))
        << a.Saida.toStdString();
  }
  // Another folder is listed with its own archives.
  C.DefinirDestinos(C.Destino1(), C.Destino2());
  const TSaidaProcesso b = Status();
  EXPECT_TRUE(b.Saida.contains("Segundo destino (" + C.Destino2() + "):\n  nenhum arquivo"))
      << b.Saida.toStdString();
}

} // namespace
