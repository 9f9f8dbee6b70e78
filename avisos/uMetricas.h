#pragma once
// The metrics file for the textfile collector of a Prometheus exporter
// (node exporter on Linux, windows_exporter on Windows): one file,
// "orvobackup.prom", replaced whole after every run.
#include "uEstadoSaude.h"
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

// The database's health series of the program's state file: the last
// validation's outcome (1 clean, 0 errors, -1 could not validate) and end,
// and the transaction numbers; nothing for what was never recorded.
QByteArray TextoSaude(const TEstadoSaude &pSaude, const QString &pCNPJ);

// Writes the file into pPasta (the health series of the state file after
// the run's): a temporary name in the same folder, flushed,
// then renamed over the old file, so that the collector never reads half a
// file and a run killed meanwhile leaves the old one whole. Raises EErro.
void Gravar(const QString &pPasta, const TFatosExecucao &pFatos);

// The health series of the file in pPasta replaced by the state file's,
// the run's series kept as they are (after a validation outside a run);
// nothing when no run wrote the file yet. Raises EErro.
void AtualizarSaude(const QString &pPasta);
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
