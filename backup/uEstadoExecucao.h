#pragma once
// The state of one backup run: what the run talks to, the inputs it read
// once before its first step, and what each step hands to the next. The
// steps (uPassosExecucao.h) take it and nothing else; nothing of a run lives
// anywhere but here, so the order of the steps is the only contract between
// them, and TExecucaoBackup::Executar spells it out.
#include "uArquivoZip.h"
#include "uCancelamento.h"
#include "uDadosExecucao.h"
#include "uIncrementos.h"
#include "uJanelaBackup.h"
#include "uResultadoCopia.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class TCompressaoSimultanea;
class TRestauracaoSimultanea;

// How a run went: what its row records, and what the notices, the metrics,
// the window and the command line's exit status are told of it.
struct TResumoExecucao {
  QDateTime Inicio;
  QDateTime Fim;
  QString Arquivo;
  TResultadoCopia Resultado = TResultadoCopia::rcNenhum;
  QString Motivo;
};

// A new archive's read-back while the archive step holds it: what its one
// entry must inflate to, and whether the test restore's unpacking (the
// read-back when verifying) has read it already.
struct TLeituraArquivo {
  QString Arquivo;
  QString Entrada;
  arquivozip::TResumoZip Esperado;
  bool Lida = false;
  QString Senha; // the archive's password; empty when it is not encrypted
};

// An increment's run (uIncremento.cpp, uProvaIncremento.cpp): its settings,
// the chain as the state file had it, and the increment being made.
struct TIncrementoExecucao {
  incrementos::TConfigIncrementos Config;
  incrementos::TEstadoIncrementos Cadeia;
  incrementos::TIncremento Novo;
  // The page-level file as the server names it and as this computer reads
  // it; "" once removed.
  QString ArquivoServidor;
  QString ArquivoLocal;
  // The archive in the first destination ("" before it is complete).
  QString Arquivo;
  // Why it failed ("" while it has not).
  QString Motivo;
};

struct TMonitoramentoExecucao;

struct TEstadoExecucao {
  // pEventos: whoever shows the run; pJanela: the window it runs from;
  // pCancelamento: where a request to stop comes from (may be null; none is
  // owned).
  TEstadoExecucao(IEventosExecucao &pEventos, IControleJanela &pJanela,
                  const TCancelamento *pCancelamento);
  TEstadoExecucao(IJanelaBackup &pJanela, const TCancelamento *pCancelamento)
      : TEstadoExecucao(pJanela, pJanela, pCancelamento) {}
  ~TEstadoExecucao();
  TEstadoExecucao(const TEstadoExecucao &) = delete;
  TEstadoExecucao &operator=(const TEstadoExecucao &) = delete;

  // What the run talks to.
  IEventosExecucao &Eventos;
  IControleJanela &Janela;
  const TCancelamento *Cancelamento = nullptr;
  // Messages for a visible window gathered while the run works (shown once
  // it has ended); null outside a run, where they are shown at once.
  QStringList *Avisos = nullptr;
  // The run's last log lines, for the e-mail (null: none kept).
  const QStringList *UltimasLinhas = nullptr;

  // The inputs, read once by LerEntradas before the server's backup.
  TDadosExecucao Dados;

  // What the run writes into its row. Until the server's clock is read, its
  // times are this computer's.
  TResumoExecucao Resumo;

  // The monitoring of this run, from the "/start" ping to the end's notices
  // (AvisarInicio begins it; null before).
  std::shared_ptr<TMonitoramentoExecucao> Monitoramento;

  // Written by the free-space check (BackupDoServidor): the monthly folders
  // with no room for this run's monthly copy, skipped by GuardarCopiasMensais
  // and tried again by the next run.
  QStringList MensaisSemEspaco;
  // Written by BackupDoServidor: the archive being written while the server's
  // backup runs, taken over by ComprimirBackup; and a verified run's test
  // restore fed by that archive's read-back, taken over by Restaurar unless
  // the archive it followed is not the one the run verifies.
  std::unique_ptr<TCompressaoSimultanea> Simultanea;
  std::unique_ptr<TRestauracaoSimultanea> RestauracaoSimultanea;
  // Held by ComprimirBackup while its new archive waits under its temporary
  // name; read by Restaurar.
  std::optional<TLeituraArquivo> Leitura;
  // Written by ComprimirBackup: whether the archive reached the second
  // destination (the monthly copy goes only where it is).
  bool SegundoCopiado = false;
  // Written by CopiarParaSegundoDestino: what the archive in place was
  // verified to hold (Leitura's), which its copies are checked against.
  std::optional<TLeituraArquivo> Verificada;
  // Written by GuardarCopiasMensais: the monthly archives this run made in
  // the first destination, for the off-site copies.
  QStringList MensaisNovos;
  // The label text of the server's last line, put back after a notice.
  QString StatusServidor;
  // The database user's name, taken out of the server's lines.
  std::optional<QString> UsuarioBanco;
  // Only in an increment's run.
  TIncrementoExecucao Incremento;

  // Drops the archive being written and the test restore it feeds: the
  // compression first, which feeds the restore.
  void DescartarSimultaneas();
  void VerificarCancelamento() const { ::VerificarCancelamento(Cancelamento); }
  bool Cancelado() const { return Cancelamento && Cancelamento->Cancelado(); }
};
