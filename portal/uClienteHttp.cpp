#include "uClienteHttp.h"

#include "uCodePage.h"
#include "uConfigInstalacao.h"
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

long Segundos(const char *pChave, long pPadrao) {
  bool vOk = false;
  const long v = TConfigInstalacao::Valor("PORTAL", pChave).trimmed().toLong(&vOk);
  return vOk && v > 0 ? v : pPadrao;
}

// Called from inside libcurl: nothing may be thrown through it.
size_t Receber(char *pDados, size_t pTamanho, size_t pQuantidade, void *pDestino) noexcept {
  try {
    static_cast<QByteArray *>(pDestino)->append(pDados, qsizetype(pTamanho * pQuantidade));
    return pTamanho * pQuantidade;
  } catch (...) {
    return 0; // libcurl ends the transfer with a write error
  }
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
QString ArquivoCA() {
  const QString vArquivo = TConfigInstalacao::Valor("PORTAL", "CA_CERTIFICADOS").trimmed();
  if (vArquivo.isEmpty() || QDir::isAbsolutePath(vArquivo))
    return vArquivo;
  return plataforma::PastaExecutavel() + vArquivo;
}
long TempoConexao() { return Segundos("TEMPO_CONEXAO", cTempoConexaoPadrao); }
long TempoTotal() { return Segundos("TEMPO_TOTAL", cTempoTotalPadrao); }
} // namespace clientehttp

struct TClienteHttp::TDados {
  CURL *Curl = nullptr;
  curl_slist *Cabecalhos = nullptr;
  QByteArray ArquivoCA;
  QByteArray Protocolos;
  long TempoConexao = cTempoConexaoPadrao;
  long TempoTotal = cTempoTotalPadrao;
  ~TDados() {
    curl_slist_free_all(Cabecalhos);
    if (Curl)
      curl_easy_cleanup(Curl);
  }
};

TClienteHttp::TClienteHttp(const QByteArray &pProtocolos) : F(std::make_unique<TDados>()) {
  IniciarCurl();
  F->Curl = curl_easy_init();
  if (!F->Curl)
    throw EErro("Não foi possível criar o cliente HTTP.");
  F->Protocolos = pProtocolos;
  F->ArquivoCA = QFile::encodeName(clientehttp::ArquivoCA());
  F->TempoConexao = clientehttp::TempoConexao();
  F->TempoTotal = clientehttp::TempoTotal();
}

TClienteHttp::~TClienteHttp() = default;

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
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Receber);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &vResposta.Corpo);

  if (pCorpo) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, pCorpo->constData());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(pCorpo->size()));
  } else if (pMetodo == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  if (pMetodo != "GET" && pMetodo != "POST")
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, pMetodo.constData());

  const CURLcode vCodigo = curl_easy_perform(c);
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
