#include "uDados.h"

#include "uConfigInstalacao.h"
#include "uErro.h"
#include "uMensagens.h"
#include "uPlataforma.h"
#include "uRegional.h"
#include "uResultadoCopia.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <memory>

TdmDados *dmDados = nullptr;

namespace {
std::unique_ptr<TdmDados> &Dono() {
  static std::unique_ptr<TdmDados> vDono;
  return vDono;
}

TdmDados &Modulo() {
  if (!dmDados)
    throw EErro("O módulo de dados não foi criado.");
  return *dmDados;
}

bool EhBrancoOuControle(QChar c) { return c.unicode() <= 32; }
} // namespace

TdmDados &CriarDadosSeNecessario() {
  if (!dmDados) {
    Dono() = std::make_unique<TdmDados>();
    dmDados = Dono().get();
  }
  return *dmDados;
}

QString QuotedStr(const QString &pTexto) {
  QString v = pTexto;
  v.replace(u'\'', QStringLiteral("''"));
  return u'\'' + v + u'\'';
}

QString Trim(const QString &pTexto) {
  int i = 0, j = pTexto.size();
  while (i < j && EhBrancoOuControle(pTexto[i]))
    ++i;
  while (j > i && EhBrancoOuControle(pTexto[j - 1]))
    --j;
  return pTexto.mid(i, j - i);
}

// ---------------------------------------------------------------- connection

QString TFDConnection::Param(const QString &pNome) const {
  const QString vPrefixo = pNome + u'=';
  for (const QString &p : Params)
    if (p.startsWith(vPrefixo, Qt::CaseInsensitive))
      return p.mid(vPrefixo.size());
  return QString();
}

QString TFDConnection::StringDeConexao() const {
  const QString vServidor = Param("Server");
  return vServidor.isEmpty() ? Param("Database") : vServidor + u':' + Param("Database");
}

void TFDConnection::Close() noexcept {
  if (AoDesconectar)
    AoDesconectar();
  FConexao.Desconectar();
}

void TFDConnection::Open() {
  if (Connected())
    return;
  // What to change, in Portuguese and naming the file and key, before the
  // server's own text (which says it in English, or not at all).
  const auto Causa = [this](const QString &pCausa, const QString &pServidor) {
    const QString vSuite = QDir::toNativeSeparators(TConfigInstalacao::ArquivoSuite());
    if (!QFileInfo::exists(TConfigInstalacao::ArquivoSuite()))
      return QString("O arquivo de configurações \"%1\" não existe: crie-o com [BD] CAMBD (a "
                     "pasta do banco como o servidor a vê) e NOMSER (o servidor).\n%2")
          .arg(vSuite, pServidor);
    QString vCausa = pCausa;
    vCausa.replace("{suite}", vSuite)
        .replace("{instalacao}", QDir::toNativeSeparators(TConfigInstalacao::Arquivo()))
        .replace("{servidor}", Param("Server"))
        .replace("{banco}", Param("Database"))
        .replace("{conta}", Param("User_Name"));
    return vCausa + "\n" + pServidor;
  };
  try {
    FConexao.Conectar(StringDeConexao(), Param("User_Name"), Param("Password"));
  } catch (const fb::EServidorInacessivel &e) {
    throw fb::EServidorInacessivel(Causa("O servidor Firebird \"{servidor}\" não responde: confira "
                                         "[BD] NOMSER em \"{suite}\" e se o "
                                         "serviço do Firebird está rodando nele.",
                                         e.Mensagem()));
  } catch (const fb::EAnexoRecusado &e) {
    switch (e.Motivo()) {
    case fb::EAnexoRecusado::TMotivo::Login:
      throw fb::EAnexoRecusado(
          Causa("O servidor recusou a conta \"{conta}\" do banco de dados: confira [BANCO] USUARIO "
                "e SENHA em \"{instalacao}\" (vazios, valem ISC_USER e ISC_PASSWORD do "
                "ambiente).",
                e.Mensagem()),
          e.Motivo());
    case fb::EAnexoRecusado::TMotivo::Arquivo:
      throw fb::EAnexoRecusado(
          Causa(
              "O servidor não conseguiu abrir o banco de dados \"{banco}\": confira [BD] CAMBD em "
              "\"{suite}\" (a pasta do banco como o servidor a vê, terminada por separador) e se "
              "a conta do servidor pode ler e gravar nela.",
              e.Mensagem()),
          e.Motivo());
    case fb::EAnexoRecusado::TMotivo::Outro:
      // Without the suite's settings the defaults name no database of
      // this installation: that is the cause whatever the server said.
      if (!QFileInfo::exists(TConfigInstalacao::ArquivoSuite()))
        throw fb::EAnexoRecusado(Causa(QString(), e.Mensagem()), e.Motivo());
      throw;
    }
    throw;
  }
}

// ---------------------------------------------------------------- fields

QString TCampo::AsString() const {
  if (IsNull())
    return QString();
  if (FValor->Tipo == fb::TValor::TTipo::DataHora)
    return regional::DataHoraTexto(FValor->DataHora);
  return FValor->Texto;
}

qint64 TCampo::AsInteger() const {
  if (IsNull())
    return 0;
  switch (FValor->Tipo) {
  case fb::TValor::TTipo::Inteiro:
    return FValor->Inteiro;
  case fb::TValor::TTipo::Real:
    return qRound64(FValor->Real);
  default: {
    bool ok = false;
    qint64 v = Trim(FValor->Texto).toLongLong(&ok);
    if (!ok)
      throw EErro(QString("'%1' is not a valid integer value").arg(FValor->Texto));
    return v;
  }
  }
}

QDateTime TCampo::AsDateTime() const {
  if (IsNull() || FValor->Tipo != fb::TValor::TTipo::DataHora)
    return regional::DataHoraZero();
  return FValor->DataHora;
}

// ---------------------------------------------------------------- queries

void TFDQuery::Clear() {
  Close();
  FLinhas.clear();
}

void TFDQuery::Add(const QString &pLinha) {
  Close();
  FLinhas << pLinha;
}

void TFDQuery::Open() {
  Close();
  FConexao.FUltimaInstrucao = Texto();
  FResultado = FConexao.Usar([this](fb::TConexaoFB &c) { return c.Executar(Texto()); });
  FAtiva = true;
}

void TFDQuery::ExecSQL() {
  Close();
  FConexao.FUltimaInstrucao = Texto();
  FConexao.Usar([this](fb::TConexaoFB &c) { return c.Executar(Texto()); });
}

void TFDQuery::Close() {
  FResultado = fb::TResultado();
  FAtiva = false;
}

TCampo TFDQuery::Fields(int pIndice) const {
  if (pIndice < 0 || pIndice >= FResultado.Campos.size())
    throw EErro(QString("Índice de campo %1 fora do resultado").arg(pIndice));
  return TCampo(&FResultado.Campos[pIndice]);
}

TCampo TFDQuery::FieldByName(const QString &pNome) const {
  for (const fb::TValor &v : FResultado.Campos)
    if (v.Nome.compare(pNome, Qt::CaseInsensitive) == 0)
      return TCampo(&v);
  throw EErro(QString("Campo '%1' não encontrado").arg(pNome));
}

// ---------------------------------------------------------------- module

TdmDados::TdmDados() {
  FDConnection.AoDesconectar = [this] {
    if (FTravaExecucao) {
      FTravaExecucao.reset();
      FTravaPerdida = true;
    }
  };
}

TdmDados::~TdmDados() {
  FDConnection.AoDesconectar = nullptr;
  if (dmDados == this)
    dmDados = nullptr;
}

TDadosIni TdmDados::PegarDadosIni() {
  TDadosIni r;
  r.CaminhoBD = TConfigInstalacao::Valor(cfg::cOrvoBdCambd);
  r.IPServidor = TConfigInstalacao::Valor(cfg::cOrvoBdNomser);
  if (r.IPServidor.isEmpty())
    r.IPServidor = "localhost";
  return r;
}

void TdmDados::PrepararConexao() {
  const TDadosIni vDadosIni = PegarDadosIni();
  FDConnection.Close();
  FDConnection.Params.clear();
  FDConnection.Params << "DriverID=FB"
                      << "Database=" + vDadosIni.CaminhoBD + "orvo.fdb"
                      << "Server=" + vDadosIni.IPServidor
                      << "User_Name=" + TConfigInstalacao::UsuarioBanco()
                      << "Password=" + TConfigInstalacao::SenhaBanco();
}

void TdmDados::ConectarNoBanco() {
  PrepararConexao();
  try {
    FDConnection.Open();
  } catch (const std::exception &e) {
    mensagens::Atual().Mensagem(MensagemDoErro(e), mensagens::Titulo());
  }
}

bool TdmDados::ConectarNoBancoAguardandoServidor(std::chrono::milliseconds pLimite,
                                                 const std::function<bool()> &pEsperar,
                                                 bool pMostrar) {
  QElapsedTimer vTempo;
  vTempo.start();
  for (;;) {
    PrepararConexao();
    try {
      FDConnection.Open();
      return true;
    } catch (const fb::EServidorInacessivel &e) {
      if (vTempo.elapsed() >= pLimite.count()) {
        if (pMostrar)
          mensagens::Atual().Mensagem(MensagemDoErro(e), mensagens::Titulo());
        return true;
      }
    } catch (const std::exception &e) {
      if (pMostrar)
        mensagens::Atual().Mensagem(MensagemDoErro(e), mensagens::Titulo());
      return true;
    }
    if (!pEsperar())
      return false;
  }
}

QString TdmDados::PegarHostName() { return plataforma::NomeComputador(); }

QDateTime TdmDados::PegarDataHoraBanco() {
  TFDQuery q(Modulo().FDConnection);
  q.Add("SELECT current_timestamp FROM rdb$database");
  q.Open();
  return q.Fields(0).AsDateTime();
}

bool TdmDados::BackupEmExecucao() {
  TFDQuery q(Modulo().FDConnection);
  q.Add("SELECT ver_embkp FROM versao");
  q.Open();
  return q.Fields(0).AsInteger() == 1;
}

void TdmDados::AlterarStatusTabelaVersao(bool pFazendo) {
  TFDQuery q(Modulo().FDConnection);
  q.Add(pFazendo ? "UPDATE versao SET ver_embkp = 1" : "UPDATE versao SET ver_embkp = 0");
  q.ExecSQL();
}

QString TdmDados::PegarUltimoCodigoBackup() {
  TFDQuery q(Modulo().FDConnection);
  q.Add("SELECT MAX(bkp_codigo + 1) FROM backup");
  q.Open();
  const QString r = q.Fields(0).IsNull() ? QString("1") : q.Fields(0).AsString();
  q.Close();
  return r;
}

TUltimaCopiaBoa TdmDados::UltimaCopiaBoa() {
  TFDQuery q(Modulo().FDConnection);
  q.Add("SELECT MAX(bkp_datain + bkp_horain) AS Inicio");
  q.Add("     , MAX(bkp_dataou + bkp_horaou) AS Fim");
  q.Add("  FROM backup");
  q.Add(" WHERE bkp_status <> " + QuotedStr(TextoDoResultado(TResultadoCopia::rcFalha)));
  q.Open();
  return {q.FieldByName("Inicio").AsDateTime(), q.FieldByName("Fim").AsDateTime()};
}

void TdmDados::GravarBackupNoBanco(const QDateTime &pInicio, const QDateTime &pFinal,
                                   const QString &pArquivo, const QString &pStatus,
                                   const QString &pMotivo) {
  TFDQuery q(Modulo().FDConnection);
  q.Add("INSERT INTO backup (");
  q.Add("  bkp_codigo");
  q.Add(", bkp_datain");
  q.Add(", bkp_horain");
  q.Add(", bkp_dataou");
  q.Add(", bkp_horaou");
  q.Add(", bkp_arquiv");
  q.Add(", bkp_status");
  q.Add(", bkp_maquina");
  if (!pMotivo.isEmpty())
    q.Add(", bkp_motivo");
  q.Add(") VALUES (");
  const QString vCodigo = PegarUltimoCodigoBackup();
  const QString vDataIn = QuotedStr(regional::Formatar("mm/dd/yyyy", pInicio));
  const QString vHoraIn = QuotedStr(regional::Formatar("hh:nn:ss", pInicio));
  const QString vMaquina = QuotedStr(PegarHostName());
  q.Add(vCodigo);
  q.Add(", " + vDataIn);
  q.Add(", " + vHoraIn);
  q.Add(", " + QuotedStr(regional::Formatar("mm/dd/yyyy", pFinal)));
  q.Add(", " + QuotedStr(regional::Formatar("hh:nn:ss", pFinal)));
  q.Add(", " + QuotedStr(pArquivo));
  q.Add(", " + QuotedStr(pStatus));
  q.Add(", " + vMaquina);
  if (!pMotivo.isEmpty())
    q.Add(", " + QuotedStr(pMotivo.left(100)));
  q.Add(")");
  try {
    q.ExecSQL();
  } catch (const fb::EConexaoPerdida &e) {
    if (!e.TalvezGravado())
      throw;
    // The connection died while the row was being committed: it is written
    // again only when a fresh connection does not find it.
    TFDQuery c(Modulo().FDConnection);
    c.Add("SELECT COUNT(*) FROM backup WHERE bkp_codigo = " + vCodigo + " AND bkp_datain = " +
          vDataIn + " AND bkp_horain = " + vHoraIn + " AND bkp_maquina = " + vMaquina);
    c.Open();
    if (c.Fields(0).AsInteger() == 0)
      q.ExecSQL();
  }
}

bool TdmDados::IniciarExecucao() {
  TdmDados &m = Modulo();
  if (m.FTravaExecucao || m.FExecucaoSemTrava || m.FTravaPerdida)
    return false;
  enum class TMarca { Marcada, Ocupada, SemLinhas };
  TMarca vMarca;
  try {
    vMarca = m.FDConnection.Usar([](fb::TConexaoFB &c) {
      try {
        // Test and set in one statement, committed so that every computer sees it.
        fb::TTransacaoFB vMarcar(c, true);
        if (vMarcar.Executar("UPDATE versao SET ver_embkp = 1 WHERE ver_embkp IS DISTINCT FROM 1")
                .Afetados == 0)
          return vMarcar.Executar("SELECT COUNT(*) FROM versao").Campos[0].Inteiro == 0
                     ? TMarca::SemLinhas
                     : TMarca::Ocupada;
        vMarcar.Commit();
        return TMarca::Marcada;
      } catch (const fb::EConflito &) {
        return TMarca::Ocupada;
      }
    });
  } catch (const fb::EConexaoPerdida &e) {
    if (!e.TalvezGravado())
      throw;
    // The connection died with the mark's commit: the mark is in the
    // database or not, and no live run held the rows a moment ago. Taking
    // the lock below decides: another run that has taken the rows since
    // refuses this one.
    vMarca = TMarca::Marcada;
  }
  if (vMarca == TMarca::Ocupada)
    return false;
  if (vMarca == TMarca::SemLinhas) {
    // With no row in versao there is no flag to share; the run goes on as
    // the flag-less table allows, guarded only inside this process.
    m.FExecucaoSemTrava = true;
    return true;
  }
  // Hold the rows for the length of the run. The mark is committed, so a
  // dead connection here is met by taking the lock again on a fresh one.
  // Should taking it fail otherwise (another transaction touching them at
  // this very moment), take back the mark this call made, unless someone
  // else holds the rows by now; a run that never started must not leave the
  // flag set.
  return m.FDConnection.Usar([&m](fb::TConexaoFB &c) {
    auto Desfazer = [&c] {
      try {
        fb::TTransacaoFB vDesfazer(c, true);
        vDesfazer.Executar("UPDATE versao SET ver_embkp = 0");
        vDesfazer.Commit();
      } catch (const std::exception &) {
        // Held by another run, or the database is gone: nothing to take back.
      }
    };
    auto vTrava = std::make_unique<fb::TTransacaoFB>(c, true);
    try {
      vTrava->Executar("UPDATE versao SET ver_embkp = 1");
    } catch (const fb::EConexaoPerdida &) {
      throw;
    } catch (const fb::EConflito &) {
      vTrava.reset();
      Desfazer();
      return false;
    } catch (...) {
      vTrava.reset();
      Desfazer();
      throw;
    }
    m.FTravaExecucao = std::move(vTrava);
    return true;
  });
}

void TdmDados::EncerrarExecucao() {
  TdmDados &m = Modulo();
  m.FExecucaoSemTrava = false;
  if (m.FTravaPerdida) {
    // The lock went with a dead connection: another run may hold the flag by
    // now, and only a flag nobody holds is cleared.
    m.FTravaPerdida = false;
    LiberarExecucaoAbandonada();
    return;
  }
  if (!m.FTravaExecucao) {
    AlterarStatusTabelaVersao(false);
    return;
  }
  // Whatever happens, the lock goes with the transaction; on an error the
  // flag stays set and the error reaches the run. The lock lived on its
  // attachment and cannot be used on another one.
  std::unique_ptr<fb::TTransacaoFB> vTrava = std::move(m.FTravaExecucao);
  try {
    m.FDConnection.Usar(
        [&vTrava](fb::TConexaoFB &) {
          vTrava->Executar("UPDATE versao SET ver_embkp = 0");
          vTrava->Commit();
          return 0;
        },
        false);
  } catch (const fb::EConexaoPerdida &) {
    // The server dropped the lock with the dead attachment (and the flag's
    // clearing with it, unless the commit went through): the flag is now
    // one left behind, cleared over a fresh connection unless another run
    // has taken it since.
    vTrava.reset();
    LiberarExecucaoAbandonada();
  }
}

void TdmDados::AbandonarExecucao() noexcept {
  if (!dmDados)
    return;
  dmDados->FExecucaoSemTrava = false;
  dmDados->FTravaPerdida = false;
  dmDados->FTravaExecucao.reset();
}

bool TdmDados::TomarExecucao(bool &pLiberado, const std::function<void(int)> &pPausa) {
  auto UltimaLinha = [] {
    TFDQuery q(Modulo().FDConnection);
    q.Add("SELECT MAX(bkp_codigo) FROM backup");
    q.Open();
    return q.Fields(0).IsNull() ? QString() : q.Fields(0).AsString();
  };
  const QString vUltimaAntes = UltimaLinha();
  for (int vTentativa = 1;; ++vTentativa) {
    // A set flag that no live run holds (its row lock went with the process
    // or connection that died, or with a run that failed in its last steps)
    // is released here, so that no run is refused for ever.
    bool vLivre = true;
    if (BackupEmExecucao()) {
      vLivre = LiberarExecucaoAbandonada();
      pLiberado = pLiberado || vLivre;
    }
    if (vLivre && IniciarExecucao()) {
      // A run that ended while this one waited (its row is written before
      // it lets the flag go) has just made the copy this one was to make.
      if (vTentativa > 1 && UltimaLinha() != vUltimaAntes) {
        EncerrarExecucao();
        pLiberado = false;
        return false;
      }
      return true;
    }
    if (vTentativa == cTentativasTomar)
      return false;
    pPausa(vTentativa);
  }
}

bool TdmDados::LiberarExecucaoAbandonada() {
  TdmDados &m = Modulo();
  if (m.FTravaExecucao || m.FExecucaoSemTrava)
    return false;
  return m.FDConnection.Usar([](fb::TConexaoFB &c) {
    try {
      fb::TTransacaoFB vLiberar(c, true);
      vLiberar.Executar("UPDATE versao SET ver_embkp = 0");
      vLiberar.Commit();
      return true;
    } catch (const fb::EConflito &) {
      return false;
    }
  });
}

bool TdmDados::TravaPerdida() { return Modulo().FTravaPerdida; }

bool TdmDados::ExecucaoViva() {
  TdmDados &m = Modulo();
  if (m.FTravaExecucao || m.FExecucaoSemTrava)
    return true;
  return m.FDConnection.Usar([](fb::TConexaoFB &c) {
    try {
      // A live run's lock is its uncommitted change of these rows; the
      // change of a run that died went with its connection.
      fb::TTransacaoFB vLer(c, true, true);
      vLer.Executar("SELECT ver_embkp FROM versao");
      return false;
    } catch (const fb::EConflito &) {
      return true;
    }
  });
}

QString TdmDados::CaminhoBackup1() {
  TFDQuery q(Modulo().FDConnection);
  q.Add("SELECT cfg_cambkp FROM cfg");
  q.Open();
  const QString r = q.Fields(0).AsString();
  q.Close();
  return r;
}

QString TdmDados::CaminhoBackup2() {
  TFDQuery q(Modulo().FDConnection);
  q.Add("SELECT con_valor FROM configuracaovalor WHERE con_nome = 'BACKUP_DESTINO2'");
  q.Open();
  const QString r = q.Fields(0).AsString();
  q.Close();
  return r;
}

QString TdmDados::ArquivoUltimaCopiaOk() {
  TFDQuery q(Modulo().FDConnection);
  q.Add("SELECT FIRST 1 bkp_arquiv FROM backup");
  q.Add(" WHERE bkp_status = " + QuotedStr(TextoDoResultado(TResultadoCopia::rcOk)));
  q.Add(" ORDER BY bkp_codigo DESC");
  q.Open();
  const QString r = q.IsEmpty() ? QString() : q.Fields(0).AsString();
  q.Close();
  return r;
}

QString TdmDados::GetCaminhoBancoDadosRede() {
  TFDQuery q(Modulo().FDConnection);
  q.Add("SELECT cfg_cambre FROM cfg");
  q.Open();
  const QString r = q.FieldByName("cfg_cambre").AsString();
  q.Close();
  return r;
}

QString TdmDados::GetCNPJ() {
  TFDQuery q(Modulo().FDConnection);
  q.Add("SELECT hot_cnpj");
  q.Add("  FROM hotel");
  q.Open();
  const QString r = q.FieldByName("hot_cnpj").AsString();
  q.Close();
  return r;
}

TDadosBackup TdmDados::GetDadosHotelBackup() {
  TFDQuery q(Modulo().FDConnection);
  q.Add("SELECT FIRST 1");
  q.Add("       h.hot_cnpj AS CNPJ");
  q.Add("     , h.hot_razsoc AS RazaoSocial");
  q.Add("     , b.bkp_dataou + b.bkp_horaou AS DateTime");
  q.Add("     , b.bkp_maquina AS Computador");
  q.Add("     , CASE WHEN b.bkp_status = " + QuotedStr(TextoDoResultado(TResultadoCopia::rcOk)));
  q.Add("       THEN 'O'");
  q.Add("       ELSE 'F'");
  q.Add("        END Status");
  q.Add("  FROM hotel h, backup b");
  q.Add(" ORDER BY b.bkp_codigo DESC");
  q.Open();
  TDadosBackup r;
  r.CNPJ = q.FieldByName("CNPJ").AsString();
  r.Fantasia = q.FieldByName("RazaoSocial").AsString();
  r.Data = regional::Formatar("yyyy/mm/dd hh:nn:ss", q.FieldByName("DateTime").AsDateTime());
  r.Computador = q.FieldByName("Computador").AsString();
  r.Status = q.FieldByName("Status").AsString();
  q.Close();
  return r;
}

TDadosCertificado TdmDados::GetDadosCertificado() {
  TDadosCertificado r;
  TFDQuery q(Modulo().FDConnection);
  auto Ler = [&q](const QString &pNome) {
    q.Clear();
    q.Add("SELECT con_valor");
    q.Add("  FROM configuracaovalor");
    q.Add(" WHERE con_nome = " + QuotedStr(pNome));
    q.Open();
    const QString v = ConvertDateTime(Trim(q.FieldByName("con_valor").AsString()));
    q.Close();
    return v;
  };
  QString v = Ler("NFE_CERTIFICADO_VALIDADE");
  if (!v.isEmpty())
    r.ValidadeNFeNFCe = v;
  v = Ler("NFSE_CERTIFICADO_VALIDADE");
  if (!v.isEmpty())
    r.ValidadeNFSe = v;
  return r;
}

QString TdmDados::ConvertDateTime(const QString &pDateTime) {
  if (Trim(pDateTime).isEmpty())
    return QString();
  // United States conventions: month/day/year, optional time, 12-hour with
  // AM/PM or 24-hour without.
  static const QRegularExpression vPadrao(
      R"(^\s*(\d{1,2})/(\d{1,2})/(\d{1,4})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?(?:\s*([AaPp][Mm]))?)?\s*$)");
  const auto m = vPadrao.match(pDateTime);
  const QString vErro = QString("'%1' is not a valid date and time").arg(pDateTime);
  if (!m.hasMatch())
    throw EErro(vErro);
  int vAno = m.captured(3).toInt();
  if (m.captured(3).size() <= 2)
    vAno += vAno < 50 ? 2000 : 1900;
  const QDate vData(vAno, m.captured(1).toInt(), m.captured(2).toInt());
  int h = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
  const int n = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
  const int s = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
  const QString vPeriodo = m.captured(7).toUpper();
  if (!vPeriodo.isEmpty()) {
    if (h < 1 || h > 12)
      throw EErro(vErro);
    h = (h % 12) + (vPeriodo == "PM" ? 12 : 0);
  }
  const QTime vHora(h, n, s);
  if (!vData.isValid() || !vHora.isValid())
    throw EErro(vErro);
  return Trim(regional::Formatar("yyyy/mm/dd hh:nn:ss", regional::DataHora(vData, vHora)));
}
