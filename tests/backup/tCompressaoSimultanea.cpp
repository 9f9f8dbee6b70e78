// The archive written while the server writes the backup file, with a
// stand-in writer in the server's place: a file that grows in steps, a file
// rewritten after it was read, and a backup that fails half-way.
#include "uArquivoZip.h"
#include "uBancoTeste.h"
#include "uCancelamento.h"
#include "uCenarioBackup.h"
#include "uCompressaoSimultanea.h"
#include "uExecucaoBackup.h"
#include "uJanelaGravadora.h"
#include "uRegional.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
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

// Writes pDados into pArquivo in steps with pauses between them (the old
// file truncated first).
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
// owner's progress step raised at the end).
TEST_F(TSimultaneaTeste, ParadaNoMeioOuNaConferenciaVoltaLogoSemDeixarNada) {
  if (teste::BytesLidos("self") < 0)
    GTEST_SKIP() << "the system does not tell what a process has read";
  constexpr qint64 cTamanho = qint64(256) << 20;
  const QString vGrande = FPasta.path() + "/grande";
  EscreverFonteGrande(vGrande, cTamanho);
  // The archive under the name the run gives it until it is put in place.
  const QString vTemporario = Zip() + ".tmp";
  enum class TMomento { tmInicio, tmConferencia, tmEntrega };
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
    } else {
      // The owner's progress step raises once the check has read the whole file.
      EXPECT_THROW(vCompressao->Concluir([&](qint64, qint64) {
        if (vCompressao->Conferidos() == cTamanho)
          throw EErro("Compressão interrompida.");
      }),
                   EErro);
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

// The run's own steps on a suite database of their own.
class TSimultaneaExecucao : public ::testing::Test {
protected:
  // Makes the server write in a small file system of pTamanho ("3m") that
  // sees the database through a link; unmounted after the test. False where
  // none can be mounted.
  bool PastaPequena(const QString &pTamanho) {
    const QString vPasta = C.Banco.Raiz() + "pequena/";
    QDir().mkpath(vPasta);
    if (teste::Executar("mount",
                        {"-t", "tmpfs", "-o", "size=" + pTamanho + ",mode=0777", "tmpfs", vPasta})
            .Codigo != 0)
      return false;
    FMontagem.Pasta = vPasta;
    if (!QFile::link(C.Banco.Arquivo(), vPasta + "orvo.fdb"))
      return false;
    C.Banco.EscreverOrvoIni("[BD]\r\nCAMBD=" + vPasta + "\r\nNOMSER=127.0.0.1\r\n");
    return true;
  }
  QString Pequena() const { return FMontagem.Pasta; }

  teste::TCenarioBackup C;
  TJanelaGravadora J;
  TPortalGravador P;
  TExecucaoBackup E{J, P};

private:
  // Declared after the scenario, so unmounted before its folder goes.
  struct TMontagem {
    QString Pasta;
    ~TMontagem() {
      if (!Pasta.isEmpty())
        teste::Executar("umount", {"-l", Pasta});
    }
  } FMontagem;
};

// Through the run's compression step: the rewritten file is caught, said in
// the log, and compressed again from the finished file.
TEST_F(TSimultaneaExecucao, ArquivoReescritoEhCompactadoDeNovo) {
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

namespace {

QByteArray Extraido(const QString &pZip, const QString &pPasta) {
  QDir().mkpath(pPasta);
  arquivozip::ExtrairTudo(pZip, pPasta + "/");
  return LerArquivo(pPasta + "/orvo.fbk");
}

QStringList ArquivosDaPasta(const QString &pPasta) {
  return QDir(pPasta).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

ino_t Inode(const QString &pArquivo) {
  struct stat st {};
  return ::stat(QFile::encodeName(pArquivo).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

// The whole run against the real server, last run's orvo.fbk beside the
// database: the old file waits aside, intact, while the server writes a new
// one, and the archive written meanwhile is the run's archive.
TEST_F(TSimultaneaExecucao, ArquivoNovoDoServidorEhCompactadoEnquantoEleGrava) {
  C.Encher(20000);
  const QString vFbk = C.Banco.PastaBanco() + "orvo.fbk";
  E.FazerBackup();
  ASSERT_EQ(C.Coluna("bkp_status"), "OK");
  const QByteArray vAnterior = LerArquivo(vFbk);

  // At the server's first table: the old file is aside and the archive is
  // already being written (the hook holds the server's lines until then).
  const QString vSendoEscrito = C.Arquivo1() + ".tmp.tmp";
  bool vVisto = false;
  QByteArray vAfastado;
  ino_t vInode = 0;
  QDateTime vMomento;
  J.AoAdicionarLog = [&](const QString &l) {
    if (vVisto || !l.contains("writing data for table"))
      return;
    vVisto = true;
    vAfastado = LerArquivo(vFbk + ".anterior");
    for (int k = 0; k < 3000 && !QFileInfo::exists(vSendoEscrito); ++k)
      std::this_thread::sleep_for(10ms);
    vInode = Inode(vSendoEscrito);
    vMomento = regional::Agora();
  };
  E.FazerBackup();
  ASSERT_TRUE(vVisto) << J.Log.join('\n').toStdString();
  EXPECT_EQ(C.Coluna("bkp_status"), "OK");
  EXPECT_TRUE(vAfastado == vAnterior);
  ASSERT_NE(vInode, ino_t(0));

  // The archive is the one written alongside the server (the same file,
  // never made a second time) and holds exactly the final file.
  EXPECT_EQ(Inode(C.Arquivo1()), vInode);
  EXPECT_TRUE(Extraido(C.Arquivo1(), C.Banco.Raiz() + "lido") == LerArquivo(vFbk));
  EXPECT_FALSE(LerArquivo(vFbk) == vAnterior);
  EXPECT_FALSE(J.Log.join('\n').contains("mudou durante a compressão"));
  // The log keeps its order; the start is the real one, while the server
  // was still writing.
  const int i = int(J.Log.indexOf(""));
  ASSERT_GT(i, 10);
  for (int k = 0; k < i; ++k)
    EXPECT_TRUE(J.Log[k].startsWith("gbak:")) << J.Log[k].toStdString();
  ASSERT_TRUE(J.Log[i + 1].startsWith("Compressão iniciada: "));
  EXPECT_TRUE(J.Log[i + 2].startsWith("Compressão Finalizada: "));
  const QDateTime vIniciada = QLocale(QLocale::Portuguese, QLocale::Brazil)
                                  .toDateTime(J.Log[i + 1].mid(21), "dd/MM/yyyy HH:mm:ss");
  ASSERT_TRUE(vIniciada.isValid()) << J.Log[i + 1].toStdString();
  EXPECT_LE(vIniciada, vMomento);

  // Nothing left beside: the old file is gone once the new one is complete.
  EXPECT_EQ(ArquivosDaPasta(C.Banco.PastaBanco()), (QStringList{"orvo.fbk", "orvo.fdb"}));
  EXPECT_EQ(ArquivosDaPasta(C.Destino1()), QStringList{C.NomeArquivoSemana()});
}

// The server's backup fails half-way (its folder fills up): last week's
// archive and last run's orvo.fbk stay byte for byte, nothing is left aside,
// and the next run with room works by itself.
TEST_F(TSimultaneaExecucao, BackupDoServidorQueFalhaNoMeioDeixaOsArquivosAnteriores) {
  // Last run's small backup file fits, the grown database's not.
  if (!PastaPequena("3m"))
    GTEST_SKIP() << "a small file system cannot be mounted here";
  const QString vPequena = Pequena();
  const QString vFbk = vPequena + "orvo.fbk";
  E.FazerBackup();
  ASSERT_EQ(C.Coluna("bkp_status"), "OK") << C.Coluna("bkp_motivo").toStdString();
  const QByteArray vFbkAnterior = LerArquivo(vFbk);
  const QByteArray vZipAnterior = LerArquivo(C.Arquivo1());
  ASSERT_LT(vFbkAnterior.size(), 1 << 20);

  C.Encher(60000);
  E.FazerBackup();
  EXPECT_EQ(C.Coluna("bkp_status"), "FALHA");
  EXPECT_FALSE(C.Coluna("bkp_motivo").isEmpty());
  EXPECT_TRUE(LerArquivo(vFbk) == vFbkAnterior);
  EXPECT_TRUE(LerArquivo(C.Arquivo1()) == vZipAnterior);
  EXPECT_EQ(ArquivosDaPasta(vPequena), (QStringList{"orvo.fbk", "orvo.fdb"}));
  EXPECT_EQ(ArquivosDaPasta(C.Destino1()), QStringList{C.NomeArquivoSemana()});

  ASSERT_EQ(teste::Executar("mount", {"-o", "remount,size=64m", vPequena}).Codigo, 0);
  E.FazerBackup();
  EXPECT_EQ(C.Coluna("bkp_status"), "OK") << C.Coluna("bkp_motivo").toStdString();
  EXPECT_TRUE(Extraido(C.Arquivo1(), C.Banco.Raiz() + "lido") == LerArquivo(vFbk));
  EXPECT_GT(LerArquivo(vFbk).size(), 3 << 20);
  EXPECT_EQ(ArquivosDaPasta(vPequena), (QStringList{"orvo.fbk", "orvo.fdb"}));
}

// A disk with room for the new backup only where it replaces the old one:
// nothing is renamed aside, the server writes over orvo.fbk as before, and
// the run ends well with the archive made afterwards.
TEST_F(TSimultaneaExecucao, SemEspacoParaDoisArquivosOServidorGravaSobreOAnterior) {
  if (!PastaPequena("64m"))
    GTEST_SKIP() << "a small file system cannot be mounted here";
  const QString vPequena = Pequena();
  const QString vFbk = vPequena + "orvo.fbk";
  C.Encher(20000);
  E.FazerBackup();
  ASSERT_EQ(C.Coluna("bkp_status"), "OK") << C.Coluna("bkp_motivo").toStdString();
  // Free space: 60 % of the backup file, enough for its growth, not for a
  // second copy.
  const qint64 vTamanho = QFileInfo(vFbk).size();
  const qint64 vKiB = (vTamanho * 16 / 10) / 1024 + 1;
  ASSERT_EQ(
      teste::Executar("mount", {"-o", QString("remount,size=%1k").arg(vKiB), vPequena}).Codigo, 0);
  const ino_t vAntes = Inode(vFbk);

  E.FazerBackup();
  EXPECT_EQ(C.Coluna("bkp_status"), "OK") << C.Coluna("bkp_motivo").toStdString();
  EXPECT_EQ(Inode(vFbk), vAntes); // written over, not created anew
  EXPECT_EQ(ArquivosDaPasta(vPequena), (QStringList{"orvo.fbk", "orvo.fdb"}));
  EXPECT_TRUE(Extraido(C.Arquivo1(), C.Banco.Raiz() + "lido") == LerArquivo(vFbk));
}

// Stopped while the server writes: the server's backup is followed to its
// end, so the new orvo.fbk is complete and nothing stays aside; the archive
// begun alongside is dropped and last week's stays.
TEST_F(TSimultaneaExecucao, ExecucaoInterrompidaEnquantoOServidorGravaDescartaOArquivoNovo) {
  TCancelamento vCancelamento;
  E.DefinirCancelamento(&vCancelamento);
  C.Encher(20000);
  const QString vFbk = C.Banco.PastaBanco() + "orvo.fbk";
  E.FazerBackup();
  ASSERT_EQ(C.Coluna("bkp_status"), "OK");
  const QByteArray vAnterior = LerArquivo(vFbk);
  const QByteArray vSemanaPassada = LerArquivo(C.Arquivo1());

  bool vAfastado = false;
  J.AoAdicionarLog = [&](const QString &l) {
    if (vCancelamento.Cancelado() || !l.contains("writing data for table"))
      return;
    vAfastado = QFileInfo::exists(vFbk + ".anterior");
    vCancelamento.Cancelar();
  };
  E.FazerBackup();
  EXPECT_TRUE(vAfastado);
  EXPECT_EQ(C.Coluna("bkp_status"), "FALHA");
  EXPECT_EQ(C.Coluna("bkp_motivo"), ECancelado().Mensagem().left(100));
  EXPECT_TRUE(LerArquivo(C.Arquivo1()) == vSemanaPassada);
  EXPECT_EQ(ArquivosDaPasta(C.Destino1()), QStringList{C.NomeArquivoSemana()});
  EXPECT_EQ(ArquivosDaPasta(C.Banco.PastaBanco()), (QStringList{"orvo.fbk", "orvo.fdb"}));
  EXPECT_FALSE(LerArquivo(vFbk) == vAnterior);
  // The server's file is whole: it restores.
  QFile::remove(C.Banco.Raiz() + "r.fdb");
  EXPECT_EQ(teste::Executar("gbak", {"-c", vFbk, "127.0.0.1:" + C.Banco.Raiz() + "r.fdb"}).Codigo,
            0);
}
