#pragma once
// The off-site copies, one interface for every target (SFTP server, object
// storage, network folder) and the one list of them that the run and the
// status report walk. Adding a target is a class here and one line in
// Destinos().
#include "uCancelamento.h"
#include "uStatusRemoto.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

// One file a run sends: the local archive and its name at the target.
struct TEnvioRemoto {
  QString Local;
  QString Nome;
  // Sent only when the target has no file of that name (a monthly archive
  // kept locally: one the target lacks goes with the next run that reaches it).
  bool SeFaltar = false;
};

// What a run has for the off-site copies once its weekday archive is in place.
struct TCopiaDaExecucao {
  QString Arquivo;     // the weekday archive
  QDate Dia;           // the day the run started
  QStringList Mensais; // the monthly archives kept locally, oldest first
};

class IDestinoRemoto {
public:
  virtual ~IDestinoRemoto() = default;

  // Its key in --status's JSON object ("remoto", ...).
  virtual QString Chave() const = 0;
  // Its part of the report ("Cópia remota ..."); the verdict names it so
  // too, in lower case.
  virtual QString Titulo() const = 0;
  // The name of the file that records its last upload.
  virtual QString ArquivoEstado() const = 0;
  // The window's label while it uploads.
  virtual QString TextoEnviando() const = 0;

  // Whether its section names a target at all (usable or not).
  virtual bool Configurado() const = 0;
  // Raises the settings' error (EErro naming the key) when they are there
  // but unusable; nothing is then ever sent or read.
  virtual void ConferirConfiguracao() const = 0;
  // Where the copies go, for messages: no credentials. Settings usable only.
  virtual QString Destino() const = 0;

  // What a run sends there, in order, the weekday archive first.
  virtual QList<TEnvioRemoto> Envios(const TCopiaDaExecucao &pCopia) const = 0;
  // Sends them in order. Each replaces the file of its name only once it is
  // whole and checked (last week's file is otherwise as it was), the
  // leftovers of cut uploads go, and the target's retention is applied.
  // pAtual is set to each one's name before it goes (the name a failure is
  // told by). Returns, for each, what its log line adds after the name, or
  // nothing when it was not sent (SeFaltar, and the target had it).
  // Raises EErro (ECancelado on a stop).
  virtual QList<std::optional<QString>> Enviar(const QList<TEnvioRemoto> &pEnvios,
                                               const TCancelamento *pCancelamento,
                                               QString &pAtual) = 0;
  // Fills pStatus.Arquivos (weekday archives, then "mensal/…") and
  // MaisNova from what is there. Raises EErro with the text the report shows.
  virtual void Listar(TStatusRemoto &pStatus, const TCancelamento *pCancelamento) = 0;
};

// The settings of a target read once, their error kept for
// ConferirConfiguracao: a target with bad settings is still a target, whose
// failure the run and the report tell.
template <class TConfig> class TDestinoComConfig : public IDestinoRemoto {
public:
  bool Configurado() const override { return FConfig.has_value() || FErro; }
  void ConferirConfiguracao() const override {
    if (FErro)
      std::rethrow_exception(FErro);
  }

protected:
  explicit TDestinoComConfig(std::optional<TConfig> (*pLer)()) {
    try {
      FConfig = pLer();
    } catch (const std::exception &) {
      FErro = std::current_exception();
    }
  }
  std::optional<TConfig> FConfig;
  std::exception_ptr FErro;
};

namespace remoto {
// Every known target, configured or not, in a fixed order: the SFTP server,
// the object storage, the network folder. Reads their settings.
std::vector<std::unique_ptr<IDestinoRemoto>> Destinos();
// A target's part of the status report: the record of its last upload (no
// network call), its settings and what is there (bounded times).
TStatusRemoto LerStatus(IDestinoRemoto &pDestino, const TCancelamento *pCancelamento = nullptr);
} // namespace remoto
