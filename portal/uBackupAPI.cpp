#include "uBackupAPI.h"

#include "uBackupHttp.h"
#include "uClienteHttp.h"
#include "uConfigInstalacao.h"
#include "uCrypt.h"
#include "uDados.h"
#include "uErro.h"

#include <nlohmann/json.hpp>

namespace {
// Compact, members in insertion order, only the escapes JSON requires,
// non-ASCII characters as themselves.
QString Serializar(const nlohmann::ordered_json &pDocumento) {
  return QString::fromStdString(
      pDocumento.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

std::string Utf8(const QString &pTexto) { return pTexto.toStdString(); }

// A credential the installation left empty stays empty (the request then goes
// without authentication); deciphering the empty text would give 35 blanks,
// sent as a Basic header of blanks.
QString Credencial(const cfg::TChaveConfig &pChave) {
  const QString vCifrada = TConfigInstalacao::Valor(pChave);
  return vCifrada.isEmpty() ? QString() : TCrypt::Criptografia(true, vCifrada);
}

const char *const cErroDesconhecido = "Erro desconhecido ao enviar a cópia de segurança ao portal.";

// The report's database and settings reads, here; the sending, returned.
std::function<QString()> Preparar() {
  try {
    const TDadosBackup vBackup = TdmDados::GetDadosHotelBackup();
    const TDadosCertificado vCertificado = TdmDados::GetDadosCertificado();

    nlohmann::ordered_json vDocumento = nlohmann::ordered_json::object();
    vDocumento["target"] = "backup";
    vDocumento["cnpj"] = Utf8(vBackup.CNPJ);
    vDocumento["fantasia"] = Utf8(vBackup.Fantasia);
    vDocumento["data"] = Utf8(vBackup.Data);
    vDocumento["computador"] = Utf8(vBackup.Computador);
    vDocumento["status"] = Utf8(vBackup.Status);
    if (!Trim(vCertificado.ValidadeNFeNFCe).isEmpty())
      vDocumento["validade_certificado_consumo"] = Utf8(vCertificado.ValidadeNFeNFCe);
    if (!Trim(vCertificado.ValidadeNFSe).isEmpty())
      vDocumento["validade_certificado_servico"] = Utf8(vCertificado.ValidadeNFSe);

    const QString vUsuario = Credencial(cfg::cPortalUsuario);
    const QString vSenha = Credencial(cfg::cPortalSenha);
    const QString vCorpo = Serializar(vDocumento);

    return [vCorpo, vUsuario, vSenha]() -> QString {
      try {
        std::shared_ptr<IBackupHttp> vHttp = TBackupHttp::GetInstance();
        return vHttp->Post("/register_backup", vCorpo, vUsuario, vSenha);
      } catch (const std::exception &e) {
        return MensagemDoErro(e);
      } catch (...) {
        return cErroDesconhecido;
      }
    };
  } catch (const std::exception &e) {
    return [vErro = MensagemDoErro(e)] { return vErro; };
  } catch (...) {
    return [] { return QString(cErroDesconhecido); };
  }
}
} // namespace

QString TRequisicaoBackup::PostIntranetBackup() { return PrepararPostIntranetBackup()(); }

std::function<QString()> TRequisicaoBackup::PrepararPostIntranetBackup() {
  // The text goes to the window, the terminal and a one-line log file as it
  // stands: whatever the portal sent must not move the cursor, recolour the
  // terminal or start a line of its own.
  return [vEnviar = Preparar()] { return clientehttp::SubstituirControles(vEnviar()); };
}
