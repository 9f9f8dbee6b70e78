#include "uClienteS3.h"

#include "uCurlRemoto.h"
#include "uErro.h"
#include "uTextosArquivo.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMap>
#include <QUrl>
#include <QXmlStreamReader>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <curl/curl.h>
#include <mutex>
#include <thread>

namespace {
// A store that does not answer costs at most about a minute per request:
// the connection (TCP and TLS) within 20 s, then no transfer may stand
// still for 30 s, and a request without a body ends within 60 s.
constexpr long cTempoConexao = 20;
constexpr long cTempoParado = 30;
constexpr long cTempoComando = 60;
// Aborting an upload after a stop request: the user is waiting.
constexpr long cTempoAbortarParado = 3;
constexpr int cPausaRepeticaoMs = 2000;
// S3 numbers parts from 1 to 10,000, so the part size has to grow with the file: 16 MiB parts
// reach 156.25 GiB. One part at a time is held in memory, which the upper limit bounds at 64 MiB.
constexpr qint64 cParteMinima = qint64(16) << 20;
constexpr qint64 cParteMaxima = qint64(64) << 20;
constexpr qint64 cMaximoPartes = 10000;
// Listings and error texts only: 8 MiB is tens of thousands of objects.
constexpr qsizetype cRespostaMaxima = qsizetype(8) << 20;

using remoto::Andamento;
using remoto::TAndamento;

// The read position within a request body. The bytes are borrowed and must stay alive until the
// transfer ends.
struct TCorpoEnviado {
  const QByteArray *Dados = nullptr;
  qint64 Posicao = 0;
};

// Called from inside libcurl: nothing may be thrown through these.
size_t Ler(char *pDestino, size_t pTamanho, size_t pQuantidade, void *pCorpo) noexcept {
  auto *c = static_cast<TCorpoEnviado *>(pCorpo);
  // Gives libcurl no more than it has room for and no more than is left. Once everything is sent n
  // is 0, which libcurl takes as the end of the body.
  const qint64 n = std::min<qint64>(qint64(pTamanho * pQuantidade), c->Dados->size() - c->Posicao);
  std::memcpy(pDestino, c->Dados->constData() + c->Posicao, size_t(n));
  c->Posicao += n;
  return size_t(n);
}

// libcurl calls this when it has to send the body again, for instance after a reused connection
// turned out to be closed. Only absolute positions within the body are accepted; its very end
// counts as valid.
int Posicionar(void *pCorpo, curl_off_t pPosicao, int pOrigem) noexcept {
  auto *c = static_cast<TCorpoEnviado *>(pCorpo);
  if (pOrigem != SEEK_SET || pPosicao < 0 || pPosicao > c->Dados->size())
    return CURL_SEEKFUNC_FAIL;
  c->Posicao = qint64(pPosicao);
  return CURL_SEEKFUNC_OK;
}

// Gets one header line per call. Any return value other than n makes libcurl abort the transfer,
// which is how the catch below reports a failure.
size_t JuntarCabecalho(char *pDados, size_t pTamanho, size_t pQuantidade, void *pDestino) noexcept {
  auto *vCabecalhos = static_cast<QMap<QByteArray, QByteArray> *>(pDestino);
  const size_t n = pTamanho * pQuantidade;
  try {
    const QByteArray vLinha(pDados, qsizetype(n));
    // A new response (after "100 Continue"): its headers replace the last.
    if (vLinha.startsWith("HTTP/"))
      vCabecalhos->clear();
    // Splits at the first colon only, so a time such as 07:28:00 in the value stays whole. The
    // status line and the closing blank line have no name before a colon and are passed over.
    // Names go to lower case because HTTP ignores their case and the lookups here use "etag" and
    // the like.
    const qsizetype i = vLinha.indexOf(':');
    if (i > 0)
      vCabecalhos->insert(vLinha.left(i).trimmed().toLower(), vLinha.mid(i + 1).trimmed());
    return n;
  } catch (...) {
    return 0;
  }
}

QString MotivoDaFalha(CURLcode pCodigo, const QString &pDetalhe) {
  switch (pCodigo) {
  case CURLE_COULDNT_RESOLVE_HOST:
  case CURLE_COULDNT_CONNECT:
    return "Armazenamento de objetos inalcançável: " + pDetalhe;
  // libcurl gives this one code for the connection limit, the stall limit and the total limit
  // alike.
  case CURLE_OPERATION_TIMEDOUT:
    return "O armazenamento de objetos deixou de responder: " + pDetalhe;
  case CURLE_SEND_ERROR:
  case CURLE_RECV_ERROR:
  case CURLE_GOT_NOTHING:
  case CURLE_PARTIAL_FILE:
    return "A conexão com o armazenamento de objetos caiu: " + pDetalhe;
  case CURLE_PEER_FAILED_VERIFICATION:
  case CURLE_SSL_CONNECT_ERROR:
  case CURLE_SSL_CACERT_BADFILE:
    return "O certificado do armazenamento de objetos não foi aceito: " + pDetalhe;
  default:
    return "Falha na conexão com o armazenamento de objetos: " + pDetalhe;
  }
}

// The text of the first element named pNome in an XML document.
QString Elemento(const QByteArray &pXml, const QString &pNome) {
  QXmlStreamReader r(pXml);
  while (!r.atEnd()) {
    r.readNext();
    if (r.isStartElement() && r.name() == pNome)
      return r.readElementText(QXmlStreamReader::SkipChildElements);
  }
  // Also reached for an empty body or text that is not XML: the reader stops at its first error
  // and the caller sees an empty string.
  return {};
}

// Brings an ETag to the form QByteArray::toHex gives, so the two can be compared directly: "9E10"
// in quotes becomes 9e10 without them.
QString SemAspas(QByteArray pETag) {
  if (pETag.size() >= 2 && pETag.startsWith('"') && pETag.endsWith('"'))
    pETag = pETag.mid(1, pETag.size() - 2);
  return QString::fromLatin1(pETag).toLower();
}

QDateTime DataIso(const QString &pTexto) {
  QDateTime v = QDateTime::fromString(pTexto.trimmed(), Qt::ISODateWithMs);
  if (!v.isValid()) {
    // Some stores write nanoseconds: keep the milliseconds.
    QString t = pTexto.trimmed();
    // On this second try everything from the full stop on is replaced by Z, so 10:20:30.123456789Z
    // is read as 10:20:30 UTC. Text that still does not parse, an empty one included, gives an
    // invalid date.
    const qsizetype vPonto = t.indexOf(u'.');
    if (vPonto > 0)
      t = t.left(vPonto) + "Z";
    v = QDateTime::fromString(t, Qt::ISODate);
  }
  return v;
}

// Leaves only letters, digits and - . _ ~ unescaped, the set the AWS signature expects, plus the
// characters in pManter. "a b/c" becomes a%20b%2Fc, or a%20b/c when the slash is kept.
QByteArray Codificar(const QString &pTexto, const QByteArray &pManter = {}) {
  return QUrl::toPercentEncoding(pTexto, pManter);
}
} // namespace

struct TClienteS3::TDados {
  TConfigS3 Config;
  // Borrowed from the constructor's caller, so it must outlive the client.
  const TCancelamento *Cancelamento = nullptr;
  CURL *Curl = nullptr;
  QByteArray Assinatura, Usuario, Senha, Ca;
  // Also runs when the constructor raises, as F is already built by then; Curl may still be null.
  ~TDados() {
    if (Curl)
      curl_easy_cleanup(Curl);
  }

  struct TResposta {
    long Codigo = 0;
    QByteArray Corpo;
    QMap<QByteArray, QByteArray> Cabecalhos; // names in lower case
  };
  // Corpo points at the caller's bytes, which must stay alive and unchanged until Executar
  // returns, including the second try of DuasVezes.
  struct TPedido {
    QByteArray Metodo = "GET";
    QString Chave; // relative to the prefix; "" is the bucket itself
    // This flag, not an empty Chave, selects the bucket's own URL; with an empty Chave alone the
    // URL would name the prefix.
    bool NoBucket = false;
    // Already encoded and in the order of the names (the signature's
    // canonical form).
    QByteArray Consulta;
    QList<QByteArray> Cabecalhos;
    const QByteArray *Corpo = nullptr;
    long TempoTotal = cTempoComando; // 0: bounded by the stall time only
    // False cuts the request off from the stop request and shortens the stall limit to 3 s.
    // Abortar needs this, since it must still get through after the user has cancelled.
    bool Cancelavel = true;
  };

  // The bucket goes in the path, not in the host name: bucket "b", prefix "p/" and key "a b.zip"
  // give the path /b/p/a%20b.zip. A slash is added after Endpoint, which is therefore expected
  // without one.
  QByteArray Url(const TPedido &p) const {
    QByteArray v = Config.Endpoint.toUtf8() + '/' + Config.Bucket.toUtf8();
    if (!p.NoBucket)
      v += '/' + Codificar(Config.Prefixo + p.Chave, "/");
    else
      v += '/';
    if (!p.Consulta.isEmpty())
      v += '?' + p.Consulta;
    return v;
  }

  // Runs one request; raises EErro when it could not be made (the HTTP
  // status is the caller's to judge).
  TResposta Executar(const TPedido &p) {
    TResposta r;
    char vErro[CURL_ERROR_SIZE] = {};
    TAndamento vAndamento{p.Cancelavel ? Cancelamento : nullptr};
    TCorpoEnviado vCorpo{p.Corpo, 0};
    curl_slist *vLista = nullptr;
    // Holds a reference because vLista is still null here and is set by the appends below. The
    // list is freed on return and on every throw.
    struct TLiberar {
      curl_slist *&L;
      ~TLiberar() { curl_slist_free_all(L); }
    } vGuarda{vLista};
    // The body's hash is not signed: Content-MD5 guards the bytes.
    vLista = curl_slist_append(vLista, "x-amz-content-sha256: UNSIGNED-PAYLOAD");
    for (const QByteArray &c : p.Cabecalhos)
      vLista = curl_slist_append(vLista, c.constData());
    const QByteArray vUrl = Url(p);

    // Clears the options of the previous request, so a HEAD or an upload leaves no trace in the
    // next one. Open connections survive the reset, which spares a new TLS handshake for each
    // part.
    curl_easy_reset(Curl);
    curl_easy_setopt(Curl, CURLOPT_URL, vUrl.constData());
    curl_easy_setopt(Curl, CURLOPT_ERRORBUFFER, vErro);
    // Keeps libcurl from using signals for its timeouts, which is unsuitable in a program with
    // several threads.
    curl_easy_setopt(Curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(Curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // libcurl computes the Signature V4 itself, taking the user name as the access key and the
    // password as the secret key.
    curl_easy_setopt(Curl, CURLOPT_AWS_SIGV4, Assinatura.constData());
    curl_easy_setopt(Curl, CURLOPT_USERNAME, Usuario.constData());
    curl_easy_setopt(Curl, CURLOPT_PASSWORD, Senha.constData());
    if (!Ca.isEmpty())
      curl_easy_setopt(Curl, CURLOPT_CAINFO, Ca.constData());
    curl_easy_setopt(Curl, CURLOPT_HTTPHEADER, vLista);
    curl_easy_setopt(Curl, CURLOPT_CONNECTTIMEOUT, cTempoConexao);
    curl_easy_setopt(Curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(Curl, CURLOPT_LOW_SPEED_TIME,
                     p.Cancelavel ? cTempoParado : cTempoAbortarParado);
    // Without this option libcurl sets no total limit, so a large body may take as long as it
    // needs while bytes keep moving.
    if (p.TempoTotal > 0)
      curl_easy_setopt(Curl, CURLOPT_TIMEOUT, p.TempoTotal);
    // libcurl calls the progress function only when NOPROGRESS is off, and a stop request
    // interrupts a running transfer through that function.
    curl_easy_setopt(Curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(Curl, CURLOPT_XFERINFOFUNCTION, Andamento);
    curl_easy_setopt(Curl, CURLOPT_XFERINFODATA, &vAndamento);
    curl_easy_setopt(Curl, CURLOPT_WRITEFUNCTION, remoto::Juntar<cRespostaMaxima>);
    curl_easy_setopt(Curl, CURLOPT_WRITEDATA, &r.Corpo);
    curl_easy_setopt(Curl, CURLOPT_HEADERFUNCTION, JuntarCabecalho);
    curl_easy_setopt(Curl, CURLOPT_HEADERDATA, &r.Cabecalhos);
    // Naming HEAD as a custom method would leave libcurl waiting for a body that never comes.
    if (p.Metodo == "HEAD") {
      curl_easy_setopt(Curl, CURLOPT_NOBODY, 1L);
    } else if (p.Metodo == "PUT") {
      static const QByteArray cVazio;
      // Ler and the size below dereference Dados, so a PUT without a body still needs an empty
      // array to point at.
      if (!vCorpo.Dados)
        vCorpo.Dados = &cVazio;
      curl_easy_setopt(Curl, CURLOPT_UPLOAD, 1L);
      curl_easy_setopt(Curl, CURLOPT_READFUNCTION, Ler);
      curl_easy_setopt(Curl, CURLOPT_READDATA, &vCorpo);
      curl_easy_setopt(Curl, CURLOPT_SEEKFUNCTION, Posicionar);
      curl_easy_setopt(Curl, CURLOPT_SEEKDATA, &vCorpo);
      // With the size known libcurl sends a Content-Length instead of a chunked body.
      curl_easy_setopt(Curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(vCorpo.Dados->size()));
      curl_easy_setopt(Curl, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
    } else if (p.Metodo == "POST") {
      curl_easy_setopt(Curl, CURLOPT_POST, 1L);
      // libcurl does not copy these bytes. The empty string matters too: with a null pointer
      // libcurl would ask the read callback for the body.
      curl_easy_setopt(Curl, CURLOPT_POSTFIELDS, p.Corpo ? p.Corpo->constData() : "");
      curl_easy_setopt(Curl, CURLOPT_POSTFIELDSIZE_LARGE,
                       curl_off_t(p.Corpo ? p.Corpo->size() : 0));
    } else if (p.Metodo != "GET") {
      curl_easy_setopt(Curl, CURLOPT_CUSTOMREQUEST, p.Metodo.constData());
    }
    const CURLcode vCodigo = curl_easy_perform(Curl);
    // The handle outlives this call, while vErro and the header list are local to it, so the
    // handle must let go of both.
    curl_easy_setopt(Curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(Curl, CURLOPT_HTTPHEADER, nullptr);
    if (vCodigo != CURLE_OK) {
      // An aborted callback counts as a stop only if a stop was really requested; otherwise it is
      // reported as a failed connection.
      if (vCodigo == CURLE_ABORTED_BY_CALLBACK && vAndamento.Cancelamento &&
          vAndamento.Cancelamento->Cancelado())
        throw ECancelado();
      throw EErro(MotivoDaFalha(vCodigo, vErro[0]
                                             ? QString::fromUtf8(vErro).trimmed()
                                             : QString::fromUtf8(curl_easy_strerror(vCodigo))));
    }
    curl_easy_getinfo(Curl, CURLINFO_RESPONSE_CODE, &r.Codigo);
    return r;
  }

  // The store's refusal in the program's words, with S3's code and message.
  [[noreturn]] void Recusar(const TResposta &r, const QString &pNome) const {
    // The answer to a HEAD has no body, so both texts are empty then and the detail reads "HTTP
    // 403 sem código".
    const QString vCodigo = Elemento(r.Corpo, "Code");
    const QString vMensagem = Elemento(r.Corpo, "Message");
    // The two texts go in through one arg call, which replaces both places in a single pass; a
    // percent sign and digit inside the store's message are left alone.
    const QString vDetalhe = QString("HTTP %1 %2%3")
                                 .arg(r.Codigo)
                                 .arg(vCodigo.isEmpty() ? QString("sem código") : vCodigo,
                                      vMensagem.isEmpty() ? QString() : ": " + vMensagem);
    // Has to come before the general 403 test: S3 answers a wrong key or signature with 403 as
    // well, which would then be blamed on permissions.
    if (vCodigo == "SignatureDoesNotMatch" || vCodigo == "InvalidAccessKeyId" ||
        vCodigo == "AuthorizationHeaderMalformed")
      throw EErro("O armazenamento de objetos recusou a chave de [REMOTO_S3] (CHAVE_ACESSO ou "
                  "CHAVE_SECRETA): " +
                  vDetalhe);
    if (vCodigo == "NoSuchBucket")
      throw EErro(QString("O bucket \"%1\" não existe no armazenamento de objetos: %2")
                      .arg(Config.Bucket, vDetalhe));
    if (r.Codigo == 403)
      throw EErro(QString("O armazenamento de objetos recusou o pedido sobre \"%1\" (permissão "
                          "da chave ou do bucket): %2")
                      .arg(pNome, vDetalhe));
    throw EErro(QString("O armazenamento de objetos recusou o pedido sobre \"%1\": %2")
                    .arg(pNome, vDetalhe));
  }

  // For requests where nothing but success will do. Callers that can accept a 404, such as
  // Consultar and Abortar, use Executar and judge the status themselves.
  TResposta Exigir(const TPedido &p, const QString &pNome) {
    TResposta r = Executar(p);
    // CompleteMultipartUpload may answer 200 with an error in the body.
    if (r.Codigo < 200 || r.Codigo > 299 || r.Corpo.contains("<Error>"))
      Recusar(r, pNome);
    return r;
  }

  // Once more after any failure but a stop, after a short pause: a dropped
  // connection or a busy store should not cost the night's copy.
  template <class F> auto DuasVezes(F pFazer) {
    // pFazer must be repeatable. The requests passed here are, because Executar starts reading the
    // body at position 0 each time. An error from the second try goes to the caller.
    try {
      return pFazer();
    } catch (const ECancelado &) {
      throw;
    } catch (const std::exception &) {
      // The 2 s pause is taken in 20 slices of 100 ms, so a stop request is noticed within about a
      // tenth of a second.
      for (int i = 0; i < cPausaRepeticaoMs / 100; ++i) {
        VerificarCancelamento(Cancelamento);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      VerificarCancelamento(Cancelamento);
      return pFazer();
    }
  }

  QByteArray Retencao() const {
    if (Config.DiasRetencao <= 0)
      return {};
    return QDateTime::currentDateTimeUtc()
        .addDays(Config.DiasRetencao)
        .toString("yyyy-MM-ddTHH:mm:ssZ")
        .toLatin1();
  }
  QList<QByteArray> CabecalhosTrava() const { return CabecalhosTrava(Retencao()); }
  static QList<QByteArray> CabecalhosTrava(const QByteArray &pAte) {
    if (pAte.isEmpty())
      return {};
    return {"x-amz-object-lock-mode: COMPLIANCE", "x-amz-object-lock-retain-until-date: " + pAte};
  }
  // The lock set on an object already stored, to the instant its upload
  // asked for.
  void Reter(const QString &pNome, const QByteArray &pAte) {
    const QByteArray vCorpo =
        "<Retention xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><Mode>COMPLIANCE</Mode>"
        "<RetainUntilDate>" +
        pAte + "</RetainUntilDate></Retention>";
    const QByteArray vMd5 = QCryptographicHash::hash(vCorpo, QCryptographicHash::Md5);
    TPedido p;
    p.Metodo = "PUT";
    p.Chave = pNome;
    p.Consulta = "retention=";
    p.Corpo = &vCorpo;
    p.Cabecalhos << "Content-MD5: " + vMd5.toBase64() << "Content-Type: application/xml";
    DuasVezes([&] { return Exigir(p, pNome); });
  }

  void Abortar(const QString &pNome, const QByteArray &pId, bool pCancelado) {
    TPedido p;
    p.Metodo = "DELETE";
    p.Chave = pNome;
    p.Consulta = "uploadId=" + Codificar(QString::fromUtf8(pId));
    p.Cancelavel = false;
    p.TempoTotal = pCancelado ? cTempoAbortarParado : cTempoComando;
    const TResposta r = Executar(p);
    // 404 means that the upload no longer exists, which is the wanted outcome.
    if (r.Codigo != 204 && r.Codigo != 200 && r.Codigo != 404)
      Recusar(r, pNome);
  }

  // Multipart uploads a cut connection left open under the prefix (the
  // program's own names only), aborted before a new upload. A key without
  // the right to list or abort them leaves them to the bucket's lifecycle
  // rule.
  void AbortarPendentes() {
    TPedido p;
    p.NoBucket = true;
    // The parameters stand in name order, "prefix" before "uploads", as the signature requires. An
    // upload still running elsewhere under these names would be aborted as well, so one sender at
    // a time may use a prefix.
    p.Consulta = "prefix=" + Codificar(Config.Prefixo + "orvo_") + "&uploads=";
    TResposta r;
    try {
      // No retry and no status check through Exigir: this cleanup is optional, and a failure here
      // must not prevent the upload that follows.
      r = Executar(p);
    } catch (const ECancelado &) {
      throw;
    } catch (const std::exception &) {
      return;
    }
    if (r.Codigo != 200)
      return;
    QXmlStreamReader x(r.Corpo);
    // Both are gathered while reading one Upload element and used at its end tag; clearing them at
    // the start tag keeps an incomplete entry from taking over the previous one's id.
    QString vChave, vId;
    while (!x.atEnd()) {
      x.readNext();
      if (x.isStartElement() && x.name() == u"Upload") {
        vChave.clear();
        vId.clear();
      } else if (x.isStartElement() && x.name() == u"Key") {
        vChave = x.readElementText();
      } else if (x.isStartElement() && x.name() == u"UploadId") {
        vId = x.readElementText();
      } else if (x.isEndElement() && x.name() == u"Upload" && !vId.isEmpty() &&
                 vChave.startsWith(Config.Prefixo)) {
        try {
          // The listing gives full keys, while Abortar has Url add the prefix again, so it is cut
          // off first: with prefix "p/", "p/orvo_1.zip" becomes "orvo_1.zip".
          Abortar(vChave.mid(Config.Prefixo.size()), vId.toUtf8(), false);
        } catch (const std::exception &) {
        }
        // Abortar ignores stop requests, so they are looked for between one abort and the next.
        VerificarCancelamento(Cancelamento);
      }
    }
  }

  void EnviarUnico(QFile &pArquivo, const QString &pNome) {
    const QByteArray vCorpo = pArquivo.readAll();
    // readAll returns a short result on a read error, and without this check a cut file would be
    // stored with a matching MD5.
    if (vCorpo.size() != pArquivo.size())
      throw EErro(textos::FalhaAoLer(pArquivo.fileName(), pArquivo.errorString()));
    const QByteArray vMd5 = QCryptographicHash::hash(vCorpo, QCryptographicHash::Md5);
    TPedido p;
    p.Metodo = "PUT";
    p.Chave = pNome;
    p.Corpo = &vCorpo;
    p.TempoTotal = 0;
    p.Cabecalhos = CabecalhosTrava();
    p.Cabecalhos << "Content-MD5: " + vMd5.toBase64() << "Content-Type: application/zip";
    const TResposta r = DuasVezes([&] { return Exigir(p, pNome); });
    const QString vETag = SemAspas(r.Cabecalhos.value("etag"));
    // For a plain PUT the ETag is expected to be the MD5 of the stored bytes in hexadecimal, while
    // the Content-MD5 header carries the same hash in Base64.
    if (vETag != QString::fromLatin1(vMd5.toHex()))
      throw EErro(QString("O armazenamento de objetos guardou \"%1\" com ETag %2, e não o MD5 "
                          "enviado (%3).")
                      .arg(pNome, vETag, QString::fromLatin1(vMd5.toHex())));
  }

  // Returns the lock's instant the upload asked for ("" without).
  QByteArray EnviarEmPartes(QFile &pArquivo, const QString &pNome) {
    TPedido vInicio;
    vInicio.Metodo = "POST";
    vInicio.Chave = pNome;
    vInicio.Consulta = "uploads=";
    const QByteArray vAte = Retencao();
    vInicio.Cabecalhos = CabecalhosTrava(vAte);
    vInicio.Cabecalhos << "Content-Type: application/zip";
    const TResposta r = DuasVezes([&] { return Exigir(vInicio, pNome); });
    const QByteArray vId = Elemento(r.Corpo, "UploadId").toUtf8();
    if (vId.isEmpty())
      throw EErro(
          QString("O armazenamento de objetos não abriu o envio em partes de \"%1\".").arg(pNome));
    try {
      const qint64 vParte = TClienteS3::TamanhoParte(pArquivo.size());
      QByteArray vFim = "<CompleteMultipartUpload>";
      for (int vNumero = 1; !pArquivo.atEnd(); ++vNumero) {
        VerificarCancelamento(Cancelamento);
        const QByteArray vCorpo = pArquivo.read(vParte);
        if (vCorpo.isEmpty())
          throw EErro(textos::FalhaAoLer(pArquivo.fileName(), pArquivo.errorString()));
        const QByteArray vMd5 = QCryptographicHash::hash(vCorpo, QCryptographicHash::Md5);
        TPedido p;
        p.Metodo = "PUT";
        p.Chave = pNome;
        p.Consulta = "partNumber=" + QByteArray::number(vNumero) +
                     "&uploadId=" + Codificar(QString::fromUtf8(vId));
        p.Corpo = &vCorpo;
        p.TempoTotal = 0;
        p.Cabecalhos << "Content-MD5: " + vMd5.toBase64();
        const TResposta rp = DuasVezes([&] { return Exigir(p, pNome); });
        const QString vETag = SemAspas(rp.Cabecalhos.value("etag"));
        if (vETag != QString::fromLatin1(vMd5.toHex()))
          throw EErro(QString("O armazenamento de objetos guardou a parte %1 de \"%2\" com ETag "
                              "%3, e não o MD5 enviado (%4).")
                          .arg(vNumero)
                          .arg(pNome, vETag, QString::fromLatin1(vMd5.toHex())));
        vFim += "<Part><PartNumber>" + QByteArray::number(vNumero) + "</PartNumber><ETag>\"" +
                vETag.toLatin1() + "\"</ETag></Part>";
      }
      vFim += "</CompleteMultipartUpload>";
      VerificarCancelamento(Cancelamento);
      TPedido p;
      p.Metodo = "POST";
      p.Chave = pNome;
      p.Consulta = "uploadId=" + Codificar(QString::fromUtf8(vId));
      p.Corpo = &vFim;
      p.TempoTotal = 5 * cTempoComando;
      p.Cabecalhos << "Content-Type: application/xml";
      Exigir(p, pNome);
    } catch (const ECancelado &) {
      try {
        Abortar(pNome, vId, true);
      } catch (const std::exception &) {
      }
      throw;
    } catch (const std::exception &) {
      try {
        Abortar(pNome, vId, false);
      } catch (const std::exception &) {
        // Left to the next upload (AbortarPendentes) or the lifecycle rule.
      }
      throw;
    }
    return vAte;
  }
};

TClienteS3::TClienteS3(const TConfigS3 &pConfig, const TCancelamento *pCancelamento)
    : F(std::make_unique<TDados>()) {
  remoto::IniciarCurl("Não foi possível iniciar o cliente do armazenamento de objetos.");
  F->Config = pConfig;
  F->Cancelamento = pCancelamento;
  F->Curl = curl_easy_init();
  if (!F->Curl)
    throw EErro("Não foi possível criar o cliente do armazenamento de objetos.");
  // The region is spelled out because the host name of a custom endpoint does not tell it to
  // libcurl.
  F->Assinatura = "aws:amz:" + pConfig.Regiao.toLatin1() + ":s3";
  F->Usuario = pConfig.ChaveAcesso.toUtf8();
  F->Senha = pConfig.ChaveSecreta.toUtf8();
  F->Ca = QFile::encodeName(pConfig.CaCertificados);
}

TClienteS3::~TClienteS3() = default;

qint64 TClienteS3::TamanhoParte(qint64 pTamanho) {
  // Division rounded up, so that the parts do not exceed 10,000. A 200 GiB file needs 21,474,837
  // bytes per part; 1 GiB would need only 107,375 and is raised to 16 MiB, giving 64 parts.
  const qint64 vNecessario = (pTamanho + cMaximoPartes - 1) / cMaximoPartes;
  return std::clamp(vNecessario, cParteMinima, cParteMaxima);
}

std::optional<TObjetoS3> TClienteS3::Consultar(const QString &pNome) {
  TDados::TPedido p;
  p.Metodo = "HEAD";
  p.Chave = pNome;
  const TDados::TResposta r = F->Executar(p);
  // A missing object is an ordinary answer here, not an error.
  if (r.Codigo == 404)
    return std::nullopt;
  if (r.Codigo != 200)
    F->Recusar(r, pNome);
  TObjetoS3 v;
  v.Nome = pNome;
  v.Tamanho = r.Cabecalhos.value("content-length").toLongLong();
  v.Modificado = QDateTime::fromString(QString::fromLatin1(r.Cabecalhos.value("last-modified")),
                                       Qt::RFC2822Date);
  v.ETag = SemAspas(r.Cabecalhos.value("etag"));
  // An object without a lock has neither header, which leaves the mode empty and RetidoAte
  // invalid.
  v.ModoRetencao = QString::fromLatin1(r.Cabecalhos.value("x-amz-object-lock-mode"));
  v.RetidoAte =
      DataIso(QString::fromLatin1(r.Cabecalhos.value("x-amz-object-lock-retain-until-date")));
  return v;
}

QList<TObjetoS3> TClienteS3::Listar(const QString &pInicio) {
  QList<TObjetoS3> v;
  QString vContinuacao;
  // A bounded number of pages of 1,000 names.
  for (int vPagina = 0; vPagina < 100; ++vPagina) {
    TDados::TPedido p;
    p.NoBucket = true;
    // The token comes first because the signature needs the parameters in name order:
    // continuation-token, list-type, prefix.
    if (!vContinuacao.isEmpty())
      p.Consulta = "continuation-token=" + Codificar(vContinuacao) + "&";
    p.Consulta += "list-type=2&prefix=" + Codificar(F->Config.Prefixo + pInicio);
    const TDados::TResposta r = F->Exigir(p, F->Config.Prefixo + pInicio);
    QXmlStreamReader x(r.Corpo);
    TObjetoS3 o;
    bool vTruncada = false;
    // Emptied before each page is read, so that an old token cannot request the same page again.
    vContinuacao.clear();
    while (!x.atEnd()) {
      x.readNext();
      if (!x.isStartElement())
        continue;
      if (x.name() == u"Contents") {
        o = TObjetoS3();
        // Visits the direct children of Contents and stops at its end tag. Unused children must be
        // skipped whole, or the reader would step into nested ones such as Owner.
        while (x.readNextStartElement()) {
          if (x.name() == u"Key")
            o.Nome = x.readElementText().mid(F->Config.Prefixo.size());
          else if (x.name() == u"Size")
            o.Tamanho = x.readElementText().toLongLong();
          else if (x.name() == u"LastModified")
            o.Modificado = DataIso(x.readElementText());
          else if (x.name() == u"ETag")
            o.ETag = SemAspas(x.readElementText().toLatin1());
          else
            x.skipCurrentElement();
        }
        v << o;
      } else if (x.name() == u"IsTruncated") {
        vTruncada = x.readElementText() == "true";
      } else if (x.name() == u"NextContinuationToken") {
        vContinuacao = x.readElementText();
      }
    }
    // Broken XML also ends the reading loop, so without this check a cut answer would pass for a
    // shorter listing.
    if (x.hasError())
      throw EErro("O armazenamento de objetos respondeu à listagem com um texto ilegível: " +
                  x.errorString());
    if (!vTruncada || vContinuacao.isEmpty())
      break;
  }
  // Newest first; objects with the same time are ordered by name, descending, which keeps the
  // result the same from call to call.
  std::sort(v.begin(), v.end(), [](const TObjetoS3 &a, const TObjetoS3 &b) {
    return a.Modificado > b.Modificado || (a.Modificado == b.Modificado && a.Nome > b.Nome);
  });
  return v;
}

TObjetoS3 TClienteS3::Enviar(const QString &pLocal, const QString &pNome) {
  QFile vArquivo(pLocal);
  if (!vArquivo.open(QIODevice::ReadOnly))
    throw EErro(textos::FalhaAoAbrir(pLocal, vArquivo.errorString()));
  const qint64 vTamanho = vArquivo.size();
  F->AbortarPendentes();
  QByteArray vAte;
  if (vTamanho <= cLimiteEnvioUnico)
    F->EnviarUnico(vArquivo, pNome);
  else
    vAte = F->EnviarEmPartes(vArquivo, pNome);
  std::optional<TObjetoS3> v = Consultar(pNome);
  // A store may take a multipart upload's lock headers and drop them (Ceph's
  // gateway 16 does): the lock then goes on the stored object, to the same
  // instant, and an object left unlocked is a failed upload.
  if (v && !vAte.isEmpty() && !v->RetidoAte.isValid()) {
    F->Reter(pNome, vAte);
    v = Consultar(pNome);
    if (v && !v->RetidoAte.isValid())
      throw EErro(QString("O armazenamento de objetos guardou \"%1\" sem a trava contra exclusão.")
                      .arg(pNome));
  }
  if (!v || v->Tamanho != vTamanho)
    throw EErro(QString("O objeto enviado \"%1\" tem %2 bytes no armazenamento, e não %3.")
                    .arg(pNome)
                    .arg(v ? v->Tamanho : 0)
                    .arg(vTamanho));
  return *v;
}
