#include "uFirebird.h"

#include "uFirebirdRaii.h"

#include "uCodePage.h"
#include "uErro.h"
#include "uRegional.h"

#include <firebird/Interface.h>
#include <ibase.h>
#include <iberror.h>

#include <algorithm>
#include <initializer_list>

using namespace Firebird;

namespace fb {

namespace {

QByteArray ParaUtf8(const QString &s) { return s.toUtf8(); }

// The suite reads its text as Windows-1252: the connection speaks WIN1252, so
// a column of character set NONE receives Windows-1252 bytes and a WIN1252
// column the characters themselves. A character the code page lacks is sent
// as '?' rather than failing the statement.
constexpr const char *cCharsetConexao = "WIN1252";
// Character set numbers of the server.
constexpr unsigned cCsNone = 0;
constexpr unsigned cCsOctets = 1;

// NONE and OCTETS columns come as the bytes stored; the server converts any
// other to the connection's character set.
bool ComCharsetDeclarado(unsigned pCharset) {
  pCharset &= 0xFF; // the high byte may carry the collation
  return pCharset != cCsNone && pCharset != cCsOctets;
}

// A database parameter block with the account's name and password.
void Credenciais(TConstrutor &pDpb, ThrowStatusWrapper *w, const QString &pUsuario,
                 const QString &pSenha) {
  // Stored in the caller's holder before anything is inserted, so that the builder is disposed
  // even when an insert throws.
  pDpb.p = Master()->getUtilInterface()->getXpbBuilder(w, IXpbBuilder::DPB, nullptr, 0);
  pDpb.p->insertString(w, isc_dpb_user_name, ParaUtf8(pUsuario).constData());
  pDpb.p->insertString(w, isc_dpb_password, ParaUtf8(pSenha).constData());
}

// Needs the transaction that fetched the row to be still open, since a BLOB id is resolved within
// it.
QByteArray LerBlob(IAttachment *pAnexo, ITransaction *pTransacao, ISC_QUAD *pId,
                   ThrowStatusWrapper *w) {
  TLiberar<IBlob> vBlob;
  vBlob.p = pAnexo->openBlob(w, pTransacao, pId, 0, nullptr);
  QByteArray vBytes;
  char vBuffer[32768];
  for (;;) {
    unsigned vLidos = 0;
    int r = vBlob.p->getSegment(w, sizeof(vBuffer), vBuffer, &vLidos);
    // RESULT_SEGMENT means the buffer filled before the segment ended: the bytes count and the
    // next call goes on from there. A segment of 40000 bytes comes as 32768 and then 7232.
    if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT)
      vBytes.append(vBuffer, int(vLidos));
    else
      break;
  }
  vBlob.p->close(w);
  // A close that succeeds has already released the object, so the helper must forget it; when
  // close throws, the helper still holds it and releases it.
  vBlob.Soltar();
  return vBytes;
}

// The part passed as null keeps its default: a date alone gets midnight, a time alone falls on
// 1899-12-30.
QDateTime Decodificar(ISC_DATE *pData, ISC_TIME *pHora) {
  IUtil *u = Master()->getUtilInterface();
  unsigned y = 1899, m = 12, d = 30, hh = 0, mm = 0, ss = 0, fr = 0;
  if (pData)
    u->decodeDate(*pData, &y, &m, &d);
  if (pHora)
    u->decodeTime(*pHora, &hh, &mm, &ss, &fr);
  // The server counts fractions in ten-thousandths of a second, so 1234 becomes 123 ms.
  return regional::DataHora(QDate(int(y), int(m), int(d)),
                            QTime(int(hh), int(mm), int(ss), int(fr / 10)));
}

// Works in three steps: the column's type, then its value, then the text form. Expects a fresh
// TValor, because a null column returns after the first step and leaves the other fields as they
// were.
void LerCampo(TValor &v, IMessageMetadata *pMeta, unsigned i, const unsigned char *pBuffer,
              IAttachment *pAnexo, ITransaction *pTransacao, ThrowStatusWrapper *w) {
  const unsigned char *p = pBuffer + pMeta->getOffset(w, i);
  v.Nulo = *reinterpret_cast<const short *>(pBuffer + pMeta->getNullOffset(w, i)) != 0;
  // The lowest bit of the type code only says that the column may be null; it is cleared so that
  // the cases below match.
  const unsigned vTipo = pMeta->getType(w, i) & ~1u;
  const int vEscala = pMeta->getScale(w, i);
  // Exact decimals travel as whole numbers with a negative scale: 12345 with scale -2 is divided
  // by 10 twice and becomes the Real 123.45. With scale 0 the number stays an Inteiro.
  auto Inteiro = [&](qint64 x) {
    if (vEscala < 0) {
      v.Tipo = TValor::TTipo::Real;
      double f = double(x);
      for (int k = 0; k < -vEscala; ++k)
        f /= 10;
      v.Real = f;
    } else {
      v.Tipo = TValor::TTipo::Inteiro;
      v.Inteiro = x;
    }
  };
  switch (vTipo) {
  case SQL_TEXT:
  case SQL_VARYING:
  case SQL_BLOB:
    v.Tipo = TValor::TTipo::Texto;
    break;
  case SQL_SHORT:
  case SQL_LONG:
  case SQL_INT64:
  case SQL_BOOLEAN:
    v.Tipo = TValor::TTipo::Inteiro;
    break;
  case SQL_FLOAT:
  case SQL_DOUBLE:
  case SQL_D_FLOAT:
    v.Tipo = TValor::TTipo::Real;
    break;
  case SQL_TIMESTAMP:
  case SQL_TYPE_DATE:
  case SQL_TYPE_TIME:
    v.Tipo = TValor::TTipo::DataHora;
    break;
  // A non-null column of a type not listed above ends with Nulo false, no value and empty text.
  default:
    v.Tipo = TValor::TTipo::Nenhum;
  }
  if (v.Nulo)
    return;
  switch (vTipo) {
  case SQL_TEXT: {
    // CHAR columns come padded with blanks; the program never wants them.
    v.Bytes = QByteArray(reinterpret_cast<const char *>(p), int(pMeta->getLength(w, i)));
    while (v.Bytes.endsWith(' '))
      v.Bytes.chop(1);
    break;
  }
  case SQL_VARYING: {
    // A VARYING field starts with its length in two bytes and the text follows, so blanks at its
    // end are data and stay.
    auto n = *reinterpret_cast<const unsigned short *>(p);
    v.Bytes = QByteArray(reinterpret_cast<const char *>(p + 2), n);
    break;
  }
  case SQL_BLOB: {
    // The row holds only the BLOB's id; the content takes further calls to the server.
    ISC_QUAD vId = *reinterpret_cast<const ISC_QUAD *>(p);
    v.Bytes = LerBlob(pAnexo, pTransacao, &vId, w);
    break;
  }
  case SQL_SHORT:
    Inteiro(*reinterpret_cast<const short *>(p));
    break;
  case SQL_LONG:
    Inteiro(*reinterpret_cast<const int32_t *>(p));
    break;
  case SQL_INT64:
    Inteiro(*reinterpret_cast<const int64_t *>(p));
    break;
  case SQL_BOOLEAN:
    v.Inteiro = *p ? 1 : 0;
    break;
  case SQL_FLOAT:
    v.Real = *reinterpret_cast<const float *>(p);
    break;
  case SQL_DOUBLE:
  case SQL_D_FLOAT:
    v.Real = *reinterpret_cast<const double *>(p);
    break;
  case SQL_TIMESTAMP: {
    auto *ts = reinterpret_cast<const ISC_TIMESTAMP *>(p);
    ISC_DATE d = ts->timestamp_date;
    ISC_TIME t = ts->timestamp_time;
    v.DataHora = Decodificar(&d, &t);
    break;
  }
  case SQL_TYPE_DATE: {
    ISC_DATE d = *reinterpret_cast<const ISC_DATE *>(p);
    v.DataHora = Decodificar(&d, nullptr);
    break;
  }
  case SQL_TYPE_TIME: {
    ISC_TIME t = *reinterpret_cast<const ISC_TIME *>(p);
    v.DataHora = Decodificar(nullptr, &t);
    break;
  }
  default:
    break;
  }
  // A column of a declared character set comes in the connection's code
  // page, text BLOBs included. The bytes of a NONE column are what the writer
  // stored: UTF-8 when they are valid UTF-8 (rows of earlier versions of the
  // program, which spoke UTF-8), Windows-1252 otherwise.
  if (v.Tipo == TValor::TTipo::Texto)
    v.Texto = ComCharsetDeclarado(pMeta->getCharSet(w, i)) ? plataforma::DeAnsi(v.Bytes)
                                                           : plataforma::TextoDoBanco(v.Bytes);
  else if (v.Tipo == TValor::TTipo::Real || v.Tipo == TValor::TTipo::Inteiro)
    v.Texto =
        v.Tipo == TValor::TTipo::Inteiro ? QString::number(v.Inteiro) : QString::number(v.Real);
}

} // namespace

IMaster *Master() { return fb_get_master_interface(); }

QString VersaoCliente() {
  // The interface's major and minor version, then the library's own text,
  // whose first numbers are the old API's, not Firebird's.
  const unsigned v = Master()->getUtilInterface()->getClientVersion();
  char vTexto[256] = {};
  isc_get_client_version(vTexto);
  return QString("%1.%2 (%3)").arg(v >> 8).arg(v & 0xFF).arg(QString::fromLatin1(vTexto));
}

void RecusarEncerramentoPorSinal() {
  ISC_STATUS_ARRAY vStatus{};
  // In the confirmation phase a non-zero answer refuses the shutdown. Only the signal reason gets
  // 1; a shutdown for any other reason gets 0 and goes ahead.
  fb_shutdown_callback(
      vStatus,
      [](const int pMotivo, const int, void *) { return pMotivo == fb_shutrsn_signal ? 1 : 0; },
      fb_shut_confirmation, nullptr);
}

QString TextoDoStatus(IStatus *pStatus) {
  char vBuffer[4096];
  Master()->getUtilInterface()->formatStatus(vBuffer, sizeof(vBuffer), pStatus);
  return plataforma::TextoDoBanco(QByteArray(vBuffer)).trimmed();
}

QString TextoDoErro(const FbException &e) { return TextoDoStatus(e.getStatus()); }

namespace {
// Searches the whole vector, not just its first code, because the telling code may stand behind a
// more general one. For (gds, code), (cstring, length, address), end, the walk advances 2 words,
// then 3, then stops.
bool TemCodigo(const FbException &e, std::initializer_list<intptr_t> pCodigos) {
  // A status vector is (kind, value) pairs, three words for a counted string.
  for (const intptr_t *v = e.getStatus()->getErrors(); v && v[0] != isc_arg_end;
       v += v[0] == isc_arg_cstring ? 3 : 2)
    if (v[0] == isc_arg_gds && std::find(pCodigos.begin(), pCodigos.end(), v[1]) != pCodigos.end())
      return true;
  return false;
}

// The codes with which the client reports an attachment that can no longer
// be used.
bool ConexaoPerdida(const FbException &e) {
  return TemCodigo(e, {isc_network_error, isc_net_read_err, isc_net_write_err, isc_conn_lost,
                       isc_lost_db_connection, isc_shutdown, isc_att_shutdown, isc_bad_db_handle});
}

// A lost connection is tested first, so it wins when the vector also carries a conflict code.
// pTalvezGravado reaches the caller only with that error.
[[noreturn]] void Lancar(const FbException &e, bool pTalvezGravado = false) {
  if (ConexaoPerdida(e))
    throw EConexaoPerdida(TextoDoErro(e), pTalvezGravado);
  if (TemCodigo(e, {isc_lock_conflict, isc_update_conflict, isc_deadlock}))
    throw EConflito(TextoDoErro(e));
  throw EErro(TextoDoErro(e));
}
} // namespace

TConexaoFB::TConexaoFB() = default;
TConexaoFB::~TConexaoFB() { Desconectar(); }

void TConexaoFB::Conectar(const QString &pBanco, const QString &pUsuario, const QString &pSenha) {
  Desconectar();
  TStatus s;
  try {
    TConstrutor vDpb;
    Credenciais(vDpb, &s.Wrapper, pUsuario, pSenha);
    vDpb.p->insertString(&s.Wrapper, isc_dpb_lc_ctype, cCharsetConexao);
    vDpb.p->insertInt(&s.Wrapper, isc_dpb_utf8_filename, 1);
    TLiberar<IProvider> vProvedor;
    vProvedor.p = Master()->getDispatcher();
    FAnexo = vProvedor.p->attachDatabase(&s.Wrapper, ParaUtf8(pBanco).constData(),
                                         vDpb.p->getBufferLength(&s.Wrapper),
                                         vDpb.p->getBuffer(&s.Wrapper));
  } catch (const FbException &e) {
    // A server that cannot be reached is told from one that answers with a
    // refusal (password, missing database).
    if (TemCodigo(e, {isc_network_error}))
      throw EServidorInacessivel(TextoDoErro(e));
    using M = EAnexoRecusado::TMotivo;
    throw EAnexoRecusado(TextoDoErro(e), TemCodigo(e, {isc_login})      ? M::Login
                                         : TemCodigo(e, {isc_io_error}) ? M::Arquivo
                                                                        : M::Outro);
  }
}

// Can be called repeatedly: the pointer is null afterwards, whether or not the server answered.
void TConexaoFB::Desconectar() noexcept {
  if (!FAnexo)
    return;
  TStatus s;
  try {
    FAnexo->detach(&s.Wrapper);
  } catch (const FbException &) {
    // Only a successful detach gives the handle up, so after a failure it is released here.
    FAnexo->release();
  }
  FAnexo = nullptr;
}

TResultado TConexaoFB::Executar(const QString &pSql) {
  if (!FAnexo)
    throw EErro("Sem conexão com o banco de dados.");
  // Waits for a row locked by another transaction instead of raising a conflict at once. If the
  // statement or the commit throws, the destructor rolls back.
  TTransacaoFB vTransacao(*this, false);
  TResultado r = vTransacao.Executar(pSql);
  vTransacao.Commit();
  return r;
}

TTransacaoFB::TTransacaoFB(TConexaoFB &pConexao, bool pSemEspera, bool pRecusarPendentes)
    : FAnexo(pConexao.Anexo()) {
  if (!FAnexo)
    throw EErro("Sem conexão com o banco de dados.");
  TStatus s;
  try {
    TConstrutor vTpb;
    vTpb.p = Master()->getUtilInterface()->getXpbBuilder(&s.Wrapper, IXpbBuilder::TPB, nullptr, 0);
    vTpb.p->insertTag(&s.Wrapper, pRecusarPendentes ? isc_tpb_read : isc_tpb_write);
    vTpb.p->insertTag(&s.Wrapper, isc_tpb_read_committed);
    // Decides what a read does on a row with an uncommitted change: rec_version yields the last
    // committed version, no_rec_version treats the change as a conflict. The next tag then chooses
    // between failing at once and waiting for the other transaction.
    vTpb.p->insertTag(&s.Wrapper, pRecusarPendentes ? isc_tpb_no_rec_version : isc_tpb_rec_version);
    vTpb.p->insertTag(&s.Wrapper, pSemEspera ? isc_tpb_nowait : isc_tpb_wait);
    FTransacao = FAnexo->startTransaction(&s.Wrapper, vTpb.p->getBufferLength(&s.Wrapper),
                                          vTpb.p->getBuffer(&s.Wrapper));
  } catch (const FbException &e) {
    Lancar(e);
  }
}

void TTransacaoFB::Soltar() noexcept {
  if (FTransacao)
    FTransacao->release();
  FTransacao = nullptr;
}

TTransacaoFB::~TTransacaoFB() { Rollback(); }

// Does nothing once the transaction has ended, which lets the destructor call it after a
// successful Commit.
void TTransacaoFB::Rollback() noexcept {
  if (!FTransacao)
    return;
  TStatus s;
  try {
    FTransacao->rollback(&s.Wrapper);
  } catch (const FbException &) {
    FTransacao->release();
  }
  FTransacao = nullptr;
}

void TTransacaoFB::Commit() {
  if (!FTransacao)
    return;
  TStatus s;
  try {
    FTransacao->commit(&s.Wrapper);
    FTransacao = nullptr;
  } catch (const FbException &e) {
    // Only a dead attachment costs the handle here. After any other failure the transaction stays
    // active and the destructor rolls it back.
    if (ConexaoPerdida(e))
      Soltar();
    // After an UPDATE, a commit cut off by the network raises EConexaoPerdida with TalvezGravado
    // true, and Usar does not run the work again; after SELECTs alone it is false and Usar may.
    Lancar(e, FGravou);
  }
}

// Keeps at most one row, and the transaction stays open afterwards so that its owner can run more
// statements in it.
TResultado TTransacaoFB::Executar(const QString &pSql) {
  if (!FTransacao)
    throw EErro("Transação encerrada.");
  TStatus s;
  ThrowStatusWrapper *w = &s.Wrapper;
  TResultado r;
  try {
    TLiberar<IStatement> vComando;
    // The whole text in the connection's code page; its length is given, so
    // no character (a NUL included) can cut it short.
    const QByteArray vSql = plataforma::ParaAnsi(pSql);
    vComando.p = FAnexo->prepare(w, FTransacao, unsigned(vSql.size()), vSql.constData(),
                                 SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
    TLiberar<IMessageMetadata> vMeta;
    vMeta.p = vComando.p->getOutputMetadata(w);
    const unsigned vColunas = vMeta.p->getCount(w);
    const unsigned vTipo = vComando.p->getType(w);
    if (vTipo == isc_info_sql_stmt_select || vTipo == isc_info_sql_stmt_select_for_upd) {
      // Names are filled in before the fetch, so an empty result still has its columns, each of
      // them null.
      for (unsigned i = 0; i < vColunas; ++i) {
        TValor v;
        v.Nome = plataforma::TextoDoBanco(vMeta.p->getAlias(w, i));
        r.Campos.push_back(v);
      }
      std::vector<unsigned char> vBuffer(vMeta.p->getMessageLength(w));
      TLiberar<IResultSet> vCursor;
      vCursor.p = vComando.p->openCursor(w, FTransacao, nullptr, nullptr, vMeta.p, 0);
      if (vCursor.p->fetchNext(w, vBuffer.data()) == IStatus::RESULT_OK) {
        r.TemLinha = true;
        for (unsigned i = 0; i < vColunas; ++i)
          LerCampo(r.Campos[int(i)], vMeta.p, i, vBuffer.data(), FAnexo, FTransacao, w);
      }
      vCursor.p->close(w);
      vCursor.Soltar();
    } else {
      // Set before the statement runs and for everything but a SELECT, whether or not rows change.
      FGravou = true;
      // A statement with a RETURNING clause has output columns and needs a buffer to receive them,
      // though the values are not passed on; a plain UPDATE has none and gets null pointers.
      std::vector<unsigned char> vBuffer(vColunas ? vMeta.p->getMessageLength(w) : 0);
      vComando.p->execute(w, FTransacao, nullptr, nullptr, vColunas ? vMeta.p : nullptr,
                          vColunas ? vBuffer.data() : nullptr);
      r.Afetados = vComando.p->getAffectedRecords(w);
    }
    vComando.p->free(w);
    vComando.Soltar();
  } catch (const FbException &e) {
    // Without its handle the destructor has nothing to roll back on the dead attachment.
    // TalvezGravado stays false even after an UPDATE, since nothing had been committed.
    if (ConexaoPerdida(e))
      Soltar();
    Lancar(e);
  }
  return r;
}

void TConexaoFB::CriarBanco(const QString &pBanco, const QString &pUsuario, const QString &pSenha,
                            const QString &pCharset) {
  TStatus s;
  try {
    TConstrutor vDpb;
    Credenciais(vDpb, &s.Wrapper, pUsuario, pSenha);
    vDpb.p->insertString(&s.Wrapper, isc_dpb_set_db_charset, ParaUtf8(pCharset).constData());
    vDpb.p->insertInt(&s.Wrapper, isc_dpb_sql_dialect, 3);
    vDpb.p->insertInt(&s.Wrapper, isc_dpb_page_size, 8192);
    TLiberar<IProvider> vProvedor;
    vProvedor.p = Master()->getDispatcher();
    // Creating a database also attaches to it, so the new attachment has to be detached.
    IAttachment *a = vProvedor.p->createDatabase(&s.Wrapper, ParaUtf8(pBanco).constData(),
                                                 vDpb.p->getBufferLength(&s.Wrapper),
                                                 vDpb.p->getBuffer(&s.Wrapper));
    try {
      a->detach(&s.Wrapper);
    } catch (const FbException &) {
      a->release();
      // Goes on to the outer handler, which turns it into EErro; the database has been created by
      // then.
      throw;
    }
  } catch (const FbException &e) {
    throw EErro(TextoDoErro(e));
  }
}

} // namespace fb
