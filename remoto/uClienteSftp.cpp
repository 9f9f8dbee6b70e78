#include "uClienteSftp.h"

#include "uCurlRemoto.h"
#include "uErro.h"
#include "uTextosArquivo.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <curl/curl.h>
#include <mutex>

namespace {
// A server that does not answer costs at most about a minute: the
// connection (TCP, SSH handshake and login) within 20 s, then no transfer
// may stand still for 30 s, and a command without data ends within 60 s.
constexpr long cTempoConexao = 20;
constexpr long cTempoParado = 30;
constexpr long cTempoComando = 60;
const QString cSufixoTemporario = ".tmp";
const QString cSufixoAnterior = ".anterior";
// A folder's listing of names only: a megabyte is thousands of files.
constexpr qsizetype cListagemMaxima = qsizetype(1) << 20;

using remoto::Andamento;
using remoto::TAndamento;

struct TLeitura {
  QFile *Arquivo;
  bool Falhou = false;
};

// Called from inside libcurl: nothing may be thrown through these.
size_t Ler(char *pDados, size_t pTamanho, size_t pQuantidade, void *pLeitura) noexcept {
  auto *l = static_cast<TLeitura *>(pLeitura);
  const qint64 n = l->Arquivo->read(pDados, qint64(pTamanho * pQuantidade));
  if (n < 0) {
    l->Falhou = true;
    return CURL_READFUNC_ABORT;
  }
  return size_t(n);
}

// What the user reads: the kind of failure in the program's words, then
// libcurl's own detail.
QString MotivoDaFalha(CURLcode pCodigo, const QString &pDetalhe) {
  switch (pCodigo) {
  case CURLE_PEER_FAILED_VERIFICATION:
    return "A chave do servidor remoto não é a de [REMOTO] IMPRESSAO_SERVIDOR: " + pDetalhe;
  case CURLE_LOGIN_DENIED:
    return "O servidor remoto recusou a chave (ou a senha) de [REMOTO]: " + pDetalhe;
  case CURLE_COULDNT_RESOLVE_HOST:
  case CURLE_COULDNT_CONNECT:
    return "Servidor remoto inalcançável: " + pDetalhe;
  case CURLE_OPERATION_TIMEDOUT:
    return "O servidor remoto deixou de responder: " + pDetalhe;
  case CURLE_SEND_ERROR:
  case CURLE_RECV_ERROR:
  case CURLE_GOT_NOTHING:
    return "A conexão com o servidor remoto caiu: " + pDetalhe;
  case CURLE_UPLOAD_FAILED:
  case CURLE_REMOTE_DISK_FULL:
  case CURLE_QUOTE_ERROR:
  case CURLE_REMOTE_ACCESS_DENIED:
    return "O servidor remoto recusou a gravação: " + pDetalhe;
  default:
    return "Falha na conexão com o servidor remoto: " + pDetalhe;
  }
}

// A path in a quote command: in double quotes, with \ and " escaped.
QByteArray Citar(const QString &pCaminho) {
  QByteArray v = pCaminho.toUtf8();
  v.replace("\\", "\\\\").replace("\"", "\\\"");
  return '"' + v + '"';
}
} // namespace

struct TClienteSftp::TDados {
  TConfigRemota Config;
  const TCancelamento *Cancelamento = nullptr;
  CURL *Curl = nullptr;
  // The folder's path on the server, as the quote commands take it.
  QString Pasta;
  QByteArray Chave, Senha, Impressao;
  // The last request's failure, for what follows a failed upload.
  CURLcode UltimaFalha = CURLE_OK;
  remoto::TConexoes Conexoes;
  ~TDados() {
    if (Curl)
      curl_easy_cleanup(Curl);
  }

  QByteArray Url(const QString &pNome) const {
    return Config.Url.toUtf8() + QUrl::toPercentEncoding(pNome, "/");
  }

  // Settings every request shares; the handle keeps its connection.
  void Preparar(const QByteArray &pUrl, char *pErro, TAndamento *pAndamento) {
    curl_easy_reset(Curl);
    curl_easy_setopt(Curl, CURLOPT_URL, pUrl.constData());
    curl_easy_setopt(Curl, CURLOPT_ERRORBUFFER, pErro);
    curl_easy_setopt(Curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(Curl, CURLOPT_PROTOCOLS_STR, "sftp");
    curl_easy_setopt(Curl, CURLOPT_SSH_HOST_PUBLIC_KEY_SHA256, Impressao.constData());
    if (!Chave.isEmpty()) {
      curl_easy_setopt(Curl, CURLOPT_SSH_AUTH_TYPES, long(CURLSSH_AUTH_PUBLICKEY));
      curl_easy_setopt(Curl, CURLOPT_SSH_PRIVATE_KEYFILE, Chave.constData());
      // The public key is taken from the private key file.
      curl_easy_setopt(Curl, CURLOPT_SSH_PUBLIC_KEYFILE, "");
      if (!Senha.isEmpty())
        curl_easy_setopt(Curl, CURLOPT_KEYPASSWD, Senha.constData());
    } else {
      curl_easy_setopt(Curl, CURLOPT_SSH_AUTH_TYPES, long(CURLSSH_AUTH_PASSWORD));
      curl_easy_setopt(Curl, CURLOPT_PASSWORD, Senha.constData());
    }
    curl_easy_setopt(Curl, CURLOPT_CONNECTTIMEOUT, cTempoConexao);
    curl_easy_setopt(Curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(Curl, CURLOPT_LOW_SPEED_TIME, cTempoParado);
    curl_easy_setopt(Curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(Curl, CURLOPT_XFERINFOFUNCTION, Andamento);
    pAndamento->Cortar = &Conexoes;
    curl_easy_setopt(Curl, CURLOPT_XFERINFODATA, pAndamento);
    Conexoes.Vigiar(Curl);
  }

  // Runs the prepared request; raises with libcurl's text on failure.
  void Executar(const char *pErro) {
    const CURLcode vCodigo = curl_easy_perform(Curl);
    curl_easy_setopt(Curl, CURLOPT_ERRORBUFFER, nullptr);
    if (vCodigo != CURLE_OK)
      Falhar(vCodigo, pErro);
  }
  [[noreturn]] void Falhar(CURLcode pCodigo, const char *pErro) {
    UltimaFalha = pCodigo;
    if (pCodigo == CURLE_ABORTED_BY_CALLBACK && Cancelamento && Cancelamento->Cancelado())
      throw ECancelado();
    throw EErro(MotivoDaFalha(pCodigo, pErro[0] ? QString::fromUtf8(pErro).trimmed()
                                                : QString::fromUtf8(curl_easy_strerror(pCodigo))));
  }

  // The names in a folder (relative, "" or ending with "/"), "." and ".."
  // left out.
  QStringList Nomes(const QString &pPasta) {
    char vErro[CURL_ERROR_SIZE] = {};
    TAndamento vAndamento{Cancelamento};
    Preparar(Url(pPasta), vErro, &vAndamento);
    QByteArray vCorpo;
    curl_easy_setopt(Curl, CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(Curl, CURLOPT_WRITEFUNCTION, remoto::Juntar<cListagemMaxima>);
    curl_easy_setopt(Curl, CURLOPT_WRITEDATA, &vCorpo);
    curl_easy_setopt(Curl, CURLOPT_TIMEOUT, cTempoComando);
    Executar(vErro);
    QStringList v;
    for (QString vNome : QString::fromUtf8(vCorpo).split(u'\n', Qt::SkipEmptyParts)) {
      if (vNome.endsWith(u'\r'))
        vNome.chop(1);
      if (!vNome.isEmpty() && vNome != "." && vNome != "..")
        v << vNome;
    }
    v.sort();
    return v;
  }

  // Commands on the server (rename, rm) without a transfer.
  void Comando(const QList<QByteArray> &pComandos) {
    char vErro[CURL_ERROR_SIZE] = {};
    TAndamento vAndamento{Cancelamento};
    Preparar(Config.Url.toUtf8(), vErro, &vAndamento);
    curl_slist *vLista = nullptr;
    struct TLiberar {
      curl_slist *&L;
      ~TLiberar() { curl_slist_free_all(L); }
    } vGuarda{vLista};
    for (const QByteArray &c : pComandos)
      vLista = curl_slist_append(vLista, c.constData());
    curl_easy_setopt(Curl, CURLOPT_QUOTE, vLista);
    curl_easy_setopt(Curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(Curl, CURLOPT_TIMEOUT, cTempoComando);
    Executar(vErro);
  }
};

TClienteSftp::TClienteSftp(const TConfigRemota &pConfig, const TCancelamento *pCancelamento)
    : F(std::make_unique<TDados>()) {
  remoto::IniciarCurl("Não foi possível iniciar o cliente SFTP.");
  F->Config = pConfig;
  F->Cancelamento = pCancelamento;
  F->Curl = curl_easy_init();
  if (!F->Curl)
    throw EErro("Não foi possível criar o cliente SFTP.");
  F->Pasta = QUrl(pConfig.Url).path(QUrl::FullyDecoded);
  F->Chave = QFile::encodeName(pConfig.Chave);
  F->Senha = pConfig.Senha.toUtf8();
  F->Impressao = pConfig.Impressao.toLatin1();
}

TClienteSftp::~TClienteSftp() = default;

bool TClienteSftp::Temporario(const QString &pNome) {
  return pNome.startsWith("orvo_") &&
         (pNome.endsWith(".zip" + cSufixoTemporario) || pNome.endsWith(".zip" + cSufixoAnterior));
}

std::optional<TArquivoRemoto> TClienteSftp::Consultar(const QString &pNome) {
  char vErro[CURL_ERROR_SIZE] = {};
  TAndamento vAndamento{F->Cancelamento};
  F->Preparar(F->Url(pNome), vErro, &vAndamento);
  curl_easy_setopt(F->Curl, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(F->Curl, CURLOPT_FILETIME, 1L);
  curl_easy_setopt(F->Curl, CURLOPT_TIMEOUT, cTempoComando);
  const CURLcode vCodigo = curl_easy_perform(F->Curl);
  curl_easy_setopt(F->Curl, CURLOPT_ERRORBUFFER, nullptr);
  if (vCodigo == CURLE_REMOTE_FILE_NOT_FOUND)
    return std::nullopt;
  if (vCodigo != CURLE_OK)
    F->Falhar(vCodigo, vErro);
  TArquivoRemoto v;
  v.Nome = pNome.section(u'/', -1);
  curl_off_t vTamanho = -1, vHora = -1;
  curl_easy_getinfo(F->Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &vTamanho);
  curl_easy_getinfo(F->Curl, CURLINFO_FILETIME_T, &vHora);
  v.Tamanho = qint64(vTamanho);
  if (vHora >= 0)
    v.Modificado = QDateTime::fromSecsSinceEpoch(qint64(vHora));
  return v;
}

QList<TArquivoRemoto> TClienteSftp::Listar(const QString &pPasta) {
  QString vPasta = pPasta;
  if (!vPasta.isEmpty() && !vPasta.endsWith(u'/'))
    vPasta += u'/';
  QList<TArquivoRemoto> v;
  for (const QString &vNome : F->Nomes(vPasta))
    if (const auto a = Consultar(vPasta + vNome))
      v << *a;
  return v;
}

void TClienteSftp::Renomear(const QString &pDe, const QString &pPara) {
  F->Comando({"rename " + Citar(F->Pasta + pDe) + ' ' + Citar(F->Pasta + pPara)});
}

void TClienteSftp::Remover(const QString &pNome) { F->Comando({"rm " + Citar(F->Pasta + pNome)}); }

namespace {
// The name a leftover stands for: "x.zip.anterior" and "x.zip.tmp" are x.zip's.
QString NomeDaSobra(const QString &pNome) { return pNome.left(pNome.lastIndexOf(u'.')); }
} // namespace

// Done even while the run stops: a stop must not leave a name without its
// file. The commands' own time limits still bound it.
struct TClienteSftp::TSemParar {
  TDados &D;
  const TCancelamento *Antes;
  explicit TSemParar(TDados &pDados) : D(pDados), Antes(pDados.Cancelamento) {
    D.Cancelamento = nullptr;
  }
  ~TSemParar() { D.Cancelamento = Antes; }
};

void TClienteSftp::Devolver(const QString &pPasta) {
  const QStringList vNomes = F->Nomes(pPasta);
  for (const QString &vNome : vNomes)
    if (Temporario(vNome) && vNome.endsWith(cSufixoAnterior) &&
        !vNomes.contains(NomeDaSobra(vNome)))
      Renomear(pPasta + vNome, pPasta + NomeDaSobra(vNome));
}

void TClienteSftp::Limpar(const QString &pPasta) {
  const QStringList vNomes = F->Nomes(pPasta);
  for (const QString &vNome : vNomes) {
    if (!Temporario(vNome))
      continue;
    // A temporary file was never checked: it is no copy. A renamed-aside
    // one is last week's, and goes only when its name has a file again.
    const QString vDono = NomeDaSobra(vNome);
    if (vNome.endsWith(cSufixoTemporario) || vNomes.contains(vDono))
      Remover(pPasta + vNome);
    else
      Renomear(pPasta + vNome, pPasta + vDono);
  }
}

void TClienteSftp::Enviar(const QString &pLocal, const QString &pNome) {
  const QString vTemporario = pNome + cSufixoTemporario;
  const QString vAnterior = pNome + cSufixoAnterior;
  const qsizetype vBarra = pNome.lastIndexOf(u'/');
  const QString vPasta = vBarra < 0 ? QString() : pNome.left(vBarra + 1);

  // Earlier uploads cut between their two renames, of any name in this
  // folder: each file still aside goes back under its name before anything
  // is deleted.
  try {
    Devolver(vPasta);
  } catch (const ECancelado &) {
    throw;
  } catch (const std::exception &) {
    // No folder yet ("mensal/" before its first archive): nothing aside.
    if (vPasta.isEmpty())
      throw;
  }
  // Last week's file aside while its name has a file again (the put-back
  // above, or a rename whose answer never came): the name's file is the
  // copy, and the rename aside below needs the name free.
  if (Consultar(pNome) && Consultar(vAnterior))
    Remover(vAnterior);
  // A cut upload's partial file goes first: the server may still be writing
  // the cut connection's last data into it, and an upload that truncated
  // and reused that file would get those bytes too. Removed, the file keeps
  // them to itself and this upload writes a new one.
  if (Consultar(vTemporario))
    Remover(vTemporario);

  QFile vArquivo(pLocal);
  if (!vArquivo.open(QIODevice::ReadOnly))
    throw EErro(textos::FalhaAoAbrir(pLocal, vArquivo.errorString()));
  const qint64 vTamanho = vArquivo.size();
  {
    char vErro[CURL_ERROR_SIZE] = {};
    TAndamento vAndamento{F->Cancelamento};
    F->Preparar(F->Url(vTemporario), vErro, &vAndamento);
    TLeitura vLeitura{&vArquivo};
    curl_easy_setopt(F->Curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(F->Curl, CURLOPT_READFUNCTION, Ler);
    curl_easy_setopt(F->Curl, CURLOPT_READDATA, &vLeitura);
    curl_easy_setopt(F->Curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(vTamanho));
    curl_easy_setopt(F->Curl, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
    curl_easy_setopt(F->Curl, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR));
    try {
      F->Executar(vErro);
    } catch (const ECancelado &) {
      throw;
    } catch (const EErro &) {
      if (vLeitura.Falhou)
        throw EErro(textos::FalhaAoLer(pLocal, vArquivo.errorString()));
      // libssh2 tells a full disk, a refused write and a cut connection
      // alike. Whether the server still answers tells them apart; if it
      // does, the partial file goes at once (otherwise the next upload
      // removes it). A server that stopped answering is not waited for again.
      switch (F->UltimaFalha) {
      case CURLE_SSH:
      case CURLE_UPLOAD_FAILED:
      case CURLE_REMOTE_DISK_FULL:
      case CURLE_SEND_ERROR:
      case CURLE_RECV_ERROR:
      case CURLE_GOT_NOTHING:
        break;
      default:
        throw;
      }
      try {
        Remover(vTemporario);
      } catch (const ECancelado &) {
        throw;
      } catch (const std::exception &) {
        throw EErro(
            QString("A conexão com o servidor remoto caiu durante o envio de \"%1\".").arg(pNome));
      }
      throw EErro(QString("O servidor remoto recusou a gravação de \"%1\" (disco cheio ou sem "
                          "permissão na pasta).")
                      .arg(pNome));
    }
  }
  const std::optional<TArquivoRemoto> vEnviado = Consultar(vTemporario);
  if (!vEnviado || vEnviado->Tamanho != vTamanho) {
    try {
      Remover(vTemporario);
    } catch (const std::exception &) {
    }
    throw EErro(QString("O arquivo enviado \"%1\" tem %2 bytes no servidor, e não %3.")
                    .arg(vTemporario)
                    .arg(vEnviado ? vEnviado->Tamanho : 0)
                    .arg(vTamanho));
  }

  const bool vExistia = Consultar(pNome).has_value();
  try {
    if (vExistia)
      Renomear(pNome, vAnterior);
    Renomear(vTemporario, pNome);
  } catch (const std::exception &) {
    // A refused or cut rename, or a stop: last week's file goes back under
    // its name before this returns (the first rename may have been done
    // even when its answer never came).
    if (vExistia) {
      try {
        TSemParar vSemParar(*F);
        if (!Consultar(pNome) && Consultar(vAnterior))
          Renomear(vAnterior, pNome);
      } catch (const std::exception &) {
        // The next upload of any name puts it back.
      }
    }
    throw;
  }
  // The leftovers of cut uploads in this folder, this file's renamed-aside
  // one included; never the only file of a name.
  Limpar(vPasta);
}
