// The table of settings keys: the sample file documents each key of
// orvobackup.ini, a missing key gives what the programs took before the
// table, and no key outside the table can be read.
#include "uBancoTeste.h"
#include "uConfigInstalacao.h"
#include "uConfigPortal.h"
#include "uCopiasMensais.h"
#include "uCrypt.h"
#include "uDados.h"
#include "uErro.h"
#include "uEsquemaConfig.h"
#include "uPerfil.h"
#include "uServidorTeste.h"

#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

namespace {

QString Nome(const cfg::TChaveConfig &c) {
  return QString("[%1] %2").arg(QString::fromLatin1(c.Secao), QString::fromLatin1(c.Chave));
}

// Section and key of every "KEY=" line of a profile file outside comments,
// upper case.
QSet<QString> ChavesDoArquivo(const QString &pArquivo) {
  QFile vArquivo(pArquivo);
  EXPECT_TRUE(vArquivo.open(QIODevice::ReadOnly)) << pArquivo.toStdString();
  QSet<QString> r;
  QString vSecao;
  for (const QByteArray &vBruta : vArquivo.readAll().split('\n')) {
    const QString vLinha = QString::fromUtf8(vBruta).trimmed();
    if (vLinha.startsWith(u'[')) {
      vSecao = vLinha.mid(1, vLinha.indexOf(u']') - 1).trimmed().toUpper();
    } else if (!vLinha.startsWith(u';') && vLinha.contains(u'=')) {
      r.insert(QString("[%1] %2").arg(vSecao, vLinha.section(u'=', 0, 0).trimmed().toUpper()));
    }
  }
  return r;
}

TEST(EsquemaConfig, ExemploDocumentaCadaChaveDaInstalacao) {
  const TArquivoPerfil vExemplo(ORVO_EXEMPLO_INI);
  QStringList vFaltam, vSegredosPreenchidos;
  for (const cfg::TChaveConfig *c : cfg::Esquema()) {
    if (c->Arquivo != cfg::TArquivoConfig::Instalacao)
      continue;
    const QString vSecao = QString::fromLatin1(c->Secao), vChave = QString::fromLatin1(c->Chave);
    if (!vExemplo.Existe(vSecao, vChave))
      vFaltam << Nome(*c);
    // A sample never carries a secret.
    else if (c->Segredo && !vExemplo.ReadString(vSecao, vChave, "").isEmpty())
      vSegredosPreenchidos << Nome(*c);
  }
  EXPECT_TRUE(vFaltam.isEmpty()) << "faltam em config/orvobackup.ini.exemplo: "
                                 << vFaltam.join(", ").toStdString();
  EXPECT_TRUE(vSegredosPreenchidos.isEmpty()) << vSegredosPreenchidos.join(", ").toStdString();
}

TEST(EsquemaConfig, ExemploSoTemChavesDeclaradas) {
  QStringList vSobram;
  for (const QString &vNome : ChavesDoArquivo(ORVO_EXEMPLO_INI)) {
    const QString vSecao = vNome.section(u']', 0, 0).mid(1), vChave = vNome.section(u' ', 1);
    if (!cfg::Procurar(cfg::TArquivoConfig::Instalacao, vSecao, vChave))
      vSobram << vNome;
  }
  vSobram.sort();
  EXPECT_TRUE(vSobram.isEmpty()) << "não declaradas: " << vSobram.join(", ").toStdString();
}

TEST(EsquemaConfig, CadaChaveUmaVezComDescricao) {
  QSet<QString> vVistas;
  for (const cfg::TChaveConfig *c : cfg::Esquema()) {
    const QString vNome = QString::number(int(c->Arquivo)) + Nome(*c).toUpper();
    EXPECT_FALSE(vVistas.contains(vNome)) << vNome.toStdString();
    vVistas.insert(vNome);
    EXPECT_GT(qstrlen(c->Descricao), 5u) << Nome(*c).toStdString();
    EXPECT_EQ(cfg::Procurar(c->Arquivo, QString::fromLatin1(c->Secao).toLower(),
                            QString::fromLatin1(c->Chave).toLower()),
              c);
  }
  // The suite's three keys.
  EXPECT_EQ(cfg::Procurar(cfg::TArquivoConfig::Suite, "BD", "CAMBD"), &cfg::cOrvoBdCambd);
  EXPECT_EQ(cfg::Procurar(cfg::TArquivoConfig::Suite, "BD", "NOMSER"), &cfg::cOrvoBdNomser);
  EXPECT_EQ(cfg::Procurar(cfg::TArquivoConfig::Suite, "BACKUP", "URL"), &cfg::cOrvoBackupUrl);
  EXPECT_EQ(cfg::Procurar(cfg::TArquivoConfig::Instalacao, "BD", "CAMBD"), nullptr);
}

// What the programs took for a missing key before the table declared it:
// the defaults the readers passed or applied. Every key not listed took the
// empty text.
TEST(EsquemaConfig, PadraoEhOQueOsProgramasTomavamAntes) {
  const struct {
    const cfg::TChaveConfig *Chave;
    const char *Antes;
  } vCasos[] = {
      {&cfg::cPortalOffsetCifra, "0"},      {&cfg::cPortalTempoConexao, "15"},
      {&cfg::cPortalTempoTotal, "60"},      {&cfg::cBackupCopiasMensais, "12"},
      {&cfg::cRemotoS3Regiao, "us-east-1"}, {&cfg::cRemotoS3DiasRetencao, "0"},
      {&cfg::cRemotoPastaCopias, "7"},      {&cfg::cMonitoramentoTempoAviso, "10"},
      {&cfg::cSupervisorKD, "7"},           {&cfg::cSupervisorKH, "3"},
      {&cfg::cSupervisorK1, "3"},           {&cfg::cSupervisorK2, "2"},
      {&cfg::cSupervisorK3, "5"},           {&cfg::cSupervisorP1, "3"},
      {&cfg::cSupervisorP2, "5"},           {&cfg::cSupervisorP3, "2"},
      {&cfg::cSupervisorP4, "6"},           {&cfg::cSupervisorP5, "4"},
      {&cfg::cSupervisorP6, "1"},           {&cfg::cSupervisorQ1, "4"},
      {&cfg::cSupervisorQ2, "2"},           {&cfg::cSupervisorQ3, "6"},
      {&cfg::cSupervisorQ4, "1"},           {&cfg::cSupervisorQ5, "3"},
      {&cfg::cSupervisorQ6, "5"},           {&cfg::cOrvoBdCambd, "c:\\orvo\\"},
      {&cfg::cOrvoBdNomser, "localhost"},   {&cfg::cSaudeValidarDias, "7"},
      {&cfg::cSaudeEsperaTrava, "10"},      {&cfg::cSaudeLimiteLacuna, "100000"},
      {&cfg::cBancoEsperaServidor, "120"},
  };
  // The increments' keys, with the defaults they were made with.
  const struct {
    const cfg::TChaveConfig *Chave;
    const char *Antes;
  } vIncrementais[] = {
      {&cfg::cIncrementalIntervaloMinutos, "60"},
      {&cfg::cIncrementalJanela, "06:00-23:59"},
      {&cfg::cIncrementalDias, "7"},
  };
  teste::TPastaExecutavelTeste vPasta; // no orvobackup.ini, no orvo.ini
  for (const cfg::TChaveConfig *c : cfg::Esquema()) {
    SCOPED_TRACE(Nome(*c).toStdString());
    QString vAntes;
    for (const auto &k : vCasos)
      if (k.Chave == c)
        vAntes = QString::fromLatin1(k.Antes);
    for (const auto &k : vIncrementais)
      if (k.Chave == c)
        vAntes = QString::fromLatin1(k.Antes);
    EXPECT_EQ(QString::fromLatin1(c->Padrao), vAntes);
    EXPECT_EQ(TConfigInstalacao::Valor(*c), vAntes);
  }
  // The readers themselves, on the missing keys.
  EXPECT_EQ(TCrypt::OffsetCifra(), 0);
  EXPECT_EQ(configportal::TempoConexao(), 15);
  EXPECT_EQ(configportal::TempoTotal(), 60);
  EXPECT_EQ(configportal::ArquivoCA(), "");
  QString vAviso;
  EXPECT_EQ(mensais::LerQuantidade(TConfigInstalacao::Valor(cfg::cBackupCopiasMensais), vAviso),
            12);
  EXPECT_EQ(vAviso, "");
  const TDadosIni vIni = TdmDados::PegarDadosIni();
  EXPECT_EQ(vIni.CaminhoBD, "c:\\orvo\\");
  EXPECT_EQ(vIni.IPServidor, "localhost");
}

TEST(EsquemaConfig, ValorTipadoLeOArquivoDaChave) {
  teste::TPastaExecutavelTeste vPasta;
  vPasta.EscreverConfigInstalacao(
      "[portal]\r\ntempo_total = 7\r\nHOST=\r\n[BD]\r\nCAMBD=errado\r\n");
  vPasta.EscreverOrvoIni("[BD]\r\nCAMBD=/srv/orvo/\r\n[PORTAL]\r\nTEMPO_CONEXAO=3\r\n");
  EXPECT_EQ(TConfigInstalacao::Valor(cfg::cPortalTempoTotal), "7");
  EXPECT_EQ(configportal::TempoTotal(), 7);
  // Present and empty: empty, not the default.
  EXPECT_EQ(TConfigInstalacao::Valor(cfg::cPortalHost), "");
  // orvo.ini's own keys come from orvo.ini, orvobackup.ini's from that file.
  EXPECT_EQ(TConfigInstalacao::Valor(cfg::cOrvoBdCambd), "/srv/orvo/");
  EXPECT_EQ(TConfigInstalacao::Valor(cfg::cPortalTempoConexao), "15");
  EXPECT_EQ(TConfigInstalacao::Valor("PORTAL", "TEMPO_TOTAL", "x"), "7");
  EXPECT_EQ(TConfigInstalacao::Valor("Portal", "Ip_Excluido", "x"), "x");
}

TEST(EsquemaConfig, ChaveNaoDeclaradaEhRecusada) {
  teste::TPastaExecutavelTeste vPasta;
  vPasta.EscreverConfigInstalacao(
      "[PORTAL]\r\nHOST_NOVO=h\r\n[NOVA]\r\nHOST=h\r\n[BD]\r\nCAMBD=/x/\r\n[BACKUP]\r\nURL=u\r\n");
  const struct {
    const char *Secao, *Chave;
  } vCasos[] = {{"PORTAL", "HOST_NOVO"}, {"NOVA", "HOST"},   {"BD", "CAMBD"},
                {"BACKUP", "URL"},       {"", "HOST"},       {"PORTAL", ""},
                {"PORTAL ", "HOST"},     {"REMOTO", "PORTA"}};
  for (const auto &c : vCasos) {
    SCOPED_TRACE(std::string(c.Secao) + "/" + c.Chave);
    try {
      TConfigInstalacao::Valor(c.Secao, c.Chave, "padrão");
      ADD_FAILURE() << "leu uma chave não declarada";
    } catch (const EErro &e) {
      EXPECT_TRUE(e.Mensagem().contains(QString("[%1] %2").arg(c.Secao, c.Chave)))
          << e.Mensagem().toStdString();
    }
  }
  // The keys of the parallel work on the off-site folder are declared.
  EXPECT_EQ(TConfigInstalacao::Valor("REMOTO_PASTA", "CAMINHO", "x"), "x");
  EXPECT_EQ(TConfigInstalacao::Valor("REMOTO_PASTA", "COPIAS"), "");
}

} // namespace
