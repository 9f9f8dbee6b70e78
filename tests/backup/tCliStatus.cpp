// orvobackup-cli --status as a monitoring agent runs it: the plugin line and
// exit status for fresh, old and missing copies, archives missing or
// unreadable on disk, an unreachable database and wrong options; the report
// below it; the same facts as JSON.
#include "uBancoTeste.h"
#include "uCenarioBackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

using teste::TSaidaProcesso;

struct TLinha {
  int MinutosAtras; // end of the run, by the server's clock
  const char *Status;
};

// The first line of a monitoring plugin: state, " - ", text, "|", then the
// age and the archive's size with their units (or U), thresholds and minimum.
const QRegularExpression
    cGramatica(R"(^ORVOBACKUP (OK|WARNING|CRITICAL|UNKNOWN) - ([^|\n]+) \| )"
               R"(idade=(?:(\d+)s|U);(\d+);(\d+);0 tamanho=(?:(\d+)B|U);;;0$)");

struct TPlugin {
  bool Valido = false;
  QString Estado;
  QString Texto;
  qint64 Idade = -1; // -1 for U
  qint64 Aviso = -1;
  qint64 Critico = -1;
  qint64 Tamanho = -1;
};

TPlugin LerPrimeiraLinha(const QString &pSaida) {
  TPlugin r;
  const QRegularExpressionMatch m = cGramatica.match(pSaida.section(u'\n', 0, 0));
  if (!m.hasMatch())
    return r;
  r.Valido = true;
  r.Estado = m.captured(1);
  r.Texto = m.captured(2);
  r.Idade = m.captured(3).isEmpty() ? -1 : m.captured(3).toLongLong();
  r.Aviso = m.captured(4).toLongLong();
  r.Critico = m.captured(5).toLongLong();
  r.Tamanho = m.captured(6).isEmpty() ? -1 : m.captured(6).toLongLong();
  return r;
}

const char *const cEstados[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};

class TCliStatusTeste : public ::testing::Test {
protected:
  void SetUp() override {
    FPrograma = C.Banco.PastaExecutavel() + "orvobackup-cli";
    ASSERT_TRUE(QFile::copy(ORVO_CLI, FPrograma));
  }
  TSaidaProcesso Status(const QStringList &pArgumentos = {}) {
    return teste::Executar(FPrograma, QStringList{"--status"} + pArgumentos);
  }
  // --status with --json: the object, checked to be one.
  QJsonObject StatusJson(const QStringList &pArgumentos, int pCodigo) {
    const TSaidaProcesso r = Status(pArgumentos + QStringList{"--json"});
    EXPECT_EQ(r.Codigo, pCodigo) << r.Saida.toStdString() << r.Erro.toStdString();
    QJsonParseError vErro;
    const QJsonDocument d = QJsonDocument::fromJson(r.Saida.toUtf8(), &vErro);
    EXPECT_EQ(vErro.error, QJsonParseError::NoError) << r.Saida.toStdString();
    EXPECT_TRUE(d.isObject());
    return d.object();
  }
  // A run that took five minutes, recorded as the program records it.
  void Registrar(const TLinha &pLinha, const QString &pMotivo = QString(),
                 const QString &pArquivo = QString()) {
    const int n = ++FCodigo;
    const QString vFim =
        QString("DATEADD(MINUTE, %1, CURRENT_TIMESTAMP)").arg(-pLinha.MinutosAtras);
    const QString vInicio =
        QString("DATEADD(MINUTE, %1, CURRENT_TIMESTAMP)").arg(-pLinha.MinutosAtras - 5);
    C.Banco.Executar(
        QString("INSERT INTO backup (bkp_codigo, bkp_datain, bkp_horain, bkp_dataou, bkp_horaou, "
                "bkp_arquiv, bkp_status, bkp_maquina, bkp_motivo) SELECT %1, CAST(%2 AS DATE), "
                "CAST(%2 AS TIME), CAST(%3 AS DATE), CAST(%3 AS TIME), %6, '%4', "
                "'SERVIDOR', %5 FROM rdb$database")
            .arg(n)
            .arg(vInicio, vFim, pLinha.Status,
                 pMotivo.isEmpty() ? QString("NULL") : QuotedStr(pMotivo),
                 QuotedStr(pArquivo.isEmpty() ? "arquivo-" + QString::number(n) : pArquivo)));
  }
  static QDateTime Atras(int pMinutos) {
    return QDateTime::currentDateTime().addSecs(-qint64(pMinutos) * 60);
  }
  // The weekday archive's name of a run that ended pMinutos ago.
  static QString NomeDaCopia(int pMinutos) {
    return teste::TCenarioBackup::NomeArquivoDoDia(Atras(pMinutos + 5).date());
  }
  // A run as it leaves things: its row and its archive in the first
  // destination (and in pOutras), written when the run ended.
  void CopiaFeita(const TLinha &pLinha, const QStringList &pOutras = {}) {
    const QString vNome = NomeDaCopia(pLinha.MinutosAtras);
    Registrar(pLinha, QString(), C.Destino1() + vNome);
    if (QString(pLinha.Status) == "FALHA")
      return;
    for (const QString &d : QStringList{C.Destino1()} + pOutras)
      teste::EscreverCopiaPequena(d + vNome, Atras(pLinha.MinutosAtras));
  }

  teste::TCenarioBackup C;
  QString FPrograma;
  int FCodigo = 0;
};

TEST_F(TCliStatusTeste, EstadoPelaIdadeDaUltimaCopiaBoa) {
  struct TCaso {
    const char *Nome;
    std::vector<TLinha> Linhas;
    QStringList Argumentos;
    int Codigo;
    qint64 Aviso; // thresholds in the performance data, seconds
    qint64 Critico;
  };
  const TCaso vCasos[] = {
      {"nenhuma cópia", {}, {}, 2, 93600, 180000},
      {"recente", {{60, "OK"}}, {}, 0, 93600, 180000},
      {"entre aviso e crítico", {{30 * 60, "OK"}}, {}, 1, 93600, 180000},
      {"além do crítico", {{51 * 60, "OK"}}, {}, 2, 93600, 180000},
      {"nome antigo do aviso, maior que o crítico padrão",
       {{27 * 60, "OK"}},
       {"--idade-maxima", "60"},
       0,
       216000,
       216000},
      {"aviso menor", {{60, "OK"}}, {"--aviso", "0,5"}, 1, 1800, 180000},
      {"aviso e crítico menores",
       {{27 * 60, "OK"}},
       {"--aviso", "10", "--critico", "20"},
       2,
       36000,
       72000},
      {"falha recente depois de uma antiga",
       {{27 * 60, "OK"}, {30, "FALHA"}},
       {},
       1,
       93600,
       180000},
      {"só falhas", {{30, "FALHA"}}, {}, 2, 93600, 180000},
  };
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    C.Banco.Executar("DELETE FROM backup");
    QDir(C.Destino1()).removeRecursively();
    QDir().mkpath(C.Destino1());
    for (const TLinha &l : c.Linhas)
      CopiaFeita(l);
    const TSaidaProcesso r = Status(c.Argumentos);
    EXPECT_EQ(r.Codigo, c.Codigo) << r.Saida.toStdString() << r.Erro.toStdString();
    const TPlugin p = LerPrimeiraLinha(r.Saida);
    ASSERT_TRUE(p.Valido) << r.Saida.toStdString();
    EXPECT_EQ(p.Estado, cEstados[c.Codigo]);
    EXPECT_EQ(p.Aviso, c.Aviso);
    EXPECT_EQ(p.Critico, c.Critico);
    // The age of the newest good copy, by the server's clock.
    qint64 vEsperada = -1;
    for (const TLinha &l : c.Linhas)
      if (QString(l.Status) == "OK" && (vEsperada < 0 || l.MinutosAtras * 60 < vEsperada))
        vEsperada = l.MinutosAtras * 60;
    if (vEsperada < 0) {
      EXPECT_EQ(p.Idade, -1);
      EXPECT_EQ(p.Tamanho, -1);
      EXPECT_TRUE(p.Texto.contains("nenhuma cópia boa registrada")) << p.Texto.toStdString();
    } else {
      EXPECT_NEAR(double(p.Idade), double(vEsperada), 120.0);
      EXPECT_EQ(p.Tamanho, QFileInfo(C.Destino1() + NomeDaCopia(vEsperada / 60)).size());
      EXPECT_TRUE(p.Texto.startsWith("última cópia boa há ")) << p.Texto.toStdString();
    }
    // The human report follows as the long output.
    EXPECT_TRUE(r.Saida.contains("\nÚltimas execuções (a mais recente primeiro):\n"));

    const QJsonObject j = StatusJson(c.Argumentos, c.Codigo);
    EXPECT_EQ(j["estado"].toString(), cEstados[c.Codigo]);
    EXPECT_EQ(j["codigo_saida"].toInt(), c.Codigo);
    if (p.Idade < 0)
      EXPECT_TRUE(j["idade_segundos"].isNull());
    else
      EXPECT_NEAR(j["idade_segundos"].toDouble(), double(p.Idade), 5.0);
    EXPECT_EQ(qint64(j["aviso_segundos"].toDouble()), p.Aviso);
    EXPECT_EQ(qint64(j["critico_segundos"].toDouble()), p.Critico);
    EXPECT_EQ(j["execucoes"].toArray().size(), qsizetype(c.Linhas.size()));
    EXPECT_EQ(C.Linhas(), qint64(c.Linhas.size()));
  }
}

// The newest good copy is recorded, but the archives on disk tell another
// story: the verdict looks at both.
TEST_F(TCliStatusTeste, ArquivosNoDiscoEntramNoVeredito) {
  const QString vNome = NomeDaCopia(60);
  const QString vNaPasta1 = C.Destino1() + vNome;
  const QString vNaPasta2 = C.Destino2() + vNome;
  // Another weekday's archive, three days old.
  const QString vAntigo =
      C.Destino1() + teste::TCenarioBackup::NomeArquivoDoDia(Atras(3 * 24 * 60).date());
  const QString vMensal = C.Destino1() + "mensal/orvo_2026-01.zip";
  struct TCaso {
    const char *Nome;
    std::function<void()> Preparar;
    int Codigo;
    const char *Motivo; // in the plugin line; null: none
  };
  const TCaso vCasos[] = {
      {"nos dois destinos", [] {}, 0, nullptr},
      {"pasta do destino sumiu (drive desligado)",
       [&] {
         QDir(C.Destino1()).removeRecursively();
         QDir(C.Destino2()).removeRecursively();
       },
       2, "pasta de destino inacessível: "},
      {"falta no primeiro, está no segundo", [&] { QFile::remove(vNaPasta1); }, 1,
       "arquivo da última cópia boa ausente: "},
      {"ilegível no segundo", [&] { teste::EscreverArquivo(vNaPasta2, QByteArray(5000, 'x')); }, 1,
       "arquivo da última cópia boa ilegível: "},
      {"o do segundo é de uma semana antes",
       [&] { teste::EscreverCopiaPequena(vNaPasta2, Atras(7 * 24 * 60 + 65)); }, 1,
       "arquivo anterior à última cópia boa: "},
      {"nenhum dos dois dias: só um arquivo antigo",
       [&] {
         QFile::remove(vNaPasta1);
         QFile::remove(vNaPasta2);
         teste::EscreverCopiaPequena(vAntigo, Atras(3 * 24 * 60));
       },
       2, "nenhum destino tem um arquivo legível das últimas 48 hora(s)"},
      {"mensal antiga não conta",
       [&] {
         QFile::remove(vNaPasta1);
         QFile::remove(vNaPasta2);
         QDir().mkpath(C.Destino1() + "mensal");
         teste::EscreverCopiaPequena(vMensal, Atras(3 * 24 * 60));
       },
       2, "nenhum destino tem um arquivo legível das últimas 48 hora(s)"},
      {"mensal de hoje conta",
       [&] {
         QFile::remove(vNaPasta1);
         QFile::remove(vNaPasta2);
         QDir().mkpath(C.Destino1() + "mensal");
         teste::EscreverCopiaPequena(vMensal, Atras(60));
       },
       1, "arquivo da última cópia boa ausente: "},
      {"só a não verificada",
       [&] {
         QFile::rename(vNaPasta1, QString(vNaPasta1).replace(".zip", "_nao_verificado.zip"));
         QFile::remove(vNaPasta2);
       },
       2, "nenhum destino tem um arquivo legível das últimas 48 hora(s)"},
  };
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    C.Banco.Executar("DELETE FROM backup");
    for (const QString &d : {C.Destino1(), C.Destino2()}) {
      QDir(d).removeRecursively();
      QDir().mkpath(d);
    }
    C.DefinirDestinos(C.Destino1(), C.Destino2());
    CopiaFeita({60, "OK"}, {C.Destino2()});
    c.Preparar();
    const TSaidaProcesso r = Status();
    EXPECT_EQ(r.Codigo, c.Codigo) << r.Saida.toStdString() << r.Erro.toStdString();
    const TPlugin p = LerPrimeiraLinha(r.Saida);
    ASSERT_TRUE(p.Valido) << r.Saida.toStdString();
    EXPECT_EQ(p.Estado, cEstados[c.Codigo]);
    if (c.Motivo)
      EXPECT_TRUE(p.Texto.contains(QString::fromUtf8(c.Motivo))) << p.Texto.toStdString();
    else
      EXPECT_EQ(p.Tamanho, QFileInfo(vNaPasta1).size());
    // The database's verdict alone would be OK.
    EXPECT_NEAR(double(p.Idade), 3600.0, 120.0);
  }

  // The facts behind the last verdicts, as JSON: each destination with its
  // archives, each marked readable or not.
  C.Banco.Executar("DELETE FROM backup");
  QDir(C.Destino2()).removeRecursively();
  CopiaFeita({60, "OK"});
  teste::EscreverArquivo(C.Destino1() + NomeDaCopia(60 + 24 * 60), QByteArray(70, 'x'));
  const QJsonObject j = StatusJson({}, 1);
  const QJsonArray vDestinos = j["destinos"].toArray();
  ASSERT_EQ(vDestinos.size(), 2);
  EXPECT_TRUE(vDestinos[0]["acessivel"].toBool());
  EXPECT_FALSE(vDestinos[1]["acessivel"].toBool());
  QStringList vLegiveis;
  QStringList vIlegiveis;
  for (const QJsonValue &a : vDestinos[0]["arquivos"].toArray())
    (a["legivel"].toBool() ? vLegiveis : vIlegiveis) << a["caminho"].toString();
  EXPECT_TRUE(vLegiveis.contains(vNaPasta1)) << vLegiveis.join(' ').toStdString();
  EXPECT_EQ(vIlegiveis, QStringList{C.Destino1() + NomeDaCopia(60 + 24 * 60)});
  EXPECT_TRUE(j["remoto"].isNull());
}

TEST_F(TCliStatusTeste, BancoInacessivelEhCritico) {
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
    const TPlugin p = LerPrimeiraLinha(r.Saida);
    ASSERT_TRUE(p.Valido) << r.Saida.toStdString();
    EXPECT_EQ(p.Estado, "CRITICAL");
    EXPECT_TRUE(p.Texto.startsWith("banco de dados inacessível: ")) << p.Texto.toStdString();
    EXPECT_EQ(p.Idade, -1);
    const QJsonObject j = StatusJson({}, 2);
    EXPECT_EQ(j["estado"].toString(), "CRITICAL");
    EXPECT_TRUE(j["idade_segundos"].isNull());
  }
}

// Wrong options are UNKNOWN, never taken for a bad copy; the usage goes to
// standard error.
TEST_F(TCliStatusTeste, OpcaoErradaEhDesconhecido) {
  CopiaFeita({60, "OK"});
  const QStringList vErradas[] = {{"--verificar"},
                                  {"--aviso", "zero"},
                                  {"--critico"},
                                  {"--aviso", "30", "--critico", "20"},
                                  {"--sem-sentido"}};
  for (const QStringList &v : vErradas) {
    SCOPED_TRACE(v.join(' ').toStdString());
    const TSaidaProcesso r = Status(v);
    EXPECT_EQ(r.Codigo, 3);
    const TPlugin p = LerPrimeiraLinha(r.Saida);
    ASSERT_TRUE(p.Valido) << r.Saida.toStdString();
    EXPECT_EQ(p.Estado, "UNKNOWN");
    EXPECT_TRUE(r.Erro.contains("Uso: orvobackup-cli")) << r.Erro.toStdString();
    EXPECT_EQ(StatusJson(v, 3)["estado"].toString(), "UNKNOWN");
  }
}

TEST_F(TCliStatusTeste, RelatorioDasExecucoesDaMarcaEDosArquivos) {
  for (int i = 9; i >= 2; --i)
    Registrar({i * 60, i == 2 ? "FALHA" : "OK"}, i == 2 ? "Disco cheio" : QString());
  C.DefinirDestinos(C.Destino1(), C.Destino2());
  CopiaFeita({60, "OK"}, {C.Destino2()});
  const QString vNome = NomeDaCopia(60);
  teste::EscreverArquivo(C.Destino2() + QString::fromUtf8("orvo_terça-feira_nao_verificado.zip"),
                         QByteArray(99, 'x'));
  teste::EscreverArquivo(C.Destino2() + "outro.zip", QByteArray(5, 'x'));

  C.OutroComputadorExecutando();
  const TSaidaProcesso a = Status();
  EXPECT_EQ(a.Codigo, 0) << a.Saida.toStdString() << a.Erro.toStdString();
  const QStringList vLinhas = a.Saida.split(u'\n');
  // The seven newest, newest first, the reason under its run.
  QStringList vArquivos;
  for (const QString &l : vLinhas)
    if (l.contains("arquivo: "))
      vArquivos << l.section("arquivo: ", 1);
  EXPECT_EQ(vArquivos, (QStringList{C.Destino1() + vNome, "arquivo-8", "arquivo-7", "arquivo-6",
                                    "arquivo-5", "arquivo-4", "arquivo-3"}));
  const qsizetype vFalha = vLinhas.indexOf(QRegularExpression(".*FALHA .*arquivo-8$"));
  ASSERT_GT(vFalha, 0) << a.Saida.toStdString();
  EXPECT_EQ(vLinhas[vFalha + 1], "    motivo: Disco cheio");
  EXPECT_TRUE(a.Saida.contains("Última cópia boa: terminada em")) << a.Saida.toStdString();
  EXPECT_TRUE(a.Saida.contains("há 1 hora(s) e 0 minuto(s).")) << a.Saida.toStdString();
  EXPECT_TRUE(a.Saida.contains("Cópia de segurança em andamento: sim.")) << a.Saida.toStdString();
  const QString vTamanho = QLocale(QLocale::Portuguese, QLocale::Brazil)
                               .toString(QFileInfo(C.Destino1() + vNome).size());
  EXPECT_EQ(a.Saida.count("  " + vNome + "  " + vTamanho + " bytes  "), 2) << a.Saida.toStdString();
  // A file that is no archive is listed with why it cannot be read.
  EXPECT_TRUE(
      a.Saida.contains(QString::fromUtf8("  orvo_terça-feira_nao_verificado.zip  99 bytes  ")))
      << a.Saida.toStdString();
  EXPECT_TRUE(a.Saida.contains(QRegularExpression(
      QString::fromUtf8("orvo_terça-feira_nao_verificado\\.zip  99 bytes  .*  ilegível: \\S"))))
      << a.Saida.toStdString();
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
  CopiaFeita({60, "OK"});
  const QString vNome = NomeDaCopia(60);
  const QString r = C.Banco.Raiz();
  ASSERT_TRUE(QFile::link(r + "copias", r + "link"));
  for (const QString &vSegundo : {r + "link/", r + "db/../copias/", r + "COPIAS/"}) {
    SCOPED_TRACE(vSegundo.toStdString());
    C.DefinirDestinos(C.Destino1(), vSegundo);
    const TSaidaProcesso a = Status();
    EXPECT_EQ(a.Codigo, 0) << a.Saida.toStdString() << a.Erro.toStdString();
    EXPECT_EQ(a.Saida.count("  " + vNome + "  "), 1) << a.Saida.toStdString();
    EXPECT_TRUE(a.Saida.contains("Segundo destino (" + vSegundo +
                                 "): a mesma pasta do destino; nenhuma cópia é feita."))
        << a.Saida.toStdString();
  }
  // Another folder is listed with its own archives; one without the newest
  // copy's archive is a warning.
  C.DefinirDestinos(C.Destino1(), C.Destino2());
  const TSaidaProcesso b = Status();
  EXPECT_EQ(b.Codigo, 1);
  EXPECT_TRUE(b.Saida.contains("Segundo destino (" + C.Destino2() + "):\n  nenhum arquivo"))
      << b.Saida.toStdString();
}

// A run under another language names its archive in it ("orvo_Tuesday.zip"
// under en_US): --status in any language finds it, and so it finds a name
// the program does not know when the run recorded it.
TEST_F(TCliStatusTeste, ArquivoNomeadoEmOutroIdioma) {
  C.DefinirDestinos(C.Destino1(), "");
  QProcessEnvironment vIngles = teste::AmbientePadrao();
  vIngles.insert("LANG", "en_US.UTF-8");
  vIngles.insert("LC_ALL", "en_US.UTF-8");
  const TSaidaProcesso r = teste::Executar(FPrograma, {}, vIngles);
  ASSERT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
  const QString vNome =
      "orvo_" + QLocale(QLocale::English).dayName(QDate::currentDate().dayOfWeek()) + ".zip";
  ASSERT_TRUE(QFileInfo(C.Destino1() + vNome).isFile()) << r.Saida.toStdString();
  ASSERT_FALSE(QFileInfo(C.Destino1() + NomeDaCopia(0)).exists());
  for (const char *vIdioma : {"pt_BR.UTF-8", "de_DE.UTF-8", "C", "en_US.UTF-8"}) {
    SCOPED_TRACE(vIdioma);
    QProcessEnvironment vAmbiente = teste::AmbientePadrao();
    vAmbiente.insert("LANG", vIdioma);
    vAmbiente.insert("LC_ALL", vIdioma);
    const TSaidaProcesso s = teste::Executar(FPrograma, {"--status"}, vAmbiente);
    EXPECT_EQ(s.Codigo, 0) << s.Saida.toStdString() << s.Erro.toStdString();
    EXPECT_TRUE(s.Saida.startsWith("ORVOBACKUP OK - ")) << s.Saida.toStdString();
    EXPECT_EQ(s.Saida.count("  " + vNome + "  "), 1) << s.Saida.toStdString();
  }

  // Its row no longer among the seven newest, the archive is still listed.
  FCodigo = 1000;
  for (int i = 0; i < 7; ++i)
    CopiaFeita({0, "OK"});
  const TSaidaProcesso t = Status();
  EXPECT_EQ(t.Codigo, 0) << t.Saida.toStdString() << t.Erro.toStdString();
  EXPECT_EQ(t.Saida.count("  " + vNome + "  "), 1) << t.Saida.toStdString();

  // A name in none of the program's languages, as the run recorded it.
  C.Banco.Executar("DELETE FROM backup");
  QFile::remove(C.Destino1() + vNome);
  QFile::remove(C.Destino1() + NomeDaCopia(0));
  const QString vAlemao = "orvo_Dienstag.zip";
  Registrar({30, "OK"}, QString(), C.Destino1() + vAlemao);
  teste::EscreverCopiaPequena(C.Destino1() + vAlemao, Atras(30));
  const TSaidaProcesso s = Status();
  EXPECT_EQ(s.Codigo, 0) << s.Saida.toStdString() << s.Erro.toStdString();
  EXPECT_TRUE(s.Saida.startsWith("ORVOBACKUP OK - ")) << s.Saida.toStdString();
  EXPECT_EQ(s.Saida.count("  " + vAlemao + "  "), 1) << s.Saida.toStdString();
}

} // namespace
