#pragma once
// The metrics file for the textfile collector of a Prometheus exporter
// (node exporter on Linux, windows_exporter on Windows): one file,
// "orvobackup.prom", replaced whole after every run.
#include "uFatosExecucao.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace metricas {

// The file's name in its folder.
extern const char *const cArquivo;

// [MONITORAMENTO] PASTA_PROMETHEUS; empty: no file is written.
QString Pasta();

// The file's text in the exposition format. What pFatos does not know (the
// CNPJ, the newest good copy, the archive's size after a failed run) is taken
// from pAnterior, the file the last run wrote, so that a run that could not
// reach the database neither renames the series nor forgets the last good
// copy; without either the newest good copy is 0 (the alert fires) and the
// size is left out.
QByteArray Texto(const TFatosExecucao &pFatos, const QByteArray &pAnterior = {});

// Writes the file into pPasta: a temporary name in the same folder, flushed,
// then renamed over the old file, so that the collector never reads half a
// file and a run killed meanwhile leaves the old one whole. Raises EErro.
void Gravar(const QString &pPasta, const TFatosExecucao &pFatos);

// What an increment's run tells the metrics file: the newest proven
// increment (invalid: none), its archive's bytes (-1: none) and whether the
// last increment was proven.
struct TFatosIncremento {
  QString CNPJ;
  QDateTime UltimoProvado;
  qint64 Tamanho = -1;
  bool Sucesso = false;
};
// pAnterior with the increment's series replaced by those of pFatos; the full
// run's series stay as they were (Texto keeps the increment's the same way).
QByteArray TextoIncremento(const TFatosIncremento &pFatos, const QByteArray &pAnterior);
// Writes that into the file of pPasta as Gravar does.
void GravarIncremento(const QString &pPasta, const TFatosIncremento &pFatos);

} // namespace metricas
