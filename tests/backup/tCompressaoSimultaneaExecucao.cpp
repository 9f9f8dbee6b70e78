// The archive written while the server writes the backup file, through the
// run's own steps with the real server in its place.
#include "uArquivoZip.h"
#include "uBackupAnterior.h"
#include "uBancoTeste.h"
#include "uCancelamento.h"
#include "uCenarioBackup.h"
#include "uExecucaoBackup.h"
#include "uJanelaGravadora.h"
#include "uPassosExecucao.h"
#include "uRegional.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#ifdef __linux__
#include <sched.h>
#endif

namespace {

using namespace std::chrono_literals;
using teste::LerArquivo;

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
  const TDadosExecucao vExecucao = LerDadosExecucao(regional::Agora(), false, nullptr);
  ASSERT_EQ(vExecucao.FbkLocal(), vFbk);
  TEstadoExecucao vEstado(J, nullptr);
  vEstado.Dados = vExecucao;
  passos::PrepararCompressaoSimultanea(vEstado);
  const QByteArray vDados = teste::ConteudoDeBackup(1 << 20);
  teste::EscreverEmPassos(vFbk, vDados, 3);
  std::this_thread::sleep_for(300ms);
  {
    QFile f(vFbk);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.write("REESCRITO");
  }
  QString vArquivo;
  ASSERT_TRUE(passos::ComprimirBackup(vEstado, vArquivo));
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

// A run killed while the server wrote left last run's whole file aside and a
// partial orvo.fbk. The next run keeps the aside file and has the server
// write over orvo.fbk; when that backup fails too, the whole file takes
// orvo.fbk's place again, and the run after that works by itself.
TEST_F(TSimultaneaExecucao, ArquivoAfastadoPorExecucaoMortaVoltaQuandoOServidorFalha) {
  C.Encher(5000);
  const QString vFbk = C.Banco.PastaBanco() + "orvo.fbk";
  E.FazerBackup();
  ASSERT_EQ(C.Coluna("bkp_status"), "OK");
  const QByteArray vInteiro = LerArquivo(vFbk);

  // What the killed run left: the whole file aside, half a new one, which
  // the server (running as a user of its own) cannot open to write over.
  ASSERT_TRUE(QFile::rename(vFbk, TBackupAnterior::NomeAfastado(vFbk)));
  teste::EscreverArquivo(vFbk, vInteiro.left(vInteiro.size() / 2));
  ASSERT_TRUE(QFile::setPermissions(vFbk, QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                              QFileDevice::ReadOther));
  E.FazerBackup();
  EXPECT_EQ(C.Coluna("bkp_status"), "FALHA");
  EXPECT_TRUE(LerArquivo(vFbk) == vInteiro);
  EXPECT_EQ(ArquivosDaPasta(C.Banco.PastaBanco()), (QStringList{"orvo.fbk", "orvo.fdb"}));

  E.FazerBackup();
  EXPECT_EQ(C.Coluna("bkp_status"), "OK") << C.Coluna("bkp_motivo").toStdString();
  EXPECT_TRUE(Extraido(C.Arquivo1(), C.Banco.Raiz() + "lido") == LerArquivo(vFbk));
  EXPECT_EQ(ArquivosDaPasta(C.Banco.PastaBanco()), (QStringList{"orvo.fbk", "orvo.fdb"}));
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
// begun alongside is dropped and last week's stays. Verified, the test
// restore begun with the backup is stopped too and leaves no scratch
// database.
TEST_F(TSimultaneaExecucao, ExecucaoInterrompidaEnquantoOServidorGravaDescartaOArquivoNovo) {
  TCancelamento vCancelamento;
  E.DefinirCancelamento(&vCancelamento);
  C.Encher(20000);
  const QString vFbk = C.Banco.PastaBanco() + "orvo.fbk";
  E.FazerBackup();
  ASSERT_EQ(C.Coluna("bkp_status"), "OK");
  const QByteArray vSemanaPassada = LerArquivo(C.Arquivo1());

  for (const bool vVerificar : {false, true}) {
    SCOPED_TRACE(vVerificar ? "verificada" : "sem verificar");
    const QByteArray vAnterior = LerArquivo(vFbk);
    vCancelamento.Limpar();
    bool vAfastado = false;
    J.AoAdicionarLog = [&](const QString &l) {
      if (vCancelamento.Cancelado() || !l.contains("writing data for table"))
        return;
      vAfastado = QFileInfo::exists(vFbk + ".anterior");
      vCancelamento.Cancelar();
    };
    E.FazerBackup(vVerificar);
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
  J.AoAdicionarLog = nullptr;
  vCancelamento.Limpar();
  E.FazerBackup(true);
  EXPECT_EQ(C.Coluna("bkp_status"), "OK") << C.Coluna("bkp_motivo").toStdString();
  EXPECT_EQ(ArquivosDaPasta(C.Banco.PastaBanco()), (QStringList{"orvo.fbk", "orvo.fdb"}));
}

// Stopped once the archive written alongside the server is finished and
// checked under its temporary name, before the compression step has taken
// it over (the stop comes while the step's first line is shown, held until
// the archive is finished): the run ends stopped, the archive never handed
// over goes with it and last week's stays alone; the next run works by
// itself. Verified or not.
TEST_F(TSimultaneaExecucao, ExecucaoInterrompidaComOArquivoProntoNaoDeixaOTemporario) {
  TCancelamento vCancelamento;
  E.DefinirCancelamento(&vCancelamento);
  C.Encher(20000);
  E.FazerBackup();
  ASSERT_EQ(C.Coluna("bkp_status"), "OK");
  const QString vPronto = C.Arquivo1() + ".tmp";
  for (const bool vVerificar : {false, true}) {
    SCOPED_TRACE(vVerificar ? "verificada" : "sem verificar");
    const QByteArray vSemanaPassada = LerArquivo(C.Arquivo1());
    vCancelamento.Limpar();
    bool vVisto = false;
    bool vPronta = false;
    J.AoAdicionarLog = [&](const QString &l) {
      if (vVisto || !l.startsWith("Compressão iniciada: "))
        return;
      vVisto = true;
      vPronta = teste::EsperarAte([&] { return QFileInfo::exists(vPronto); }, 60000);
      vCancelamento.Cancelar();
    };
    E.FazerBackup(vVerificar);
    ASSERT_TRUE(vVisto) << J.Log.join('\n').toStdString();
    EXPECT_TRUE(vPronta);
    EXPECT_EQ(C.Coluna("bkp_status"), "FALHA");
    EXPECT_EQ(C.Coluna("bkp_motivo"), ECancelado().Mensagem().left(100));
    EXPECT_TRUE(LerArquivo(C.Arquivo1()) == vSemanaPassada);
    EXPECT_EQ(ArquivosDaPasta(C.Destino1()), QStringList{C.NomeArquivoSemana()});
    EXPECT_EQ(ArquivosDaPasta(C.Banco.PastaBanco()), (QStringList{"orvo.fbk", "orvo.fdb"}));

    J.AoAdicionarLog = nullptr;
    vCancelamento.Limpar();
    E.FazerBackup(vVerificar);
    EXPECT_EQ(C.Coluna("bkp_status"), "OK") << C.Coluna("bkp_motivo").toStdString();
    EXPECT_TRUE(Extraido(C.Arquivo1(), C.Banco.Raiz() + "lido") ==
                LerArquivo(C.Banco.PastaBanco() + "orvo.fbk"));
    EXPECT_EQ(ArquivosDaPasta(C.Destino1()), QStringList{C.NomeArquivoSemana()});
    EXPECT_EQ(ArquivosDaPasta(C.Banco.PastaBanco()), (QStringList{"orvo.fbk", "orvo.fdb"}));
  }
}

#ifdef __linux__
// Stopped while the compression step waits for the archive, the stop seen
// only by a progress step that the step's thread runs after the compression
// has handed the archive over: the archive goes all the same and last
// week's stays alone. The compression has one core, so that the step's
// wait sees it unfinished first.
TEST_F(TSimultaneaExecucao, ParadaVistaDepoisDaEntregaNaoDeixaOTemporario) {
  cpu_set_t vAntes;
  ASSERT_EQ(sched_getaffinity(0, sizeof vAntes, &vAntes), 0);
  E.FazerBackup();
  ASSERT_EQ(C.Coluna("bkp_status"), "OK");
  const QByteArray vSemanaPassada = LerArquivo(C.Arquivo1());
  const QString vFbk = C.Banco.PastaBanco() + "orvo.fbk";
  const QString vPronto = C.Arquivo1() + ".tmp";
  teste::EscreverArquivo(vFbk, "backup anterior");

  cpu_set_t vUm;
  CPU_ZERO(&vUm);
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &vAntes)) {
      CPU_SET(c, &vUm);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof vUm, &vUm), 0);
  struct TDevolver {
    cpu_set_t &Antes;
    ~TDevolver() { sched_setaffinity(0, sizeof Antes, &Antes); }
  } vDevolver{vAntes};
  TCancelamento vParada;
  TEstadoExecucao vEstado(J, &vParada);
  vEstado.Dados = LerDadosExecucao(regional::Agora(), false, &vParada);
  passos::PrepararCompressaoSimultanea(vEstado);
  teste::EscreverArquivo(vFbk, teste::ConteudoDeBackup(96 << 20));

  bool vVisto = false;
  bool vInacabada = false;
  bool vPronta = false;
  J.AoProcessar = [&] {
    if (vVisto)
      return;
    vVisto = true;
    vInacabada = !QFileInfo::exists(vPronto);
    vPronta = teste::EsperarAte([&] { return QFileInfo::exists(vPronto); }, 60000);
    // The compression hands the archive over as soon as it is under its
    // name; the stop comes after that.
    std::this_thread::sleep_for(500ms);
    vParada.Cancelar();
  };
  QString vArquivo;
  EXPECT_THROW(passos::ComprimirBackup(vEstado, vArquivo), ECancelado);
  EXPECT_TRUE(vVisto);
  EXPECT_TRUE(vInacabada);
  EXPECT_TRUE(vPronta);
  EXPECT_TRUE(LerArquivo(C.Arquivo1()) == vSemanaPassada);
  EXPECT_EQ(ArquivosDaPasta(C.Destino1()), QStringList{C.NomeArquivoSemana()});
}
#endif

// A verified run's test restore takes the archive's entry while the archive
// is still being written: the server has begun the scratch database from
// the archive's first pieces while its backup file still lacks its last
// megabyte. Carried to its end, the archive passes and takes its place, its
// entry is the final file and no scratch database is left. Dropped half-way
// (as when the server's backup fails or the run stops), it leaves none
// either. When the file changed under the compression (a byte of what was
// already compressed written again), the restore begun alongside counts for
// nothing: the archive made again is tested afresh and passes. Rewritten
// into a file the server cannot restore (its first bytes, read long before,
// overwritten), the new archive fails its own test although the restore
// begun alongside, fed the file as it first was, went well: it is kept
// aside as not verified and last week's stays. The next verified run,
// undisturbed, passes.
TEST_F(TSimultaneaExecucao, VerificacaoRestauraEnquantoOArquivoEhGravado) {
  C.Encher(100000);
  const QString vFbk = C.Banco.PastaBanco() + "orvo.fbk";
  const QString vRascunho = C.Banco.PastaBanco() + "orvo_restaurado.fdb";
  E.FazerBackup();
  ASSERT_EQ(C.Coluna("bkp_status"), "OK");
  const QByteArray vBackup = LerArquivo(vFbk);
  ASSERT_GT(vBackup.size(), 4 << 20);
  const qsizetype vParte = vBackup.size() - (1 << 20);
  const qsizetype vTrocado = vParte / 2;
  const QByteArray cEstragado = "REESCRITO, NÃO RESTAURA";
  QString vNaoVerificado = C.Arquivo1();
  vNaoVerificado.chop(QString(".zip").size());
  vNaoVerificado += "_nao_verificado.zip";
  enum class TFim { tfLargada, tfAoFim, tfReescrita, tfEstragada };
  for (const TFim vFim : {TFim::tfLargada, TFim::tfAoFim, TFim::tfReescrita, TFim::tfEstragada}) {
    SCOPED_TRACE(vFim == TFim::tfLargada     ? "largada"
                 : vFim == TFim::tfAoFim     ? "levada ao fim"
                 : vFim == TFim::tfReescrita ? "arquivo reescrito"
                                             : "reescrito sem restaurar");
    const bool vEstragada = vFim == TFim::tfEstragada;
    QByteArray vFinal = vBackup;
    if (vEstragada)
      vFinal.replace(0, cEstragado.size(), cEstragado);
    const QByteArray vSemanaPassada = LerArquivo(C.Arquivo1());
    teste::EscreverArquivo(vFbk, "backup anterior");
    J.Log.clear();
    const TDadosExecucao vExecucao = LerDadosExecucao(regional::Agora(), true, nullptr);
    auto vEstado = std::make_unique<TEstadoExecucao>(J, nullptr);
    vEstado->Dados = vExecucao;
    passos::PrepararCompressaoSimultanea(*vEstado);
    // As the server writes it: the compression writes a block once the
    // source has gone past it.
    QByteArray vPrimeiraParte = vBackup.left(vParte);
    if (vFim == TFim::tfReescrita)
      vPrimeiraParte[vTrocado] = char(vPrimeiraParte[vTrocado] ^ 0x01);
    teste::EscreverEmPassos(vFbk, vPrimeiraParte, 40);
    ASSERT_TRUE(teste::EsperarAte([&] { return QFileInfo::exists(vRascunho); }, 60000));
    EXPECT_FALSE(QFileInfo::exists(C.Arquivo1() + ".tmp"));
    if (vFim == TFim::tfLargada) {
      vEstado.reset();
      EXPECT_EQ(ArquivosDaPasta(C.Banco.PastaBanco()), (QStringList{"orvo.fbk", "orvo.fdb"}));
      EXPECT_EQ(ArquivosDaPasta(C.Destino1()), QStringList{C.NomeArquivoSemana()});
      continue;
    }
    {
      QFile f(vFbk);
      ASSERT_TRUE(f.open(QIODevice::ReadWrite));
      ASSERT_TRUE(f.seek(vTrocado));
      ASSERT_EQ(f.write(vBackup.mid(vTrocado, 1)), 1);
      ASSERT_TRUE(f.seek(vParte));
      ASSERT_EQ(f.write(vBackup.mid(vParte)), vBackup.size() - vParte);
      if (vEstragada) {
        ASSERT_TRUE(f.seek(0));
        ASSERT_EQ(f.write(cEstragado), cEstragado.size());
      }
    }
    QString vArquivo;
    bool vVerificado = false;
    ASSERT_TRUE(passos::ComprimirBackup(*vEstado, vArquivo, [&](const QString &p) {
      vVerificado = passos::Restaurar(*vEstado, p);
      return vVerificado;
    }));
    EXPECT_EQ(vVerificado, !vEstragada) << J.Log.join('\n').toStdString();
    EXPECT_EQ(vArquivo, vEstragada ? vNaoVerificado : C.Arquivo1());
    EXPECT_TRUE(Extraido(vArquivo, C.Banco.Raiz() + "lido") == vFinal);
    EXPECT_EQ(ArquivosDaPasta(C.Banco.PastaBanco()), (QStringList{"orvo.fbk", "orvo.fdb"}));
    const QStringList vSoASemana{C.NomeArquivoSemana()};
    const QStringList vComONaoVerificado{C.NomeArquivoSemana(),
                                         QFileInfo(vNaoVerificado).fileName()};
    EXPECT_EQ(ArquivosDaPasta(C.Destino1()), vEstragada ? vComONaoVerificado : vSoASemana);
    if (vEstragada) {
      EXPECT_TRUE(LerArquivo(C.Arquivo1()) == vSemanaPassada);
    }
    EXPECT_EQ(J.Log.join('\n').contains("mudou durante a compressão"),
              vFim == TFim::tfReescrita || vEstragada);
    // The restore's lines come after the archive's, as in any verified run,
    // and only the counting restore's.
    const int i = int(J.Log.indexOf(QRegularExpression("Compressão Finalizada: .*")));
    ASSERT_GT(i, 0) << J.Log.join('\n').toStdString();
    EXPECT_FALSE(J.Log.mid(0, i).join('\n').contains("gbak:"));
    EXPECT_EQ(J.Log.filter("gbak:finishing, closing, and going home").size(), vEstragada ? 0 : 1)
        << J.Log.join('\n').toStdString();
  }
  E.FazerBackup(true);
  EXPECT_EQ(C.Coluna("bkp_status"), "OK") << C.Coluna("bkp_motivo").toStdString();
  EXPECT_EQ(ArquivosDaPasta(C.Banco.PastaBanco()), (QStringList{"orvo.fbk", "orvo.fdb"}));
}
