// The metrics file as promtool and the node exporter's textfile collector
// read it: after a good run, a failed one, one without the database, and
// labels that need escaping.
#include "uFerramentasTeste.h"
#include "uMetricas.h"
#include "uServidoresAviso.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Seconds since the epoch of a wall-clock time, as the system's date tool
// reads it in this process's time zone.
double Epoca(const QDateTime &pValor) {
  const teste::TSaidaProcesso s =
      teste::Executar("date", {"+%s", "-d", pValor.toString("yyyy-MM-dd HH:mm:ss")});
  return s.Saida.trimmed().toDouble();
}

// A wall-clock time as the program holds it: UTC as a plain container.
QDateTime Parede(const char *pTexto) {
  const QDateTime v = QDateTime::fromString(pTexto, "yyyy-MM-dd HH:mm:ss.zzz");
  return QDateTime(v.date(), v.time(), Qt::UTC);
}

struct TCaso {
  const char *Nome;
  TFatosExecucao Fatos;
  bool ComAnterior;     // the previous case's file is still there
  QString Rotulo;       // the cnpj label as written
  double Sucesso;       // orvobackup_last_run_success
  double UltimoSucesso; // orvobackup_last_success_timestamp_seconds
  double Tamanho;       // orvobackup_archive_size_bytes; NaN: absent
  double Duracao;
};

TFatosExecucao Fatos(const QString &pCNPJ, bool pSucesso, const char *pInicio, const char *pFim,
                     qint64 pTamanho, const char *pUltimoSucesso) {
  TFatosExecucao f;
  f.CNPJ = pCNPJ;
  f.Sucesso = pSucesso;
  f.Inicio = Parede(pInicio);
  f.Fim = Parede(pFim);
  f.TamanhoArquivo = pTamanho;
  if (pUltimoSucesso)
    f.UltimoSucesso = Parede(pUltimoSucesso);
  return f;
}

TEST(Metricas, ArquivoLidoPeloPromtoolEPeloNodeExporter) {
  // Away from UTC, so that a wall-clock time taken for UTC shows.
  qputenv("TZ", "America/Sao_Paulo");
  const double cNaN = std::nan("");
  const double vBoa = Epoca(Parede("2026-12-16 03:00:05.000"));
  const QList<TCaso> vCasos = {
      {"boa",
       Fatos("12.345.678/0001-90", true, "2026-12-16 03:00:00.000", "2026-12-16 03:00:05.000", 4242,
             "2026-12-16 03:00:05.000"),
       false, "12.345.678/0001-90", 1, vBoa, 4242, 5},
      // The newest good copy comes from the database; the size of its archive
      // from the last file.
      {"falha",
       Fatos("12.345.678/0001-90", false, "2026-12-17 03:00:00.000", "2026-12-17 03:01:30.500", -1,
             "2026-12-16 03:00:05.000"),
       true, "12.345.678/0001-90", 0, vBoa, 4242, 90.5},
      // Without the database, the CNPJ and the newest good copy from the file.
      {"sem banco",
       Fatos("", false, "2026-12-18 03:00:00.000", "2026-12-18 03:00:01.000", -1, nullptr), true,
       "12.345.678/0001-90", 0, vBoa, 4242, 1},
      // Nothing known at all: the alert's timestamp is 0, no size.
      {"primeira sem banco",
       Fatos("", false, "2026-12-18 03:00:00.000", "2026-12-18 03:00:00.000", -1, nullptr), false,
       "", 0, 0, cNaN, 0},
      {"rótulo escapado",
       Fatos("Hotel \"Mar\" \\ Ação\nB", true, "2026-12-16 03:00:00.000", "2026-12-16 03:00:05.000",
             7, "2026-12-16 03:00:05.000"),
       false, "Hotel \\\"Mar\\\" \\\\ Ação\\nB", 1, vBoa, 7, 5},
  };
  QTemporaryDir vPasta;
  teste::TNodeExporter vExportador(vPasta.path());
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    if (!c.ComAnterior)
      QFile::remove(vPasta.filePath(metricas::cArquivo));
    metricas::Gravar(vPasta.path(), c.Fatos);
    // Nothing but the file is left in the folder.
    EXPECT_EQ(QDir(vPasta.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{metricas::cArquivo});
    const QByteArray vTexto = teste::LerArquivo(vPasta.filePath(metricas::cArquivo));
    QString vPromtool;
    EXPECT_EQ(teste::Promtool(vTexto, vPromtool), 0) << vPromtool.toStdString() << "\n"
                                                     << vTexto.toStdString();
    EXPECT_EQ(vTexto.count("# HELP "), std::isnan(c.Tamanho) ? 4 : 5);

    const QString vPagina = vExportador.Metricas();
    EXPECT_EQ(teste::Amostra(vPagina, "node_textfile_scrape_error"), 0) << vPagina.toStdString();
    const auto vSerie = [&](const char *pNome) {
      return teste::Amostra(vPagina, QString(pNome) + "{cnpj=\"" + c.Rotulo + "\"}");
    };
    EXPECT_EQ(vSerie("orvobackup_last_run_success"), c.Sucesso);
    EXPECT_EQ(vSerie("orvobackup_last_success_timestamp_seconds"), c.UltimoSucesso);
    EXPECT_EQ(vSerie("orvobackup_last_run_timestamp_seconds"), Epoca(c.Fatos.Fim));
    EXPECT_DOUBLE_EQ(vSerie("orvobackup_last_run_duration_seconds"), c.Duracao);
    if (std::isnan(c.Tamanho))
      EXPECT_FALSE(vPagina.contains("orvobackup_archive_size_bytes{"));
    else
      EXPECT_EQ(vSerie("orvobackup_archive_size_bytes"), c.Tamanho);
  }
}

} // namespace
