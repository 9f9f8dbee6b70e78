#pragma once
// What the monitoring is told of one run. A run that could not reach the
// database knows neither the company nor its CNPJ nor the newest good copy:
// those stay empty (invalid) and each notice says so in its own way.
#include <QDateTime>
#include <QString>
#include <QStringList>

struct TFatosExecucao {
  QString CNPJ;
  QString Empresa;
  QString Computador;
  QDateTime Inicio; // this computer's clock
  QDateTime Fim;
  bool Sucesso = false;
  QString Motivo;             // the reason of a failure
  qint64 TamanhoArquivo = -1; // the new archive's bytes; -1 when there is none
  QDateTime UltimoSucesso;    // the end of the newest good copy; invalid when unknown
  QStringList UltimasLinhas;  // the run's last log lines
};
