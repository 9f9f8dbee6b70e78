#pragma once
// How the copies stand, for monitoring systems and support staff: the last
// runs recorded in `backup`, the age of the newest good copy, whether a run
// is in progress, and the weekday and monthly archives in the destinations
// (each opened, cheaply, to see that it can be read). Reads only.
//
// The facts (TStatusCopias) are read once; the verdict (TSituacaoCopias) is
// worked out from them, and the plugin line, the report and the JSON object
// are all written from that one value, so they never disagree.
#include "uEstadoSaude.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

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
    // Opened and its first block read (arquivozip::ConferirAbertura); Erro
    // says why not.
    bool Legivel = false;
    QString Erro;
    // A weekday archive kept after its test restore failed: listed, never
    // counted as a good copy.
    bool NaoVerificado = false;
    // An object under Object Lock: until when the store refuses to delete
    // it (invalid otherwise).
    QDateTime RetidoAte;
  };
  struct TDestino {
    QString Pasta; // empty when not configured
    // The folder exists and is a folder (an unplugged drive, a vanished
    // share: it does not).
    bool Acessivel = false;
    QVector<TArquivo> Arquivos;
    // The monthly archives ("mensal/"), oldest month first.
    QVector<TArquivo> Mensais;
    // The second destination is the first folder under another name: the
    // run makes no copy there, and its archives are the first's.
    bool MesmoQueOPrimeiro = false;
  };
  // A copy kept away from the hotel, from that copy's own record: where it
  // goes (without credentials), what is there, and how the last upload
  // ended. Whoever knows the off-site targets fills one per target, in
  // their order; copias knows none of them.
  struct TRemoto {
    // Its part of the report ("Cópia remota ..."); the verdict names it so,
    // in lower case.
    QString Titulo;
    QString Chave; // its key in the JSON object
    // Set up at all; without it the rest is empty (null in the JSON object).
    bool Configurada = false;
    QString Destino;
    QVector<TArquivo> Arquivos;
    QDateTime UltimoEnvio; // the zero date-time when none was made
    bool UltimoEnvioFalhou = false;
    QString Motivo;
    // The newest remote weekday archive that counts as a copy (invalid when
    // there is none), and why the remote folder could not be read (empty
    // when it was).
    QDateTime MaisNova;
    QString Erro;
  };

  // The page-level increments, from the program's state file.
  struct TIncrementos {
    int IntervaloMinutos = 0; // 0: increments off
    bool DentroDaJanela = false;
    QDateTime Agora;         // this computer's clock, the one increments are named by
    QDateTime UltimoProvado; // invalid: none
    QString Arquivo;         // its archive's name
    int Nivel = 0;
    qint64 Tamanho = -1;
    bool UltimoFalhou = false; // the newest increment was not proven
    QString Erro;              // the state file could not be read
    // Seconds since the newest proven one; -1 without one.
    qint64 IdadeSegundos() const;
  };

  // Reads everything; raises (EErro) when the database cannot be read.
  static TStatusCopias Ler();

  // The newest first, at most seven.
  QVector<TExecucao> Execucoes;
  // End of the newest good copy (TdmDados::UltimaCopiaBoa, the rule the
  // window's age label counts by too); the zero date-time when there is none.
  QDateTime UltimaBoa;
  // That copy's start and its weekday archive's name ("orvo_sábado.zip"),
  // the name it has in every destination.
  QDateTime InicioUltimaBoa;
  QString ArquivoUltimaBoa;
  // The server's clock, the one the rows are recorded by.
  QDateTime AgoraServidor;
  bool FlagMarcado = false;
  bool ExecucaoViva = false;
  TDestino Destino1;
  TDestino Destino2;
  // The off-site copies, left empty here (Ler knows none of them).
  QVector<TRemoto> Remotos;
  // Absent when increments are off and none was ever made.
  std::optional<TIncrementos> Incrementos;

  // The database's health as the program's state file holds it, and the
  // [SAUDE] settings it is judged by.
  TEstadoSaude Saude;
  int ValidarDias = 7;
  qint64 LimiteLacuna = 100000;

  // Seconds from the newest good copy to the server's clock (0 when the copy
  // seems to lie ahead); -1 without one.
  qint64 IdadeSegundos() const;
  // The report, one text per line.
  QStringList Linhas() const;
};

// The states of a monitoring plugin; the value is the exit status.
enum class TEstadoMonitor { emOk = 0, emAviso = 1, emCritico = 2, emDesconhecido = 3 };

// The ages that make the state WARNING and CRITICAL.
struct TLimitesIdade {
  static constexpr double cAvisoPadrao = 26.0;
  static constexpr double cCriticoPadrao = 50.0;
  double AvisoHoras = cAvisoPadrao;
  double CriticoHoras = cCriticoPadrao;
  qint64 AvisoSegundos() const;
  qint64 CriticoSegundos() const;
};

// The verdict on the copies and everything it was made from.
class TSituacaoCopias {
public:
  // From the facts: CRITICAL when there is no good copy, when it is older
  // than the critical age, or when no destination holds a readable archive
  // made within two days (or the critical age, when set beyond its
  // default); WARNING when it
  // is older than the warning age, when its archive is missing, unreadable
  // or an older week's in a destination, or when the remote copy's last
  // upload failed, its folder cannot be read or its newest archive is older
  // than the warning age; OK otherwise.
  static TSituacaoCopias Avaliar(const TStatusCopias &pFatos, const TLimitesIdade &pLimites);
  // The database could not be read (CRITICAL), or something else went wrong
  // (UNKNOWN: wrong options, an internal error); pMotivo says what.
  // pChavesRemotas: the off-site copies' keys, null in the JSON object.
  static TSituacaoCopias SemBanco(const QString &pMotivo, const TLimitesIdade &pLimites,
                                  const QStringList &pChavesRemotas = {});
  static TSituacaoCopias Desconhecida(const QString &pMotivo, const TLimitesIdade &pLimites,
                                      const QStringList &pChavesRemotas = {});

  TEstadoMonitor Estado = TEstadoMonitor::emDesconhecido;
  // What is wrong, most serious first; empty when OK.
  QStringList Motivos;
  TLimitesIdade Limites;
  qint64 IdadeSegundos = -1;          // -1: unknown, or no good copy
  qint64 TamanhoBytes = -1;           // the newest good copy's archive; -1: not found
  qint64 IdadeIncrementoSegundos = -1; // the newest proven increment's; -1: none
  std::optional<TStatusCopias> Fatos; // absent when the database could not be read
  QStringList ChavesRemotas;          // without Fatos: the off-site copies' keys

  static QString NomeDoEstado(TEstadoMonitor pEstado); // "OK", "WARNING", ...
  // The text after the state: the newest good copy's age, then Motivos.
  QString Texto() const;
  // "ORVOBACKUP <STATE> - <text> | idade=<s>s;<warn>;<crit>;0 tamanho=<b>B;;;0"
  QString LinhaMonitor() const;
  // The plugin line followed by the report (the plugin's long output).
  QStringList Relatorio() const;
  // The same facts as one JSON object, for scripts.
  QByteArray Json() const;
  int CodigoSaida() const { return int(Estado); }
};
