#pragma once
// How the copies stand, for monitoring systems and support staff: the last
// runs recorded in `backup`, the age of the newest good copy, whether a run
// is in progress, and the weekday and monthly archives in the
// destinations. Reads only.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

class TStatusCopias {
public:
  struct TExecucao {
    QDateTime Inicio; // the zero date-time when not recorded
    QDateTime Fim;
    QString Status;
    QString Maquina;
    QString Arquivo;
    QString Motivo;
  };
  struct TArquivo {
    QString Caminho;
    qint64 Tamanho = 0;
    QDateTime Modificado; // the computer's wall clock
  };
  struct TDestino {
    QString Pasta; // empty when not configured
    QVector<TArquivo> Arquivos;
    // The monthly archives ("mensal/"), oldest month first.
    QVector<TArquivo> Mensais;
    // The second destination is the first folder under another name: the
    // run makes no copy there, and its archives are the first's.
    bool MesmoQueOPrimeiro = false;
  };

  // Reads everything; raises (EErro) when the database cannot be read.
  static TStatusCopias Ler();

  // The newest first, at most seven.
  QVector<TExecucao> Execucoes;
  // End of the newest good copy (TdmDados::UltimaCopiaBoa, the rule the
  // window's age label counts by too); the zero date-time when there is none.
  QDateTime UltimaBoa;
  // The server's clock, the one the rows are recorded by.
  QDateTime AgoraServidor;
  bool FlagMarcado = false;
  bool ExecucaoViva = false;
  TDestino Destino1;
  TDestino Destino2;

  // Seconds from the newest good copy to the server's clock (0 when the copy
  // seems to lie ahead); -1 without one.
  qint64 IdadeSegundos() const;
  // The report, one text per line.
  QStringList Linhas() const;
};
