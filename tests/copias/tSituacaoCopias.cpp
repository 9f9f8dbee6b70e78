// The verdict worked out from facts given by hand: what no file or row of
// the test database can stand for yet, the remote copy's record.
#include "uRegional.h"
#include "uStatusCopias.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// A good copy an hour old, its archive readable in the only destination.
TStatusCopias FatosDeUmaCopiaBoa() {
  // All times hang on a fixed server clock, so the results don't move with the day the test runs:
  // now is 12:00, the last good copy ended at 11:00 and began at 10:55. That hour is the
  // idade=3600s expected in the monitor line, and the size of 1000 is its tamanho=1000B.
  TStatusCopias f;
  f.AgoraServidor = regional::DataHora(QDate(2026, 12, 16), QTime(12, 0));
  f.UltimaBoa = f.AgoraServidor.addSecs(-3600);
  f.InicioUltimaBoa = f.UltimaBoa.addSecs(-300);
  f.ArquivoUltimaBoa = "orvo_quarta-feira.zip";
  f.Destino1.Pasta = "/copias/";
  f.Destino1.Acessivel = true;
  TStatusCopias::TArquivo a;
  a.Caminho = "/copias/orvo_quarta-feira.zip";
  a.Tamanho = 1000;
  a.Modificado = f.UltimaBoa;
  a.Legivel = true;
  f.Destino1.Arquivos << a;
  return f;
}

TEST(TSituacaoCopias, CopiaRemotaComProblemaEhAviso) {
  struct TCaso {
    const char *Nome;
    bool ComRemoto;
    bool Falhou;
    double HorasDaMaisNova; // < 0: no remote archive
    const char *Erro;
    TEstadoMonitor Estado;
    const char *Motivo; // the reason the plugin line must give
  };
  const TCaso vCasos[] = {
      {"sem cópia remota", false, false, 1, "", TEstadoMonitor::emOk, ""},
      {"último envio bom", true, false, 1, "", TEstadoMonitor::emOk, ""},
      {"último envio falhou", true, true, 1, "", TEstadoMonitor::emAviso,
       "o último envio da cópia remota falhou: conexão recusada"},
      {"arquivo remoto velho", true, false, 30, "", TEstadoMonitor::emAviso,
       "nenhuma cópia remota nas últimas 26"},
      {"nenhum arquivo remoto", true, false, -1, "", TEstadoMonitor::emAviso,
       "nenhuma cópia remota nas últimas 26"},
      {"pasta remota ilegível", true, false, 1,
       "não foi possível ler a pasta remota: tempo esgotado", TEstadoMonitor::emAviso,
       "cópia remota: não foi possível ler a pasta remota"},
  };
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    TStatusCopias f = FatosDeUmaCopiaBoa();
    // The SFTP copy's names, as the CLI gives them; not set up, it is there
    // all the same, null in the JSON object.
    TStatusCopias::TRemoto vRemoto;
    vRemoto.Titulo = "Cópia remota";
    vRemoto.Chave = "remoto";
    if (c.ComRemoto) {
      vRemoto.Configurada = true;
      vRemoto.Destino = "sftp://copias.exemplo/hotel/";
      vRemoto.UltimoEnvio = f.UltimaBoa;
      vRemoto.UltimoEnvioFalhou = c.Falhou;
      // A reason with a line break and the performance data's separator.
      vRemoto.Motivo = c.Falhou ? "conexão recusada | porta 22\nde novo" : QString();
      if (c.HorasDaMaisNova >= 0)
        vRemoto.MaisNova = QDateTime::currentDateTime().addSecs(-qint64(c.HorasDaMaisNova * 3600));
      vRemoto.Erro = QString::fromUtf8(c.Erro);
    }
    f.Remotos << vRemoto;
    const TSituacaoCopias s = TSituacaoCopias::Avaliar(f, TLimitesIdade{});
    EXPECT_EQ(s.Estado, c.Estado);
    EXPECT_EQ(s.CodigoSaida(), int(c.Estado));
    const QString vLinha = s.LinhaMonitor();
    EXPECT_EQ(vLinha.count(u'|'), 1) << vLinha.toStdString();
    EXPECT_FALSE(vLinha.contains(u'\n'));
    EXPECT_TRUE(vLinha.endsWith(" | idade=3600s;93600;180000;0 tamanho=1000B;;;0"))
        << vLinha.toStdString();
    EXPECT_TRUE(vLinha.contains(QString::fromUtf8(c.Motivo))) << vLinha.toStdString();
    const QJsonObject j = QJsonDocument::fromJson(s.Json()).object();
    EXPECT_EQ(j["remoto"].isNull(), !c.ComRemoto);
    if (c.ComRemoto) {
      EXPECT_EQ(j["remoto"]["ultimo_envio_falhou"].toBool(), c.Falhou);
    }
    if (c.Estado != TEstadoMonitor::emOk) {
      EXPECT_EQ(j["motivos"][0].toString(), s.Motivos.first());
    }
  }
}

// Several off-site copies: each is judged and shown under its own title, in
// the order given, and keyed in the JSON object by its own key; one not set
// up is only null there.
TEST(TSituacaoCopias, CadaCopiaRemotaComSeuNomeESuaChave) {
  TStatusCopias f = FatosDeUmaCopiaBoa();
  const auto Remoto = [&](const char *pTitulo, const char *pChave, bool pConfigurada,
                          bool pFalhou) {
    TStatusCopias::TRemoto r;
    r.Titulo = QString::fromUtf8(pTitulo);
    r.Chave = pChave;
    r.Configurada = pConfigurada;
    if (pConfigurada) {
      r.Destino = "/" + QString(pChave) + "/";
      r.UltimoEnvio = f.UltimaBoa;
      r.UltimoEnvioFalhou = pFalhou;
      r.Motivo = pFalhou ? "disco cheio" : QString();
      r.MaisNova = QDateTime::currentDateTime().addSecs(-3600);
    }
    return r;
  };
  f.Remotos << Remoto("Cópia remota", "remoto", true, false)
            << Remoto("Cópia remota em armazenamento de objetos", "remoto_s3", false, false)
            << Remoto("Cópia remota em pasta de rede", "remoto_pasta", true, true);
  const TSituacaoCopias s = TSituacaoCopias::Avaliar(f, TLimitesIdade{});
  EXPECT_EQ(s.Estado, TEstadoMonitor::emAviso);
  EXPECT_EQ(s.Motivos,
            QStringList{"o último envio da cópia remota em pasta de rede falhou: disco cheio"});
  const QStringList vLinhas = f.Linhas();
  const qsizetype vSftp = vLinhas.indexOf("Cópia remota (/remoto/):");
  const qsizetype vPasta = vLinhas.indexOf("Cópia remota em pasta de rede (/remoto_pasta/):");
  EXPECT_GE(vSftp, 0) << vLinhas.join('\n').toStdString();
  EXPECT_GT(vPasta, vSftp) << vLinhas.join('\n').toStdString();
  EXPECT_FALSE(vLinhas.join('\n').contains("armazenamento de objetos"));
  EXPECT_FALSE(vLinhas.contains("Cópia remota: não configurada."));
  EXPECT_TRUE(vLinhas.value(vPasta + 1).endsWith(", falhou: disco cheio"))
      << vLinhas.join('\n').toStdString();
  const QJsonObject j = QJsonDocument::fromJson(s.Json()).object();
  EXPECT_FALSE(j["remoto"]["ultimo_envio_falhou"].toBool());
  EXPECT_TRUE(j["remoto_s3"].isNull());
  EXPECT_TRUE(j["remoto_pasta"]["ultimo_envio_falhou"].toBool());
  EXPECT_EQ(j["remoto_pasta"]["destino"].toString(), "/remoto_pasta/");

  // Without the database: the keys given, each null.
  const QJsonObject vSem =
      QJsonDocument::fromJson(
          TSituacaoCopias::SemBanco("x", TLimitesIdade{}, {"remoto", "remoto_pasta"}).Json())
          .object();
  EXPECT_TRUE(vSem.contains("remoto") && vSem["remoto"].isNull());
  EXPECT_TRUE(vSem.contains("remoto_pasta") && vSem["remoto_pasta"].isNull());
  EXPECT_FALSE(vSem.contains("remoto_s3"));
}

} // namespace
