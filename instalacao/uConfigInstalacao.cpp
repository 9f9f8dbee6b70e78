#include "uConfigInstalacao.h"

#include "uArquivosSistema.h"
#include "uErro.h"
#include "uPerfil.h"
#include "uPlataforma.h"

#include "uTextosArquivo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
QString DoAmbiente(const char *pNome) { return qEnvironmentVariable(pNome); }
} // namespace

QString TConfigInstalacao::Arquivo() { return plataforma::PastaExecutavel() + "orvobackup.ini"; }

QString TConfigInstalacao::ArquivoSuite() { return plataforma::PastaExecutavel() + "orvo.ini"; }

QString TConfigInstalacao::Valor(const cfg::TChaveConfig &pChave) {
  const QString vArquivo =
      pChave.Arquivo == cfg::TArquivoConfig::Suite ? ArquivoSuite() : Arquivo();
  return TArquivoPerfil(vArquivo).ReadString(QString::fromLatin1(pChave.Secao),
                                             QString::fromLatin1(pChave.Chave),
                                             QString::fromLatin1(pChave.Padrao));
}

QString TConfigInstalacao::Valor(const QString &pSecao, const QString &pChave,
                                 const QString &pPadrao) {
  if (!cfg::Procurar(cfg::TArquivoConfig::Instalacao, pSecao, pChave))
    throw EErro(QString("Chave não declarada das configurações: [%1] %2.").arg(pSecao, pChave));
  return TArquivoPerfil(Arquivo()).ReadString(pSecao, pChave, pPadrao);
}

void TConfigInstalacao::ConferirLeitura() {
  for (const QString &vArquivo : {ArquivoSuite(), Arquivo()}) {
    if (!QFileInfo::exists(vArquivo))
      continue;
    QFile f(vArquivo);
    if (f.open(QIODevice::ReadOnly))
      continue;
    const QString vConta = plataforma::NomeDaConta();
    throw EErro(QString("O arquivo de configurações \"%1\" não pode ser lido pela conta \"%2\": "
                        "%3. Dê a essa conta permissão de leitura no arquivo (ou rode o "
                        "programa com a conta dona dele).")
                    .arg(QDir::toNativeSeparators(vArquivo), vConta,
                         textos::MotivoDoSistema(f.errorString())));
  }
}

QString TConfigInstalacao::AvisoPermissoes() {
  if (!plataforma::LegivelPorOutros(Arquivo()))
    return {};
  return QString("Atenção: o arquivo \"%1\" guarda senhas e pode ser lido por outros usuários; "
                 "deixe a leitura só para o dono (chmod 600).")
      .arg(QDir::toNativeSeparators(Arquivo()));
}

QString TConfigInstalacao::UsuarioBanco() {
  QString v = Valor(cfg::cBancoUsuario);
  return v.isEmpty() ? DoAmbiente("ISC_USER") : v;
}

QString TConfigInstalacao::SenhaBanco() {
  QString v = Valor(cfg::cBancoSenha);
  return v.isEmpty() ? DoAmbiente("ISC_PASSWORD") : v;
}

QString TConfigInstalacao::SenhaRestauracao() {
  QString v = Valor(cfg::cBancoSenhaRestauracao);
  return v.isEmpty() ? DoAmbiente("ISC_PASSWORD") : v;
}
