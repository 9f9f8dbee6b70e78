/*
 * Looks up installation settings in an ini file beside the executable; the database getters go
 * through Valor and turn to the environment when it returns an empty text.
 */
#include "uConfigInstalacao.h"

#include "uArquivosSistema.h"
#include "uPerfil.h"
#include "uPlataforma.h"

#include <QDir>

namespace {
QString DoAmbiente(const char *pNome) { return qEnvironmentVariable(pNome); }
} // namespace

// The file name is joined straight on, so PastaExecutavel has to end with a separator.
QString TConfigInstalacao::Arquivo() { return plataforma::PastaExecutavel() + "orvobackup.ini"; }

QString TConfigInstalacao::Valor(const QString &pSecao, const QString &pChave,
                                 const QString &pPadrao) {
  return TArquivoPerfil(Arquivo()).ReadString(pSecao, pChave, pPadrao);
}

QString TConfigInstalacao::AvisoPermissoes() {
  if (!plataforma::LegivelPorOutros(Arquivo()))
    return {};
  return QString("Atenção: o arquivo \"%1\" guarda senhas e pode ser lido por outros usuários; "
                 "deixe a leitura só para o dono (chmod 600).")
      .arg(QDir::toNativeSeparators(Arquivo()));
}

QString TConfigInstalacao::UsuarioBanco() {
  QString v = Valor("BANCO", "USUARIO");
  return v.isEmpty() ? DoAmbiente("ISC_USER") : v;
}

QString TConfigInstalacao::SenhaBanco() {
  QString v = Valor("BANCO", "SENHA");
  return v.isEmpty() ? DoAmbiente("ISC_PASSWORD") : v;
}

QString TConfigInstalacao::SenhaRestauracao() {
  QString v = Valor("BANCO", "SENHA_RESTAURACAO");
  // An empty value goes straight to ISC_PASSWORD, not to SENHA: a password set only under SENHA is
  // not returned here.
  return v.isEmpty() ? DoAmbiente("ISC_PASSWORD") : v;
}
