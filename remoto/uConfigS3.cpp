#include "uConfigS3.h"

#include "uConfigInstalacao.h"
#include "uCrypt.h"
#include "uErro.h"
#include "uPlataforma.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

namespace {

QString Valor(const cfg::TChaveConfig &pChave) {
  return TConfigInstalacao::Valor(pChave).trimmed();
}

[[noreturn]] void Mal(const QString &pTexto) {
  throw EErro("Cópia remota mal configurada: [REMOTO_S3] " + pTexto);
}

// The pattern is anchored at both ends, so a name such as "127.0.0.1.exemplo.com" does not pass as
// this computer. QUrl gives an IPv6 host without brackets, hence "::1".
bool Loopback(const QString &pHost) {
  static const QRegularExpression c127("^127\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$");
  return pHost.compare("localhost", Qt::CaseInsensitive) == 0 || pHost == "::1" ||
         c127.match(pHost).hasMatch();
}
} // namespace

namespace remoto {

std::optional<TConfigS3> LerConfiguracaoS3() {
  TConfigS3 v;
  v.Endpoint = Valor(cfg::cRemotoS3Endpoint);
  if (v.Endpoint.isEmpty())
    return std::nullopt;
  while (v.Endpoint.endsWith(u'/'))
    v.Endpoint.chop(1);
  const QUrl vUrl(v.Endpoint, QUrl::StrictMode);
  // Keys and archives travel in the clear over http://: only a test server
  // on this computer may be reached that way.
  if (!vUrl.isValid() || vUrl.host().isEmpty() || !vUrl.userInfo().isEmpty() ||
      !(vUrl.path().isEmpty()) || vUrl.hasQuery() ||
      !(vUrl.scheme() == "https" || (vUrl.scheme() == "http" && Loopback(vUrl.host()))))
    Mal("ENDPOINT deve ser https://servidor[:porta].");
  v.Regiao = Valor(cfg::cRemotoS3Regiao);
  if (v.Regiao.isEmpty())
    v.Regiao = "us-east-1";
  static const QRegularExpression cRegiao("^[a-z0-9-]+$");
  if (!cRegiao.match(v.Regiao).hasMatch())
    Mal("REGIAO deve ser como us-east-1.");
  v.Bucket = Valor(cfg::cRemotoS3Bucket);
  // S3's own rule for bucket names, which also keeps them out of the path's
  // escaping.
  static const QRegularExpression cBucket("^[a-z0-9][a-z0-9.-]{1,61}[a-z0-9]$");
  if (!cBucket.match(v.Bucket).hasMatch())
    Mal("BUCKET deve ter de 3 a 63 letras minúsculas, algarismos, pontos ou hífens.");
  v.Prefixo = Valor(cfg::cRemotoS3Prefixo);
  if (v.Prefixo.startsWith(u'/') || v.Prefixo.contains("//") || v.Prefixo.contains(u'\\'))
    Mal("PREFIXO não pode começar com \"/\" nem ter \"//\" ou \"\\\".");
  v.ChaveAcesso = Valor(cfg::cRemotoS3ChaveAcesso);
  if (v.ChaveAcesso.isEmpty())
    Mal("falta CHAVE_ACESSO.");
  const QString vSecreta = Valor(cfg::cRemotoS3ChaveSecreta);
  if (vSecreta.isEmpty())
    Mal("falta CHAVE_SECRETA (na forma cifrada, feita com orvocifra).");
  try {
    v.ChaveSecreta = TCrypt::Decrypt(vSecreta);
  } catch (const std::exception &) {
    Mal("CHAVE_SECRETA não está na forma cifrada (use orvocifra).");
  }
  const QString vDias = Valor(cfg::cRemotoS3DiasRetencao);
  if (!vDias.isEmpty()) {
    bool vOk = false;
    v.DiasRetencao = vDias.toInt(&vOk);
    // S3 takes retention up to 100 years.
    if (!vOk || v.DiasRetencao < 0 || v.DiasRetencao > 36500)
      Mal("DIAS_RETENCAO deve ser um número de dias de 0 a 36500.");
  }
  v.CaCertificados = Valor(cfg::cRemotoS3CaCertificados);
  if (!v.CaCertificados.isEmpty() && !QDir::isAbsolutePath(v.CaCertificados))
    v.CaCertificados = plataforma::PastaExecutavel() + v.CaCertificados;
  return v;
}

QString DestinoS3(const TConfigS3 &pConfig) {
  return pConfig.Endpoint + "/" + pConfig.Bucket + "/" + pConfig.Prefixo;
}

} // namespace remoto
