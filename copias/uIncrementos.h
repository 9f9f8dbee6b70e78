#pragma once
// The page-level increments between the nightly copies, as the program keeps
// them: the archives in each destination's "incremental/" folder, and the
// record of the chain in the program's own state file beside its settings
// (never rows of `backup`, which the suite and the schedule read). Nothing
// here talks to the server; the increment's run is in backup/uIncremento.cpp.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>
#include <optional>

namespace incrementos {

// One increment that reached its destination.
struct TIncremento {
  QDateTime Momento; // when the server's copy began (local clock)
  int Nivel = 0;
  QString Arquivo; // the archive's name in incremental/
  QString Base;    // a level 1: its level 0's archive name ("" for a level 0)
  QString Guid;    // the server's RDB$GUID of this copy
  bool Provado = false;
  qint64 Tamanho = 0; // the archive's bytes
  qint64 Duracao = 0; // milliseconds, the proof included
};

// The state file's contents.
struct TEstadoIncrementos {
  QList<TIncremento> Lista; // oldest first
  // The next increment must be a level 0 (a failed proof, a lost base).
  bool ProximoNivel0 = false;
  // When the last increment began, made or not: one that fails before its
  // archive is tried again after the interval, not at every check.
  QDateTime UltimaTentativa;
  // The newest proven level 0, the base of the next level 1.
  std::optional<TIncremento> Base() const;
  // The newest proven increment.
  std::optional<TIncremento> UltimoProvado() const;
  // The newest of all (proven or not).
  std::optional<TIncremento> Ultimo() const;
};

// "orvobackup_incrementos.json" beside orvobackup.ini.
QString ArquivoEstado();
// An absent file is an empty state; one that cannot be read raises EErro.
TEstadoIncrementos LerEstado(const QString &pArquivo = ArquivoEstado());
// Written under a temporary name, flushed and renamed over the old one.
void GravarEstado(const TEstadoIncrementos &pEstado, const QString &pArquivo = ArquivoEstado());

// "incremental/" inside a destination folder (which ends with a separator).
QString PastaIncrementos(const QString &pDestino);
// orvo_<AAAA-MM-DD>_<HHMMSS>_nivel<N>.zip, "_nao_verificado" before ".zip"
// for one whose proof failed; and the entry it holds (".nbk").
QString NomeArquivo(const QDateTime &pMomento, int pNivel, bool pNaoVerificado = false);
QString NomeEntrada(const QString &pArquivo);
// The moment and level a name of NomeArquivo gives; false for other names.
bool LerNome(const QString &pArquivo, QDateTime &pMomento, int &pNivel);

// [INCREMENTAL] as the settings give it.
struct TConfigIncrementos {
  int IntervaloMinutos = 60; // 0: no increments
  QTime JanelaInicio{6, 0};
  QTime JanelaFim{23, 59};
  int Dias = 7;
  // A value that could not be read, with the default taken instead.
  QString Aviso;
};
TConfigIncrementos LerConfig();
// "HH:MM-HH:MM"; false when it is not.
bool LerJanela(const QString &pTexto, QTime &pInicio, QTime &pFim);
// Whether pAgora lies in the window (both edges inside; a window whose end
// comes before its start runs over midnight).
bool DentroDaJanela(const TConfigIncrementos &c, const QDateTime &pAgora);
// Whether an increment is due at pAgora: increments on, inside the window,
// and none begun (proven or not) within the interval before it.
bool Devido(const TConfigIncrementos &c, const TEstadoIncrementos &pEstado,
            const QDateTime &pAgora);

// The increments older than pDias days before pAgora, less the level 0s a
// kept level 1 needs: what retention removes.
QList<TIncremento> Expirados(const TEstadoIncrementos &pEstado, const QDateTime &pAgora, int pDias);

// The newest proven increment taken not after pMomento, with the files that
// rebuild it (its level 0 first); empty when none covers that moment.
QList<TIncremento> CadeiaAte(const TEstadoIncrementos &pEstado, const QDateTime &pMomento);

} // namespace incrementos
