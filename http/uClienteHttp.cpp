#include "uClienteHttp.h"

#include "uCodePage.h"
#include "uErro.h"
#include "uPlataforma.h"

#include <QDir>
#include <QStringDecoder>
#include <curl/curl.h>
#include <mutex>

namespace {
constexpr long cTempoConexaoPadrao = 15;
constexpr long cTempoTotalPadrao = 60;

void IniciarCurl() {
  static std::once_flag vUmaVez;
  std::call_once(vUmaVez, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      throw EErro("Não foi possível iniciar o cliente HTTP.");
  });
}

struct TRecepcao {
  QByteArray *Corpo;
  qsizetype Limite;
  bool Excedeu = false;
};

// Called from inside libcurl: nothing may be thrown through it. Returning
// less than was given ends the transfer with a write error.
size_t Receber(char *pDados, size_t pTamanho, size_t pQuantidade, void *pDestino) noexcept {
  auto *r = static_cast<TRecepcao *>(pDestino);
  const size_t n = pTamanho * pQuantidade;
  if (n > size_t(r->Limite - r->Corpo->size())) {
    r->Excedeu = true;
    return 0;
  }
  try {
    r->Corpo->append(pDados, qsizetype(n));
    return n;
  } catch (...) {
    return 0;
  }
}

// Where the authority of an address begins: after "scheme://", or 0.
qsizetype InicioAutoridade(const QString &pUrl) {
  const qsizetype i = pUrl.indexOf(u"://");
  return i < 0 ? 0 : i + 3;
}

bool Controle(QChar c) {
  if (c == u'\t')
    return false;
  return c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
         c == QChar::ParagraphSeparator;
}

QByteArray Charset(const QByteArray &pContentType) {
  for (const QByteArray &vParte : pContentType.split(';')) {
    const QByteArray p = vParte.trimmed();
    if (p.toLower().startsWith("charset=")) {
      QByteArray v = p.mid(8).trimmed();
      if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
        v = v.mid(1, v.size() - 2);
      return v.toLower();
    }
  }
  return {};
}
} // namespace

QString TRespostaHttp::Texto() const {
  const QByteArray vCharset = Charset(ContentType);
  if (vCharset.isEmpty() || vCharset == "utf-8" || vCharset == "utf8")
    return QString::fromUtf8(Corpo);
  if (vCharset == "windows-1252" || vCharset == "cp1252")
    return plataforma::DeAnsi(Corpo);
  QStringDecoder vDecodificador(vCharset.constData());
  if (!vDecodificador.isValid())
    return QString::fromUtf8(Corpo);
  return vDecodificador.decode(Corpo);
}

namespace clientehttp {
QString CaminhoArquivoCA(const QString &pValor) {
  const QString vArquivo = pValor.trimmed();
  if (vArquivo.isEmpty() || QDir::isAbsolutePath(vArquivo))
    return vArquivo;
  return plataforma::PastaExecutavel() + vArquivo;
}

QString Servidor(const QString &pUrl) {
  const qsizetype vInicio = pUrl.indexOf(u"://");
  if (vInicio < 0)
    return {};
  QString vAutoridade = pUrl.mid(vInicio + 3);
  for (qsizetype i = 0; i < vAutoridade.size(); ++i)
    if (vAutoridade[i] == u'/' || vAutoridade[i] == u'?' || vAutoridade[i] == u'#') {
      vAutoridade.truncate(i);
      break;
    }
  vAutoridade = vAutoridade.mid(vAutoridade.lastIndexOf(u'@') + 1);
  if (vAutoridade.startsWith(u'['))
    return vAutoridade.left(vAutoridade.indexOf(u']') + 1);
  return vAutoridade.left(vAutoridade.indexOf(u':')).trimmed();
}

QString SemInfoUsuario(const QString &pUrl) {
  // A password may hold "/", "?" or "#" unescaped, so the user info ends at
  // the last "@" of the whole address; an address whose path holds an "@"
  // loses that piece too, which only shortens an error text.
  const qsizetype vInicio = InicioAutoridade(pUrl);
  const qsizetype vArroba = pUrl.lastIndexOf(u'@');
  if (vArroba < vInicio)
    return pUrl;
  return pUrl.left(vInicio) + pUrl.mid(vArroba + 1);
}

QString SubstituirControles(const QString &pTexto) {
  QString v = pTexto;
  for (QChar &c : v)
    if (Controle(c))
      c = u' ';
  return v;
}
} // namespace clientehttp

struct TClienteHttp::TDados {
  CURL *Curl = nullptr;
  curl_slist *Cabecalhos = nullptr;
  QByteArray ArquivoCA;
  QByteArray Protocolos;
  qsizetype LimiteCorpo = 0;
  long TempoConexao = cTempoConexaoPadrao;
  long TempoTotal = cTempoTotalPadrao;
  ~TDados() {
    curl_slist_free_all(Cabecalhos);
    if (Curl)
      curl_easy_cleanup(Curl);
  }
};

TClienteHttp::TClienteHttp(const QByteArray &pProtocolos, qsizetype pLimiteCorpo)
    : F(std::make_unique<TDados>()) {
  IniciarCurl();
  F->Curl = curl_easy_init();
  if (!F->Curl)
    throw EErro("Não foi possível criar o cliente HTTP.");
  F->Protocolos = pProtocolos;
  F->LimiteCorpo = pLimiteCorpo;
}

TClienteHttp::~TClienteHttp() = default;

void TClienteHttp::DefinirTempos(long pConexao, long pTotal) {
  F->TempoConexao = pConexao;
  F->TempoTotal = pTotal;
}

void TClienteHttp::DefinirArquivoCA(const QString &pArquivo) {
  F->ArquivoCA = QFile::encodeName(pArquivo);
}

void TClienteHttp::DefinirCabecalho(const QByteArray &pNome, const QByteArray &pValor) {
  const QByteArray vLinha = pNome + ": " + pValor;
  curl_slist *vNova = curl_slist_append(F->Cabecalhos, vLinha.constData());
  if (!vNova)
    throw EErro("Sem memória para o cabeçalho HTTP.");
  F->Cabecalhos = vNova;
}

TRespostaHttp TClienteHttp::Executar(const QByteArray &pMetodo, const QString &pUrl,
                                     const QByteArray *pCorpo) {
  CURL *c = F->Curl;
  curl_easy_reset(c);
  char vErro[CURL_ERROR_SIZE] = {};
  TRespostaHttp vResposta;
  const QByteArray vUrl = pUrl.toUtf8();

  // A request with a body always goes out at once: without this, bodies over
  // 1 MiB would wait for "100 Continue".
  curl_slist *vCabecalhos = curl_slist_append(nullptr, "Expect:");
  for (curl_slist *p = F->Cabecalhos; p; p = p->next)
    vCabecalhos = curl_slist_append(vCabecalhos, p->data);
  // The handle outlives this call: it must not keep pointers to the header
  // list and the error buffer, which end here.
  struct TLiberar {
    CURL *C;
    curl_slist *L;
    ~TLiberar() {
      curl_easy_setopt(C, CURLOPT_HTTPHEADER, nullptr);
      curl_easy_setopt(C, CURLOPT_ERRORBUFFER, nullptr);
      curl_slist_free_all(L);
    }
  } vGuarda{c, vCabecalhos};

  curl_easy_setopt(c, CURLOPT_URL, vUrl.constData());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, vErro);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, F->Protocolos.constData());
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, F->TempoConexao);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, F->TempoTotal);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!F->ArquivoCA.isEmpty())
    curl_easy_setopt(c, CURLOPT_CAINFO, F->ArquivoCA.constData());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, vCabecalhos);
  // An announced length over the cap ends the transfer before the body; the
  // write callback cuts off a body of unannounced length.
  TRecepcao vRecepcao{&vResposta.Corpo, F->LimiteCorpo};
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(F->LimiteCorpo));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Receber);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &vRecepcao);

  if (pCorpo) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, pCorpo->constData());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(pCorpo->size()));
  } else if (pMetodo == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  if (pMetodo != "GET" && pMetodo != "POST")
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, pMetodo.constData());

  const CURLcode vCodigo = curl_easy_perform(c);
  if (vCodigo == CURLE_FILESIZE_EXCEEDED || (vCodigo == CURLE_WRITE_ERROR && vRecepcao.Excedeu))
    throw EErro(QString("Resposta interrompida: passa do limite de %1 bytes.").arg(F->LimiteCorpo));
  if (vCodigo != CURLE_OK) {
    const QString vMensagem = vErro[0] ? QString::fromUtf8(vErro).trimmed()
                                       : QString::fromUtf8(curl_easy_strerror(vCodigo));
    throw EErro(vMensagem);
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &vResposta.Status);
  char *vTipo = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &vTipo) == CURLE_OK && vTipo)
    vResposta.ContentType = vTipo;
  return vResposta;
}
