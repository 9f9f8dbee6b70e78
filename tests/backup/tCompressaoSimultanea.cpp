// The archive written while the server writes the backup file, with a
// stand-in writer in the server's place: a file that grows in steps, a file
// rewritten after it was read, and a backup that fails half-way.
#include "uArquivoZip.h"
#include "uBancoTeste.h"
#include "uCenarioBackup.h"
#include "uCompressaoSimultanea.h"
#include "uExecucaoBackup.h"
#include "uJanelaGravadora.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using TConclusao = TCompressaoSimultanea::TConclusao;
using teste::LerArquivo;

QByteArray Conteudo(int pTamanho) {
  QByteArray b;
  int i = 0;
  while (b.size() < pTamanho) {
    ++i;
    b +=
        "hospede " + QByteArray::number(i % 5003) + " quarto " + QByteArray::number(i % 301) + "\n";
  }
  b.truncate(pTamanho);
  return b + teste::BytesAleatorios(200000);
}

// Writes pDados into pArquivo as the server does: the old file truncated,
// then the data in steps with pauses between them.
void EscreverEmPassos(const QString &pArquivo, const QByteArray &pDados, int pPassos) {
  QFile f(pArquivo);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  const qsizetype vPasso = pDados.size() / pPassos + 1;
  for (qsizetype i = 0; i < pDados.size(); i += vPasso) {
    f.write(pDados.mid(i, vPasso));
    f.flush();
    std::this_thread::sleep_for(30ms);
  }
}

template <class F> bool Esperar(F pCondicao) {
  for (int i = 0; i < 500 && !pCondicao(); ++i)
    std::this_thread::sleep_for(10ms);
  return pCondicao();
}

class TSimultaneaTeste : public ::testing::Test {
protected:
  void SetUp() override {
    teste::EscreverArquivo(Fbk(), "backup da semana passada");
    teste::EscreverArquivo(Zip(), FAntigo);
  }
  QString Fbk() const { return FPasta.path() + "/orvo.fbk"; }
  QString Zip() const { return FPasta.path() + "/orvo_quarta-feira.zip"; }
  QStringList Arquivos() const { return QDir(FPasta.path()).entryList(QDir::Files, QDir::Name); }
  QTemporaryDir FPasta;
  const QByteArray FAntigo = "arquivo da semana passada";
};

TEST_F(TSimultaneaTeste, SegueOArquivoQueCrescePorPassos) {
  const QByteArray vDados = Conteudo(3 << 20);
  TCompressaoSimultanea c(Fbk(), Zip(), arquivozip::cNivelPadrao);
  std::thread vServidor([&] { EscreverEmPassos(Fbk(), vDados, 20); });
  // The compression follows the file while the writer is still at work.
  EXPECT_TRUE(Esperar([&] { return c.Lidos() > 0; }));
  EXPECT_LT(c.Lidos(), vDados.size());
  vServidor.join();
  const QDateTime vData(QDate(2026, 3, 4), QTime(22, 15, 42));
  {
    QFile f(Fbk());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(vData, QFileDevice::FileModificationTime));
  }
  std::vector<qint64> vPosicoes;
  EXPECT_EQ(c.Concluir([&](qint64 pLidos, qint64) { vPosicoes.push_back(pLidos); }),
            TConclusao::tcConferido);
  EXPECT_GT(c.DesdeOInicio(), 0s);
  ASSERT_FALSE(vPosicoes.empty());
  EXPECT_EQ(vPosicoes.back(), vDados.size());

  EXPECT_TRUE(teste::ZipIntegro(Zip()));
  // The entry carries the final file's time, and reads back whole.
  const teste::TSaidaProcesso r = teste::Executar(
      "python3", {"-c",
                  "import sys, zipfile\n"
                  "i = zipfile.ZipFile(sys.argv[1]).infolist()[0]\n"
                  "print('%04d-%02d-%02dT%02d:%02d:%02d' % i.date_time, i.file_size)\n",
                  Zip()});
  EXPECT_EQ(r.Saida.trimmed(), "2026-03-04T22:15:42 " + QString::number(vDados.size()));
  QDir().mkpath(FPasta.path() + "/lido");
  arquivozip::ExtrairTudo(Zip(), FPasta.path() + "/lido/");
  EXPECT_EQ(LerArquivo(FPasta.path() + "/lido/orvo.fbk"), vDados);
}

TEST_F(TSimultaneaTeste, ArquivoReescritoDepoisDeLidoNaoSubstituiOAnterior) {
  const QByteArray vDados = Conteudo(1 << 20);
  TCompressaoSimultanea c(Fbk(), Zip(), arquivozip::cNivelPadrao);
  EscreverEmPassos(Fbk(), vDados, 4);
  ASSERT_TRUE(Esperar([&] { return c.Lidos() == vDados.size(); }));
  // Rewritten in place after the compression has read it: same size, other bytes.
  {
    QFile f(Fbk());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.write("REESCRITO");
  }
  EXPECT_EQ(c.Concluir({}), TConclusao::tcDiferente);
  EXPECT_EQ(LerArquivo(Zip()), FAntigo);
  EXPECT_EQ(Arquivos(), (QStringList{"orvo.fbk", "orvo_quarta-feira.zip"}));
}

TEST_F(TSimultaneaTeste, BackupQueFalhaNoMeioDeixaOArquivoAnterior) {
  {
    TCompressaoSimultanea c(Fbk(), Zip(), arquivozip::cNivelPadrao);
    EscreverEmPassos(Fbk(), Conteudo(1 << 20).left(400000), 2);
    ASSERT_TRUE(Esperar([&] { return c.Lidos() > 0; }));
    // The service failed: the owner drops the compression without ending it.
  }
  EXPECT_EQ(LerArquivo(Zip()), FAntigo);
  EXPECT_EQ(Arquivos(), (QStringList{"orvo.fbk", "orvo_quarta-feira.zip"}));
}

// Through the run's compression step: the rewritten file is caught, said in
// the log, and compressed again from the finished file.
TEST(TSimultaneaExecucao, ArquivoReescritoEhCompactadoDeNovo) {
  teste::TCenarioBackup C;
  TJanelaGravadora J;
  TPortalGravador P;
  TExecucaoBackup E{J, P};
  const QString vFbk = C.Banco.PastaBanco() + "orvo.fbk";
  teste::EscreverArquivo(vFbk, "backup anterior");
  E.PrepararCompressaoSimultanea(vFbk);
  const QByteArray vDados = Conteudo(1 << 20);
  EscreverEmPassos(vFbk, vDados, 3);
  std::this_thread::sleep_for(300ms);
  {
    QFile f(vFbk);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.write("REESCRITO");
  }
  QString vArquivo;
  ASSERT_TRUE(E.ComprimirBackup(vArquivo, vFbk));
  EXPECT_EQ(vArquivo, C.Arquivo1());
  QByteArray vFinal = vDados;
  vFinal.replace(0, 9, "REESCRITO");
  EXPECT_TRUE(teste::ZipIntegro(vArquivo));
  QDir().mkpath(C.Banco.Raiz() + "lido");
  arquivozip::ExtrairTudo(vArquivo, C.Banco.Raiz() + "lido/");
  EXPECT_EQ(LerArquivo(C.Banco.Raiz() + "lido/orvo.fbk"), vFinal);
  const int i = int(J.Log.indexOf("O arquivo de backup mudou durante a compressão. "
                                  "Compactando novamente."));
  ASSERT_GE(i, 2) << J.Log.join("\n").toStdString();
  EXPECT_EQ(J.Log[i - 2], "");
  EXPECT_TRUE(J.Log[i - 1].startsWith("Compressão iniciada: "));
  EXPECT_TRUE(J.Log[i + 1].startsWith("Compressão Finalizada: "));
}

} // namespace
