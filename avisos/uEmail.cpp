#include "uEmail.h"

#include "uClienteHttp.h"
#include "uConfigInstalacao.h"
#include "uCrypt.h"
#include "uErro.h"
#include "uRegional.h"

#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cstring>
#include <curl/curl.h>
#include <mutex>

namespace {

// Both limits are in seconds. The total includes the connection phase, so a slow connect leaves
// less time for the transfer.
constexpr long cTempoConexao = 15;
constexpr long cTempoTotal = 60;

QString Config(const cfg::TChaveConfig &pChave) {
  return TConfigInstalacao::Valor(pChave).trimmed();
}

void IniciarCurl() {
  static std::once_flag vUmaVez;
  // When the lambda throws, call_once does not mark the flag as done, so the next Enviar tries the
  // initialisation again.
  std::call_once(vUmaVez, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      throw EErro("Não foi possível iniciar o cliente de e-mail.");
  });
}

// What libcurl reads as the message: the bytes from where it left off.
struct TLeitura {
  const QByteArray *Dados;
  qsizetype Posicao = 0;
};
// Called by libcurl until it returns 0, which means the end of the message. Each call copies the
// smaller of the buffer's room and the bytes left: with 100 bytes left and room for 64 it returns
// 64, then 36, then 0. It is noexcept because an exception must not pass through C code.
size_t Ler(char *pDestino, size_t pTamanho, size_t pQuantidade, void *pLeitura) noexcept {
  auto *l = static_cast<TLeitura *>(pLeitura);
  const size_t n = std::min(pTamanho * pQuantidade, size_t(l->Dados->size() - l->Posicao));
  std::memcpy(pDestino, l->Dados->constData() + l->Posicao, n);
  l->Posicao += qsizetype(n);
  return n;
}

// Control characters fail the test as well, so a text with a line break never enters a header
// unencoded. An empty text passes.
bool SoAscii(const QString &pTexto) {
  for (const QChar c : pTexto)
    if (c.unicode() < 0x20 || c.unicode() > 0x7e)
      return false;
  return true;
}

// An address fit for the SMTP envelope: no blanks, no brackets, one "@".
bool EnderecoValido(const QString &pEndereco) {
  // The domain needs no dot: "root@localhost" passes, "a@b@c" does not. Commas and semicolons are
  // refused because they separate addresses in PARA.
  static const QRegularExpression r("^[^\\s<>@,;\"]+@[^\\s<>@,;\"]+$");
  return r.match(pEndereco).hasMatch();
}

// MIME allows base64 lines of at most 76 characters. 100 bytes become 136 characters, sent as one
// line of 76 and one of 60, each ended by CRLF.
QByteArray Base64EmLinhas(const QByteArray &pDados) {
  const QByteArray b = pDados.toBase64();
  QByteArray r;
  for (qsizetype i = 0; i < b.size(); i += 76)
    r += b.mid(i, 76) + "\r\n";
  return r;
}

QString DataHora(const QDateTime &pValor) {
  return pValor.isValid() ? regional::DataHoraTexto(pValor) : QString("-");
}

QString Identificacao(const QString &pEmpresa, const QString &pCNPJ) {
  if (pEmpresa.isEmpty() && pCNPJ.isEmpty())
    return "empresa e CNPJ desconhecidos";
  return (pEmpresa.isEmpty() ? QString("empresa desconhecida") : pEmpresa) + " - CNPJ " +
         (pCNPJ.isEmpty() ? QString("desconhecido") : pCNPJ);
}

} // namespace

namespace email {

QByteArray CodificarCabecalho(const QString &pTexto) {
  // ASCII longer than 900 characters is encoded too, since that is what folds it into short lines.
  if (SoAscii(pTexto) && pTexto.size() <= 900)
    return pTexto.toLatin1();
  // Each word holds whole characters: at most 36 bytes of UTF-8, which
  // base64 makes 48, so a word is 60 characters and even the first line,
  // after "Subject: ", stays well within 76.
  QByteArray r;
  QByteArray vPedaco;
  // Closes the current word. From the second word on, a CRLF and a space come first: the space
  // marks the line as a continuation, and readers drop it between two encoded words.
  const auto vFechar = [&] {
    if (vPedaco.isEmpty())
      return;
    if (!r.isEmpty())
      r += "\r\n ";
    r += "=?UTF-8?B?" + vPedaco.toBase64() + "?=";
    vPedaco.clear();
  };
  for (qsizetype i = 0; i < pTexto.size(); ++i) {
    qsizetype n = 1;
    // A character outside the basic plane takes two QChars; converting them together keeps its
    // four UTF-8 bytes in one word.
    if (pTexto[i].isHighSurrogate() && i + 1 < pTexto.size())
      n = 2;
    const QByteArray vCaractere = pTexto.mid(i, n).toUtf8();
    if (vPedaco.size() + vCaractere.size() > 36)
      vFechar();
    vPedaco += vCaractere;
    i += n - 1;
  }
  vFechar();
  return r;
}

QString Endereco(const QString &pTexto) {
  const qsizetype a = pTexto.lastIndexOf(u'<');
  const qsizetype b = pTexto.lastIndexOf(u'>');
  if (a >= 0 && b > a)
    return pTexto.mid(a + 1, b - a - 1).trimmed();
  return pTexto.trimmed();
}

QString AssuntoFalha(const TFatosExecucao &pFatos) {
  QString v = "FALHA na cópia de segurança - " + Identificacao(pFatos.Empresa, pFatos.CNPJ);
  // The computer's name stands in for the missing CNPJ to tell installations apart; with a CNPJ it
  // appears only in the body.
  if (pFatos.CNPJ.isEmpty() && !pFatos.Computador.isEmpty())
    v += " - " + pFatos.Computador;
  return v;
}

QString CorpoFalha(const TFatosExecucao &pFatos) {
  QStringList l;
  l << "A cópia de segurança falhou."
    << "";
  l << "Empresa: " + (pFatos.Empresa.isEmpty() ? QString("desconhecida") : pFatos.Empresa);
  l << "CNPJ: " + (pFatos.CNPJ.isEmpty() ? QString("desconhecido") : pFatos.CNPJ);
  l << "Computador: " + pFatos.Computador;
  l << "Início: " + DataHora(pFatos.Inicio);
  l << "Fim: " + DataHora(pFatos.Fim);
  // Tested here because DataHora would give "-" for an invalid date, while this line has to say
  // that the date is unknown.
  l << "Última cópia boa: " + (pFatos.UltimoSucesso.isValid() ? DataHora(pFatos.UltimoSucesso)
                                                              : QString("desconhecida"));
  l << ""
    << "Motivo:" << pFatos.Motivo;
  if (!pFatos.UltimasLinhas.isEmpty())
    l << ""
      << "Últimas linhas do registro:" << pFatos.UltimasLinhas;
  return l.join("\n") + "\n";
}

QString AssuntoCopiaAntiga(const QString &pEmpresa, const QString &pCNPJ, double pHorasAviso) {
  // The hours are filled in before the company is appended, so a "%1" inside a company name stays
  // untouched. 26.0 is shown as "26", 26.5 as "26.5".
  return QString("ATENÇÃO: nenhuma cópia de segurança boa há mais de %1 horas - ")
             .arg(pHorasAviso) +
         Identificacao(pEmpresa, pCNPJ);
}

QString CorpoCopiaAntiga(const QString &pEmpresa, const QString &pCNPJ, const QString &pComputador,
                         const QDateTime &pUltimoSucesso, double pHorasAviso) {
  QStringList l;
  // An invalid date means here that no good copy exists, whereas in CorpoFalha it means that none
  // is known.
  if (pUltimoSucesso.isValid())
    l << QString("A cópia de segurança boa mais recente tem mais de %1 horas.").arg(pHorasAviso);
  else
    l << "Não há nenhuma cópia de segurança boa.";
  l << "";
  l << "Empresa: " + (pEmpresa.isEmpty() ? QString("desconhecida") : pEmpresa);
  l << "CNPJ: " + (pCNPJ.isEmpty() ? QString("desconhecido") : pCNPJ);
  l << "Computador: " + pComputador;
  l << "Última cópia boa: " +
           (pUltimoSucesso.isValid() ? DataHora(pUltimoSucesso) : QString("nenhuma"));
  l << ""
    << "Este aviso é enviado uma vez por dia enquanto a situação continuar.";
  return l.join("\n") + "\n";
}

QString AssuntoBancoComErros(const QString &pEmpresa, const QString &pCNPJ) {
  return "O banco de dados tem erros - " + Identificacao(pEmpresa, pCNPJ);
}

QString CorpoBancoComErros(const QString &pEmpresa, const QString &pCNPJ,
                           const QString &pComputador, const QString &pBanco,
                           const QStringList &pLinhas) {
  QStringList l;
  l << "O banco de dados tem erros."
    << "";
  l << "Empresa: " + (pEmpresa.isEmpty() ? QString("desconhecida") : pEmpresa);
  l << "CNPJ: " + (pCNPJ.isEmpty() ? QString("desconhecido") : pCNPJ);
  l << "Computador: " + pComputador;
  l << "Banco de dados: " + pBanco;
  l << ""
    << "O que a validação do servidor encontrou:" << pLinhas;
  l << ""
    << "Nada foi reparado. Não use ferramentas de reparo no banco em uso: faça o reparo numa "
       "cópia, com o suporte técnico."
    << "Este aviso é enviado a cada validação que encontrar erros.";
  return l.join("\n") + "\n";
}

} // namespace email

TEmail::TEmail() {
  const QString vServidor = Config(cfg::cEmailServidor);
  if (vServidor.isEmpty())
    return;
  const QString vMinusculo = vServidor.toLower();
  if (!vMinusculo.startsWith("smtp://") && !vMinusculo.startsWith("smtps://")) {
    FProblema = "[EMAIL] SERVIDOR deve começar com smtp:// ou smtps://; o e-mail não é enviado.";
    return;
  }
  if (clientehttp::Servidor(vServidor).isEmpty()) {
    FProblema = "[EMAIL] SERVIDOR não tem servidor; o e-mail não é enviado.";
    return;
  }
  FDe = Config(cfg::cEmailDe);
  if (!EnderecoValido(email::Endereco(FDe))) {
    FProblema = "[EMAIL] DE não tem um endereço de e-mail válido; o e-mail não é enviado.";
    return;
  }
  for (const QString &vParte :
       Config(cfg::cEmailPara).split(QRegularExpression("[,;]"), Qt::SkipEmptyParts)) {
    if (vParte.trimmed().isEmpty())
      continue;
    if (!EnderecoValido(email::Endereco(vParte))) {
      FProblema = "[EMAIL] PARA tem um endereço de e-mail inválido; o e-mail não é enviado.";
      return;
    }
    FPara << vParte.trimmed();
  }
  if (FPara.isEmpty()) {
    FProblema = "[EMAIL] PARA está vazio; o e-mail não é enviado.";
    return;
  }
  FUsuario = Config(cfg::cEmailUsuario);
  const QString vSenha = Config(cfg::cEmailSenha);
  if (!vSenha.isEmpty()) {
    try {
      FSenha = TCrypt::Decrypt(vSenha);
    } catch (const std::exception &) {
      // Never the value itself.
      FProblema = "[EMAIL] SENHA não está na forma cifrada (orvocifra); o e-mail não é enviado.";
      return;
    }
  }
  FArquivoCA = clientehttp::CaminhoArquivoCA(Config(cfg::cEmailCaCertificados));
  FServidor = vServidor;
}

QByteArray TEmail::Mensagem(const QString &pAssunto, const QString &pCorpo,
                            const QDateTime &pData) const {
  // The sign is written separately because division would lose it for offsets under an hour: -30
  // minutes gives 0 hours. -180 minutes becomes "-0300". The C locale keeps day and month names in
  // English, as mail headers require.
  const int vMinutos = pData.offsetFromUtc() / 60;
  const QString vData = QLocale::c().toString(pData, "ddd, dd MMM yyyy HH:mm:ss ") +
                        (vMinutos < 0 ? u'-' : u'+') +
                        QString("%1%2")
                            .arg(std::abs(vMinutos) / 60, 2, 10, QChar(u'0'))
                            .arg(std::abs(vMinutos) % 60, 2, 10, QChar(u'0'));
  QByteArray m;
  m += "Date: " + vData.toLatin1() + "\r\n";
  m += "From: " + FDe.toUtf8() + "\r\n";
  m += "To: " + FPara.join(", ").toUtf8() + "\r\n";
  m += "Subject: " + email::CodificarCabecalho(pAssunto) + "\r\n";
  m += "Message-ID: <" + QByteArray::number(pData.toMSecsSinceEpoch()) + "." +
       QByteArray::number(QRandomGenerator::global()->generate64(), 16) + "@orvobackup>\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += "Content-Type: text/plain; charset=UTF-8\r\n";
  m += "Content-Transfer-Encoding: base64\r\n";
  // The empty line ends the headers; whatever follows is body.
  m += "\r\n";
  QString vCorpo = pCorpo;
  // Reducing to "\n" first keeps an existing "\r\n" from becoming "\r\r\n".
  vCorpo.replace("\r\n", "\n").replace("\n", "\r\n");
  m += Base64EmLinhas(vCorpo.toUtf8());
  return m;
}

void TEmail::Enviar(const QString &pAssunto, const QString &pCorpo) const {
  if (!Ativo())
    return;
  IniciarCurl();
  CURL *c = curl_easy_init();
  if (!c)
    throw EErro("Não foi possível criar o cliente de e-mail.");
  curl_slist *vPara = nullptr;
  // Frees the handle and the list on every way out, exceptions included. L is a reference, so the
  // destructor sees the list's head as it is then, not the null it started with.
  struct TLiberar {
    CURL *C;
    curl_slist *&L;
    ~TLiberar() {
      curl_easy_cleanup(C);
      curl_slist_free_all(L);
    }
  } vGuarda{c, vPara};
  for (const QString &p : FPara) {
    // On failure curl_slist_append returns null and leaves the old list alone. Assigning vPara
    // only after the test keeps that list reachable for vGuarda.
    curl_slist *vNova = curl_slist_append(vPara, ("<" + email::Endereco(p) + ">").toUtf8());
    if (!vNova)
      throw EErro("Sem memória para os destinatários do e-mail.");
    vPara = vNova;
  }
  const QByteArray vMensagem = Mensagem(pAssunto, pCorpo, QDateTime::currentDateTime());
  TLeitura vLeitura{&vMensagem};
  const QByteArray vUrl = FServidor.toUtf8();
  const QByteArray vDe = "<" + email::Endereco(FDe).toUtf8() + ">";
  const QByteArray vUsuario = FUsuario.toUtf8();
  const QByteArray vSenha = FSenha.toUtf8();
  const QByteArray vCA = QFile::encodeName(FArquivoCA);
  char vErro[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(c, CURLOPT_URL, vUrl.constData());
  // Limits the handle to these two protocols, whatever else libcurl was built with.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, vErro);
  // Without this libcurl may use signals for timeouts, which is unsafe in a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, cTempoConexao);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, cTempoTotal);
  // No word of the session, credentials least of all, before TLS: a server
  // that offers no STARTTLS ends the session there.
  curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 demands that the certificate match the server's name; checking the chain alone would accept
  // a valid certificate of another host.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!vCA.isEmpty())
    curl_easy_setopt(c, CURLOPT_CAINFO, vCA.constData());
  // Without a user no login is attempted, and a configured password goes unused.
  if (!vUsuario.isEmpty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, vUsuario.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, vSenha.constData());
  }
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, vDe.constData());
  // libcurl's default applies: one refused recipient makes the whole transfer fail.
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, vPara);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, Ler);
  curl_easy_setopt(c, CURLOPT_READDATA, &vLeitura);
  // Makes libcurl send a mail; without it an SMTP transfer would issue another command instead.
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  // The cast matters because curl_easy_setopt is variadic and reads exactly a curl_off_t for this
  // option.
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(vMensagem.size()));

  const CURLcode vCodigo = curl_easy_perform(c);
  if (vCodigo == CURLE_USE_SSL_FAILED)
    throw EErro("E-mail não enviado: o servidor não oferece STARTTLS, e o envio só é feito com "
                "conexão cifrada.");
  if (vCodigo != CURLE_OK) {
    // libcurl does not fill the buffer for every error, hence the general text of the code as
    // fallback.
    const QString vMotivo = vErro[0] ? QString::fromUtf8(vErro).trimmed()
                                     : QString::fromUtf8(curl_easy_strerror(vCodigo));
    throw EErro("E-mail não enviado: " + vMotivo);
  }
}
