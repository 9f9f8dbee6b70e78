#pragma once
// The data module: the connection to the suite's database and every operation
// on the suite's tables, each on a query object of its own.
#include "uFirebird.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

// Folder of the suite's database as the server sees it, and the server host.
struct TDadosIni {
  QString CaminhoBD;
  QString IPServidor;
};

// The newest run as the portal receives it.
struct TDadosBackup {
  QString CNPJ;
  QString Fantasia;
  QString Data;
  QString Computador;
  QString Status;
};

// The newest good copy: the latest start and the latest end among the rows
// not recorded as a failure; the zero date-time when there is none.
struct TUltimaCopiaBoa {
  QDateTime Inicio;
  QDateTime Fim;
};

// The certificate expiry dates as the portal receives them.
struct TDadosCertificado {
  QString ValidadeNFeNFCe;
  QString ValidadeNFSe;
};

// The database connection. Parameters are "Name=value" lines; it connects on
// demand when a query needs it. A statement that finds the attachment dead
// (server restarted, network cut) drops it with everything that hangs on it
// and runs once more on a fresh connection; only a second failure reaches
// the caller.
class TFDConnection {
public:
  QStringList Params;
  void Open();
  void Close() noexcept;
  // Runs pAcao on the open connection (opening it first). When the
  // attachment turns out to be dead it is dropped and pAcao runs again on a
  // fresh one, except when pRepetir is false (pAcao works on something that
  // lived on the old attachment) or when the connection died while a change
  // was being committed (it may be in the database, and doing it again could
  // do it twice): then the error passes on, as does a second failure.
  template <class F>
  auto Usar(F pAcao, bool pRepetir = true) -> decltype(pAcao(std::declval<fb::TConexaoFB &>())) {
    Open();
    try {
      return pAcao(FConexao);
    } catch (const fb::EConexaoPerdida &e) {
      Close();
      if (!pRepetir || e.TalvezGravado())
        throw;
    }
    Open();
    try {
      return pAcao(FConexao);
    } catch (const fb::EConexaoPerdida &) {
      Close();
      throw;
    }
  }
  // Called before the attachment goes, for what lives on it (the run's lock).
  std::function<void()> AoDesconectar;
  bool Connected() const { return FConexao.Conectado(); }
  fb::TConexaoFB &Conexao() { return FConexao; }
  // The text of the last statement a query ran on this connection (what
  // support reads, and tests check, after an operation).
  QString UltimaInstrucao() const { return FUltimaInstrucao; }
  // The attachment string the parameters give: Server + ":" + Database.
  QString StringDeConexao() const;
  QString Param(const QString &pNome) const;

private:
  friend class TFDQuery;
  fb::TConexaoFB FConexao;
  QString FUltimaInstrucao;
};

class TCampo {
public:
  explicit TCampo(const fb::TValor *pValor) : FValor(pValor) {}
  bool IsNull() const { return !FValor || FValor->Nulo; }
  QString AsString() const;
  qint64 AsInteger() const;
  QDateTime AsDateTime() const;

private:
  const fb::TValor *FValor;
};

// A statement built line by line; opened (SELECT, first row kept) or executed.
// Each operation makes its own, so that no statement has to know which query
// another one is using.
class TFDQuery {
public:
  explicit TFDQuery(TFDConnection &pConexao) : FConexao(pConexao) {}
  void Clear();
  void Add(const QString &pLinha);
  QString Texto() const { return FLinhas.join(u'\n'); }
  void Open();
  void ExecSQL();
  void Close();
  bool Active() const { return FAtiva; }
  bool IsEmpty() const { return !FResultado.TemLinha; }
  TCampo Fields(int pIndice) const;
  TCampo FieldByName(const QString &pNome) const;

private:
  TFDConnection &FConexao;
  QStringList FLinhas;
  fb::TResultado FResultado;
  bool FAtiva = false;
};

class TdmDados {
public:
  TdmDados();
  ~TdmDados();

  TFDConnection FDConnection;

  // Connection and settings.
  void ConectarNoBanco();
  // ConectarNoBanco for a program starting before the server (log-on racing
  // the server's start): while the server cannot be reached (a network
  // error, not a refused password nor a missing database) it tries again
  // after each call of pEsperar, which waits a few seconds, without a word,
  // for up to pLimite; then, or on any other failure, it shows the failure
  // as ConectarNoBanco does, unless pMostrar is false (a caller whose next
  // step meets the same failure and tells it itself: said once). False,
  // with nothing shown, when pEsperar says to give up (the program is told
  // to end).
  bool ConectarNoBancoAguardandoServidor(std::chrono::milliseconds pLimite,
                                         const std::function<bool()> &pEsperar,
                                         bool pMostrar = true);
  static TDadosIni PegarDadosIni();
  static QString PegarHostName();

  // Backup history and run flag.
  static QDateTime PegarDataHoraBanco();
  static bool BackupEmExecucao();
  static void AlterarStatusTabelaVersao(bool pFazendo);
  static QString PegarUltimoCodigoBackup();
  // The one rule for "a good copy": any row whose outcome is not a failure.
  static TUltimaCopiaBoa UltimaCopiaBoa();
  static void GravarBackupNoBanco(const QDateTime &pInicio, const QDateTime &pFinal,
                                  const QString &pArquivo, const QString &pStatus,
                                  const QString &pMotivo);

  // The run flag of a live run. Setting ver_embkp is one atomic step, and the
  // run then holds a row lock on versao in a transaction of its own until it
  // ends, so that a flag held by a live run (here or on another computer) is
  // told from one left behind by a process that died (whose lock the server
  // dropped with its connection).
  // Sets the flag and takes the lock; false when the flag is already set or
  // another run holds the lock.
  static bool IniciarExecucao();
  // Clears the flag inside the lock's transaction and lets the lock go.
  static void EncerrarExecucao();
  // Lets the lock go and leaves the flag as it stands: a run that ends with an
  // error after taking the flag keeps it set, to be released later like any
  // flag left behind.
  static void AbandonarExecucao() noexcept;
  // Clears the flag unless a live run holds its lock; false, flag untouched,
  // when one does.
  static bool LiberarExecucaoAbandonada();
  // What a run does to start: a set flag that no live run holds is released
  // (pLiberado tells), then the flag is taken. Two programs starting at the
  // same instant can each meet the other's short transaction on the rows (a
  // mark or a release, gone a moment later) and both give up while neither
  // runs; so a refusal is tried again, up to cTentativasTomar attempts with
  // pPausa(n) between them (n = 1, 2, ...). A live run holds the rows for its
  // whole length and refuses every attempt; one that ends meanwhile has made
  // the copy, and this run is refused as well.
  static constexpr int cTentativasTomar = 4;
  static bool TomarExecucao(bool &pLiberado, const std::function<void(int)> &pPausa);
  // Whether this process's run lost its lock with a dropped connection.
  static bool TravaPerdida();
  // Whether a live run (here or on another computer) holds the lock. Reads
  // only: nothing is locked or written, so a run starting or ending at this
  // moment is not disturbed.
  static bool ExecucaoViva();

  // Configuration and company data.
  static QString CaminhoBackup1();
  static QString CaminhoBackup2();
  // The archive path of the newest run recorded "OK" ("" when none).
  static QString ArquivoUltimaCopiaOk();
  static QString GetCaminhoBancoDadosRede();
  static QString GetCNPJ();
  static TDadosBackup GetDadosHotelBackup();
  static TDadosCertificado GetDadosCertificado();
  static QString ConvertDateTime(const QString &pDateTime);

private:
  // The connection's parameters from the settings; the connection closed.
  void PrepararConexao();
  // Declared after the connection so that it ends before the connection does.
  std::unique_ptr<fb::TTransacaoFB> FTravaExecucao;
  bool FExecucaoSemTrava = false;
  // The run's lock went with a dead connection: the run goes on to its end,
  // and its flag is released then only if no other run has taken it since.
  bool FTravaPerdida = false;
};

// The one data module; created at start-up, lives until the process ends.
extern TdmDados *dmDados;
// Creates dmDados when it does not exist yet.
TdmDados &CriarDadosSeNecessario();

// A standard SQL string literal: in apostrophes, each apostrophe doubled.
QString QuotedStr(const QString &pTexto);
// Removes blanks and control characters from both ends.
QString Trim(const QString &pTexto);
