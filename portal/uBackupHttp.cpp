#include "uBackupHttp.h"

#include "uConfigInstalacao.h"
#include "uConfigPortal.h"
#include "uErro.h"

#include <QtDebug>

namespace {
// The portal answers with a short document; anything far larger is not an
// answer to keep in memory, a log line or a window.
constexpr qsizetype cLimiteResposta = 1024 * 1024;
} // namespace

std::shared_ptr<IBackupHttp> TBackupHttp::GetInstance() {
  static std::weak_ptr<IBackupHttp> FInstance;
  std::shared_ptr<IBackupHttp> vInstancia = FInstance.lock();
  if (!vInstancia) {
    vInstancia = std::make_shared<TBackupHttp>();
    FInstance = vInstancia;
  }
  return vInstancia;
}

QString TBackupHttp::GetUrl(const QString &AResource) {
  QString vBase = TConfigInstalacao::Valor(cfg::cOrvoBackupUrl);
  if (vBase.isEmpty())
    vBase = "https://" + TConfigInstalacao::Valor(cfg::cPortalHost) + "/2.0/api";
  return vBase + AResource;
}

QString TBackupHttp::ProblemaDoEndereco(const QString &pUrl) {
  if (!clientehttp::Servidor(pUrl).isEmpty())
    return {};
  return QString("Portal não configurado: o endereço \"%1\" não indica o servidor "
                 "(informe HOST em [PORTAL] de orvobackup.ini ou URL em [BACKUP] de "
                 "orvo.ini).")
      .arg(clientehttp::SubstituirControles(clientehttp::SemInfoUsuario(pUrl)));
}

QString TBackupHttp::Post(const QString &pEndPoint, const QString &pSource, const QString &pUser,
                          const QString &pPassword) {
  FUser = pUser;
  FPassword = pPassword;
  return DoRequest(THttpCommand::hcPost, GetUrl(pEndPoint), pSource);
}

std::unique_ptr<TClienteHttp> TBackupHttp::CreateRequest() {
  // The portal receives the credentials: never over plain HTTP.
  auto vCliente = std::make_unique<TClienteHttp>("https", cLimiteResposta);
  configportal::Configurar(*vCliente);
  vCliente->DefinirCabecalho("Accept", "application/json");
  vCliente->DefinirCabecalho("Content-Type", "application/json");
  vCliente->DefinirCabecalho("Accept-Charset", "utf-8");
  if (!FUser.isEmpty() && !FPassword.isEmpty())
    vCliente->DefinirCabecalho("Authorization",
                               "Basic " + (FUser + ":" + FPassword).toUtf8().toBase64());
  return vCliente;
}

TRespostaHttp TBackupHttp::DoRequestHTTP(THttpCommand pCommand, const QString &pUrl,
                                         const QString &pSource) {
  const QByteArray vMetodo = GetCommandStr(pCommand).toLatin1();
  try {
    // Without a host (no HOST and no URL set) libcurl would read a piece of
    // the path as one and connect to some address on the internet.
    if (const QString vProblema = ProblemaDoEndereco(pUrl); !vProblema.isEmpty())
      throw EErro(vProblema);
    std::unique_ptr<TClienteHttp> vCliente = CreateRequest();
    switch (pCommand) {
    case THttpCommand::hcPost:
    case THttpCommand::hcPut: {
      const QByteArray vCorpo = pSource.toUtf8();
      return vCliente->Executar(vMetodo, pUrl, &vCorpo);
    }
    default:
      return vCliente->Executar(vMetodo, pUrl);
    }
  } catch (const std::exception &e) {
    DoErrorRequest(pCommand, pUrl, e);
    throw;
  }
}

QString TBackupHttp::DoRequest(THttpCommand pCommand, const QString &pUrl, const QString &pSource) {
  return DoRequestHTTP(pCommand, pUrl, pSource).Texto();
}

QString TBackupHttp::GetCommandStr(THttpCommand pCommand) {
  switch (pCommand) {
  case THttpCommand::hcDelete:
    return "DELETE";
  case THttpCommand::hcGet:
    return "GET";
  case THttpCommand::hcPost:
    return "POST";
  case THttpCommand::hcPut:
    return "PUT";
  }
  return QString();
}

QString TBackupHttp::DoErrorRequest(THttpCommand pCommand, const QString &pUrl,
                                    const std::exception &AError) {
  // An address may carry a user name and password; they stay out of the
  // text, whether the address is well formed or not.
  const QString vTexto = clientehttp::SubstituirControles(
      QString("Erro: %1 %2 %3")
          .arg(GetCommandStr(pCommand), clientehttp::SemInfoUsuario(pUrl), MensagemDoErro(AError)));
  qWarning().noquote() << vTexto;
  return vTexto;
}
