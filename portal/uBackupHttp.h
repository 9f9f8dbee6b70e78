#pragma once
// The client of the maker's portal: JSON headers, HTTP Basic authentication
// when credentials are set, the answer's body as text.
#include "uClienteHttp.h"

#include <QString>
#include <cstdint>
#include <memory>

class IBackupHttp {
public:
  virtual ~IBackupHttp() = default;
  // The portal base address followed by AResource.
  virtual QString GetUrl(const QString &AResource) = 0;
  // POSTs pSource to GetUrl(pEndPoint) as pUser / pPassword; the answer's
  // body whatever its status. A failure to send, an address without a host
  // (nothing is sent then) or an answer over 1 MiB raises EErro.
  virtual QString Post(const QString &pEndPoint, const QString &pSource, const QString &pUser,
                       const QString &pPassword) = 0;
  // A new client with the headers of every portal request; the caller owns it.
  virtual std::unique_ptr<TClienteHttp> CreateRequest() = 0;
};

class TBackupHttp final : public IBackupHttp {
public:
  enum class THttpCommand : uint8_t { hcDelete = 0, hcGet = 1, hcPost = 2, hcPut = 3 };

  // The shared instance: made when no caller holds one, gone when the last
  // caller lets go (so every run gets a fresh one).
  static std::shared_ptr<IBackupHttp> GetInstance();
  // Why no report can be sent to pUrl: the text of the error a request to it
  // raises when it names no server (neither HOST nor URL set); empty when
  // it names one.
  static QString ProblemaDoEndereco(const QString &pUrl);

  TBackupHttp() = default;

  QString GetUrl(const QString &AResource) override;
  QString Post(const QString &pEndPoint, const QString &pSource, const QString &pUser,
               const QString &pPassword) override;
  std::unique_ptr<TClienteHttp> CreateRequest() override;

  QString DoRequest(THttpCommand pCommand, const QString &pUrl, const QString &pSource);
  TRespostaHttp DoRequestHTTP(THttpCommand pCommand, const QString &pUrl, const QString &pSource);
  static QString GetCommandStr(THttpCommand pCommand);
  // Forms "Erro: <method> <address> <message>" for a failed request (the
  // address without user info, control characters as blanks) and writes it
  // to the program's diagnostic output; returns it.
  static QString DoErrorRequest(THttpCommand pCommand, const QString &pUrl,
                                const std::exception &AError);

  const QString &User() const { return FUser; }
  void SetUser(const QString &pUser) { FUser = pUser; }
  const QString &Password() const { return FPassword; }
  void SetPassword(const QString &pPassword) { FPassword = pPassword; }

private:
  QString FUser;
  QString FPassword;
};
