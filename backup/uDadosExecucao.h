#pragma once
// What a run works with, read once at its start: the steps take it from here
// instead of asking the settings, the database or the window again, so that
// a run is one run even when the settings change while it works (or the
// weekday does: the archive is named by the run's start).
#include "uCancelamento.h"
#include "uDados.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

class IDestinoRemoto;
class TServicoFirebird;

struct TDadosExecucao {
  TDadosIni DadosIni; // "orvo.ini": the server and the database folder as it sees it
  QString HostName;   // this computer
  // The destination folders (the second may be empty) and their weekday archives.
  QString Destino1;
  QString Destino2;
  QString Arquivo1;
  QString Arquivo2;
  // The database folder as this computer reads it through the network, with
  // its closing separator ("" when none is configured).
  QString PastaBancoRede;
  QDateTime Inicio; // the local clock at the start
  bool Verificar = false;
  // [BACKUP] COPIAS_MENSAIS: how many monthly archives each destination
  // keeps (0: none), and the line that tells of a value that is no number.
  int CopiasMensais = 0;
  QString AvisoCopiasMensais;
  // [BANCO]: the database account, and the test restore's password. Never
  // shown or logged.
  QString UsuarioBanco;
  QString SenhaBanco;
  QString SenhaRestauracao;
  // [PORTAL] IP_EXCLUIDO: a machine with this public address sends no report.
  QString IPExcluido;
  // [BACKUP] SENHA_ARQUIVO deciphered: the archives' password (empty: the
  // archives are not encrypted). Never shown or logged.
  QString SenhaArquivo;
  // Every off-site target with its settings (an unusable one keeps its
  // error, told when its copy is due), in the registry's order.
  std::vector<std::shared_ptr<IDestinoRemoto>> Remotos;
  const TCancelamento *Cancelamento = nullptr; // not owned; may be null

  // The server's backup file, as the server names it and as this computer reads it.
  QString Fbk() const { return DadosIni.CaminhoBD + "orvo.fbk"; }
  QString FbkLocal() const;
  // The server's restore service with this run's account.
  TServicoFirebird ServicoRestauracao() const;
};

// The run's refusal when the first destination is empty or blank.
extern const char *const cMsgSemDestino;

// [BACKUP] SENHA_ARQUIVO of the installation settings, deciphered (it is
// kept in the digit form orvocifra makes); empty when absent or empty.
// Raises EErro when it is not in that form.
QString LerSenhaArquivo();

// Reads the settings, the destinations and the user; raises what those reads
// raise.
TDadosExecucao LerDadosExecucao(const QDateTime &pInicio, bool pVerificar,
                                const TCancelamento *pCancelamento);
