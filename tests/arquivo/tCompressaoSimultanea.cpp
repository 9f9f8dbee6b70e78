// The archive written while the server writes the backup file, with a
// stand-in writer in the server's place: a file that grows in steps, a file
// rewritten after it was read, and a backup that fails half-way.
#include "uArquivoZip.h"
#include "uCancelamento.h"
#include "uCompressaoSimultanea.h"
#include "uFerramentasTeste.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using TConclusao = TCompressaoSimultanea::TConclusao;
using teste::LerArquivo;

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
  const QByteArray vDados = teste::ConteudoDeBackup(3 << 20);
  TCompressaoSimultanea c(Fbk(), Zip(), arquivozip::cNivelPadrao);
  std::thread vServidor([&] { teste::EscreverEmPassos(Fbk(), vDados, 20); });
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
  const QByteArray vDados = teste::ConteudoDeBackup(1 << 20);
  TCompressaoSimultanea c(Fbk(), Zip(), arquivozip::cNivelPadrao);
  teste::EscreverEmPassos(Fbk(), vDados, 4);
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
    teste::EscreverEmPassos(Fbk(), teste::ConteudoDeBackup(1 << 20).left(400000), 2);
    ASSERT_TRUE(Esperar([&] { return c.Lidos() > 0; }));
    // The service failed: the owner drops the compression without ending it.
  }
  EXPECT_EQ(LerArquivo(Zip()), FAntigo);
  EXPECT_EQ(Arquivos(), (QStringList{"orvo.fbk", "orvo_quarta-feira.zip"}));
}

// A source of pTamanho bytes written in pieces, text that deflates about as a
// server's backup file does; never held whole in memory.
void EscreverFonteGrande(const QString &pArquivo, qint64 pTamanho) {
  QFile f(pArquivo);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QByteArray vPedaco;
  qint64 vLinha = 0;
  for (qint64 vEscrito = 0; vEscrito < pTamanho; vEscrito += vPedaco.size()) {
    vPedaco.clear();
    while (vPedaco.size() < (1 << 20)) {
      ++vLinha;
      vPedaco += "reserva " + QByteArray::number(vLinha) + " hospede " +
                 QByteArray::number(vLinha * 7919 % 100003) + " quarto " +
                 QByteArray::number(vLinha % 301) + "\n";
    }
    vPedaco.truncate(int(std::min<qint64>(vPedaco.size(), pTamanho - vEscrito)));
    ASSERT_EQ(f.write(vPedaco), vPedaco.size());
  }
}

// Stopped 200 ms into the compression of a big finished file, or while it
// re-reads the file for its check, by the run's stop request or by the
// owner dropping it: the stop is seen within a block (the rest of the file
// is not read), nothing is left beside last week's archive, which stays.
// The same for an archive finished and checked but never handed over (the
// owner's progress step raised at the end, while the compression still ran
// or once it had put the archive under its name).
TEST_F(TSimultaneaTeste, ParadaNoMeioOuNaConferenciaVoltaLogoSemDeixarNada) {
  if (teste::BytesLidos("self") < 0)
    GTEST_SKIP() << "the system does not tell what a process has read";
  constexpr qint64 cTamanho = qint64(256) << 20;
  const QString vGrande = FPasta.path() + "/grande";
  EscreverFonteGrande(vGrande, cTamanho);
  // The archive under the name the run gives it until it is put in place.
  const QString vTemporario = Zip() + ".tmp";
  enum class TMomento { tmInicio, tmConferencia, tmEntrega, tmPronta };
  struct TCaso {
    const char *Nome;
    TMomento Momento;
    bool PeloPedido; // the run's stop request; otherwise the owner drops it
  };
  const TCaso vCasos[] = {
      {"200 ms depois do início, pedido de parada", TMomento::tmInicio, true},
      {"200 ms depois do início, descartada", TMomento::tmInicio, false},
      {"na conferência, pedido de parada", TMomento::tmConferencia, true},
      {"na conferência, descartada", TMomento::tmConferencia, false},
      {"na entrega, progresso interrompido", TMomento::tmEntrega, false},
      {"pronta, progresso interrompido", TMomento::tmPronta, false},
  };
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    QFile::remove(Fbk());
    teste::EscreverArquivo(Fbk(), "backup da semana passada");
    TCancelamento vParar;
    auto vCompressao = std::make_unique<TCompressaoSimultanea>(Fbk(), vTemporario,
                                                               arquivozip::cNivelPadrao, &vParar);
    // The server's finished file takes orvo.fbk's place at once.
    std::filesystem::create_hard_link(vGrande.toStdString(), (Fbk() + ".novo").toStdString());
    ASSERT_TRUE(QFile::remove(Fbk()) && QFile::rename(Fbk() + ".novo", Fbk()));
    vCompressao->ServicoTerminou();
    if (c.Momento == TMomento::tmConferencia) {
      for (int i = 0; i < 60000 && vCompressao->Conferidos() == 0; ++i)
        std::this_thread::sleep_for(1ms);
      ASSERT_GT(vCompressao->Conferidos(), 0);
    } else if (c.Momento == TMomento::tmInicio) {
      ASSERT_TRUE(Esperar([&] { return vCompressao->Lidos() > 0; }));
      std::this_thread::sleep_for(200ms);
    } else if (c.Momento == TMomento::tmEntrega) {
      // The owner's progress step raises once the check has read the whole file.
      EXPECT_THROW(vCompressao->Concluir([&](qint64, qint64) {
        if (vCompressao->Conferidos() == cTamanho)
          throw EErro("Compressão interrompida.");
      }),
                   EErro);
    } else {
      // The step that comes while the compression still runs waits until the
      // archive is finished, checked and under its name, then raises.
      bool vPronta = false;
      EXPECT_THROW(vCompressao->Concluir([&](qint64, qint64) {
        vPronta = teste::EsperarAte([&] { return QFileInfo::exists(vTemporario); }, 60000);
        throw EErro("Compressão interrompida.");
      }),
                   EErro);
      EXPECT_TRUE(vPronta);
    }

    const qint64 vAntes = teste::BytesLidos("self");
    if (c.PeloPedido) {
      vParar.Cancelar();
      EXPECT_THROW(vCompressao->Concluir({}), ECancelado);
    }
    vCompressao.reset();
    // A block or two after the stop, not the rest of the file or of its re-read.
    EXPECT_LT(teste::BytesLidos("self") - vAntes, qint64(32) << 20);
    EXPECT_EQ(LerArquivo(Zip()), FAntigo);
    EXPECT_EQ(Arquivos(), (QStringList{"grande", "orvo.fbk", "orvo_quarta-feira.zip"}));
  }
}

// The compression made after the server's end, when none ran alongside: a
// stop requested while it runs ends it before the next block is read.
TEST_F(TSimultaneaTeste, CompressaoDepoisDoServidorParaAntesDoProximoBloco) {
  if (teste::BytesLidos("self") < 0)
    GTEST_SKIP() << "the system does not tell what a process has read";
  const QString vGrande = FPasta.path() + "/grande";
  EscreverFonteGrande(vGrande, qint64(64) << 20);
  TCancelamento vParar;
  qint64 vLidosNaParada = -1;
  EXPECT_THROW(arquivozip::CompactarArquivo(
                   vGrande, Zip(), "orvo.fbk", arquivozip::cNivelPadrao,
                   [&](qint64, qint64) {
                     if (vParar.Cancelado())
                       return;
                     vParar.Cancelar();
                     vLidosNaParada = teste::BytesLidos("self");
                   },
                   &vParar),
               ECancelado);
  ASSERT_GE(vLidosNaParada, 0);
  EXPECT_LT(teste::BytesLidos("self") - vLidosNaParada, qint64(8) << 20);
  EXPECT_EQ(LerArquivo(Zip()), FAntigo);
  EXPECT_EQ(Arquivos(), (QStringList{"grande", "orvo.fbk", "orvo_quarta-feira.zip"}));
}

} // namespace
