// The monthly archives kept beside the weekday ones, over runs at set dates
// against the real server.
#include "uArquivosSistema.h"
#include "uBancoTeste.h"
#include "uCenarioBackup.h"
#include "uEncaminhador.h"
#include "uExecucaoBackup.h"
#include "uJanelaGravadora.h"
#include "uRegional.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

using teste::TCenarioBackup;

namespace {

ino_t Inode(const QString &pArquivo) {
  struct stat s {};
  return ::stat(QFile::encodeName(pArquivo).constData(), &s) == 0 ? s.st_ino : 0;
}

QStringList Mensais(const QString &pDestino) {
  return QDir(pDestino + "mensal/").entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

class TCopiaMensalTeste : public ::testing::Test {
protected:
  void TearDown() override { regional::DefinirRelogio(nullptr); }
  // A run at pDia, noon.
  void RodarEm(const QDate &pDia) {
    const QDateTime vRelogio = regional::DataHora(pDia, QTime(12, 0, 0));
    regional::DefinirRelogio([vRelogio] { return vRelogio; });
    J.Log.clear();
    E.FazerBackup();
  }
  // The settings file with pBackup under [BACKUP].
  void Configurar(const QString &pBackup) {
    C.Banco.EscreverConfigInstalacao(C.Banco.ConfigInstalacaoPadrao() + "[BACKUP]\r\n" + pBackup +
                                     "\r\n");
  }

  TCenarioBackup C;
  TJanelaGravadora J;
  TPortalGravador P;
  TExecucaoBackup E{J, P};
};

// Months of runs with three monthly archives kept. The first good run of a
// month keeps its archive (a link in the first destination; a copy in the
// second when its monthly folder is another volume); a later run of the month
// leaves it byte for byte, even after the weekday archive it was linked to is
// replaced; a failed run makes none; only the newest three stay, and nothing
// else in the folder is touched.
TEST_F(TCopiaMensalTeste, MesesDeExecucoesGuardamOPrimeiroBomDeCadaMes) {
  teste::TMontagem vOutroVolume;
  const bool vCopia2 =
      vOutroVolume.Montar({"-t", "tmpfs", "-o", "size=64m", "tmpfs"}, C.Destino2() + "mensal/");
  if (!vCopia2)
    std::cerr << "no other volume for the second destination: links in both\n";
  C.DefinirDestinos(C.Destino1(), C.Destino2());
  const QStringList vDestinos{C.Destino1(), C.Destino2()};
  // What is no monthly archive, in both monthly folders.
  const QStringList vAlheios{"notas.txt", "orvo_2026-1.zip", "orvo_2026-12.zip.bak",
                             "orvo_20261-12.zip"};
  for (const QString &d : vDestinos) {
    QDir().mkpath(d + "mensal/");
    for (const QString &n : vAlheios)
      teste::EscreverArquivo(d + "mensal/" + n, n.toUtf8());
  }

  // How a run is set up: a good one, one the server refuses (wrong
  // password), one whose test restore fails (it keeps last week's archive
  // as the weekday one), a verified good one.
  enum TTipo { tBoa, tServidorRecusa, tVerificacaoFalha, tVerificada };
  struct TPasso {
    QDate Dia;
    TTipo Tipo;
    bool Nova;         // makes the month's archive
    QStringList Meses; // the monthly archives afterwards
  };
  const TPasso vPassos[] = {
      {QDate(2027, 1, 10), tBoa, true, {"2027-01"}},
      // The same weekday: the weekday archive is replaced, the month's stays.
      {QDate(2027, 1, 17), tVerificada, false, {"2027-01"}},
      // Sundays again: last week's weekday archive is there, and is no
      // archive of this run.
      {QDate(2027, 2, 7), tServidorRecusa, false, {"2027-01"}},
      {QDate(2027, 2, 7), tVerificacaoFalha, false, {"2027-01"}},
      {QDate(2027, 2, 8), tVerificada, true, {"2027-01", "2027-02"}},
      {QDate(2027, 3, 5), tBoa, true, {"2027-01", "2027-02", "2027-03"}},
      {QDate(2027, 4, 6), tBoa, true, {"2027-02", "2027-03", "2027-04"}},
      {QDate(2027, 5, 7), tBoa, true, {"2027-03", "2027-04", "2027-05"}},
  };
  QByteArray vJaneiro[2];
  ino_t vInodeJaneiro[2] = {};
  for (const TPasso &p : vPassos) {
    SCOPED_TRACE(p.Dia.toString(Qt::ISODate).toStdString() + " " + std::to_string(p.Tipo));
    const QString vSenha = p.Tipo == tServidorRecusa ? "senha-errada" : teste::Senha();
    const QString vSenhaRestauracao = p.Tipo == tVerificacaoFalha ? "outra-senha" : teste::Senha();
    C.Banco.EscreverConfigInstalacao(
        "[BANCO]\r\nUSUARIO=" + teste::Usuario() + "\r\nSENHA=" + vSenha +
        "\r\nSENHA_RESTAURACAO=" + vSenhaRestauracao + "\r\n[BACKUP]\r\nCOPIAS_MENSAIS=3\r\n");
    const QDateTime vRelogio = regional::DataHora(p.Dia, QTime(12, 0, 0));
    regional::DefinirRelogio([vRelogio] { return vRelogio; });
    J.Log.clear();
    E.FazerBackup(p.Tipo == tVerificacaoFalha || p.Tipo == tVerificada);
    const bool vFalha = p.Tipo == tServidorRecusa || p.Tipo == tVerificacaoFalha;
    ASSERT_EQ(C.Coluna("bkp_status"), vFalha ? "FALHA" : "OK")
        << C.Coluna("bkp_motivo").toStdString();
    for (int i = 0; i < 2; ++i) {
      const QString &d = vDestinos[i];
      SCOPED_TRACE(d.toStdString());
      QStringList vEsperados = vAlheios;
      for (const QString &m : p.Meses)
        vEsperados << "orvo_" + m + ".zip";
      vEsperados.sort();
      EXPECT_EQ(Mensais(d), vEsperados);
      for (const QString &n : vAlheios)
        EXPECT_EQ(teste::LerArquivo(d + "mensal/" + n), n.toUtf8());
      for (const QString &m : p.Meses)
        EXPECT_TRUE(teste::ZipIntegro(d + "mensal/orvo_" + m + ".zip")) << m.toStdString();

      const QString vSemana = d + "orvo_" + regional::NomeDiaSemana(p.Dia) + ".zip";
      const QString vJaneiroArq = d + "mensal/orvo_2027-01.zip";
      if (p.Dia == QDate(2027, 1, 10)) {
        vJaneiro[i] = teste::LerArquivo(vJaneiroArq);
        vInodeJaneiro[i] = Inode(vJaneiroArq);
        EXPECT_TRUE(vJaneiro[i] == teste::LerArquivo(vSemana));
        // A link is the weekday archive's own file; a copy is a file of its own.
        const bool vLink = i == 0 || !vCopia2;
        EXPECT_EQ(plataforma::MesmoArquivo(vJaneiroArq, vSemana), vLink);
      } else if (p.Meses.contains("2027-01")) {
        EXPECT_TRUE(teste::LerArquivo(vJaneiroArq) == vJaneiro[i]);
        EXPECT_EQ(Inode(vJaneiroArq), vInodeJaneiro[i]);
      }
      if (p.Dia == QDate(2027, 1, 17)) {
        EXPECT_FALSE(teste::LerArquivo(vSemana) == vJaneiro[i]);
      }
    }
    const QString vMes = "orvo_" + p.Dia.toString("yyyy-MM") + ".zip";
    EXPECT_EQ(J.Log.filter("Cópia mensal guardada: ").size(), p.Nova ? 2 : 0)
        << J.Log.join('\n').toStdString();
    if (p.Nova) {
      EXPECT_TRUE(J.Log.contains("Cópia mensal guardada: " + C.Destino1() + "mensal/" + vMes));
    }
  }
}

// The setting: 0 keeps none (no folder is made), a value that is no number
// is told once in the log and the default taken, none set takes the default.
TEST_F(TCopiaMensalTeste, QuantidadeConfigurada) {
  struct TCaso {
    const char *Valor;
    bool Pasta;
    bool Aviso;
  };
  const TCaso vCasos[] = {{"COPIAS_MENSAIS=0", false, false},
                          {"COPIAS_MENSAIS=doze", true, true},
                          {"COPIAS_MENSAIS=-1", true, true},
                          {"", true, false}};
  C.DefinirDestinos(C.Destino1(), C.Destino2());
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Valor);
    QDir(C.Destino1() + "mensal/").removeRecursively();
    QDir(C.Destino2() + "mensal/").removeRecursively();
    Configurar(c.Valor);
    RodarEm(QDate(2027, 1, 10));
    ASSERT_EQ(C.Coluna("bkp_status"), "OK") << C.Coluna("bkp_motivo").toStdString();
    for (const QString &d : {C.Destino1(), C.Destino2()}) {
      EXPECT_EQ(QFileInfo(d + "mensal").exists(), c.Pasta);
      EXPECT_EQ(Mensais(d), c.Pasta ? QStringList{"orvo_2027-01.zip"} : QStringList{});
    }
    EXPECT_EQ(J.Log.filter("COPIAS_MENSAIS").size(), c.Aviso ? 1 : 0)
        << J.Log.join('\n').toStdString();
  }
}

// A monthly folder on a volume without room for the copy: the weekday archive
// is made and the run is "OK". With nothing to estimate from (the first run)
// the copy is tried and fails, said in one line; once an archive is known the
// free-space check skips it, said in one line. Nothing partial stays.
TEST_F(TCopiaMensalTeste, SemEspacoParaACopiaMensal) {
  const QString vMensal = C.Destino1() + "mensal/";
  teste::TMontagem vMontagem;
  if (!vMontagem.Montar({"-t", "tmpfs", "-o", "size=300k,mode=0777", "tmpfs"}, vMensal))
    GTEST_SKIP() << "a small file system cannot be mounted here";
  C.Encher(20000);
  C.DefinirDestinos(C.Destino1(), "");
  struct TCaso {
    QDate Dia;
    const char *Linha;
  };
  const TCaso vCasos[] = {{QDate(2027, 1, 10), "Cópia mensal não guardada ("},
                          {QDate(2027, 1, 11), "Sem espaço para a cópia mensal \""}};
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Linha);
    RodarEm(c.Dia);
    EXPECT_EQ(C.Coluna("bkp_status"), "OK") << C.Coluna("bkp_motivo").toStdString();
    const QString vSemana = C.Destino1() + "orvo_" + regional::NomeDiaSemana(c.Dia) + ".zip";
    EXPECT_TRUE(teste::ZipIntegro(vSemana));
    EXPECT_EQ(J.Log.filter("mensal").size(), 1) << J.Log.join('\n').toStdString();
    EXPECT_EQ(J.Log.filter(c.Linha).size(), 1) << J.Log.join('\n').toStdString();
    EXPECT_TRUE(QDir(vMensal).entryList(QDir::Files | QDir::Hidden).isEmpty());
  }
}

// The second copy fails (its volume is full): the second destination still
// holds last week's archive, which is no month's archive of this run; only the
// first destination gets one.
TEST_F(TCopiaMensalTeste, SegundaCopiaQueFalhaNaoGuardaMensalNoSegundo) {
  teste::TMontagem vMontagem;
  if (!vMontagem.Montar({"-t", "tmpfs", "-o", "size=300k,mode=0777", "tmpfs"}, C.Destino2()))
    GTEST_SKIP() << "a small file system cannot be mounted here";
  C.Encher(20000);
  C.DefinirDestinos(C.Destino1(), C.Destino2());
  const QDate vDia(2027, 1, 10);
  const QString vSemana2 = C.Destino2() + "orvo_" + regional::NomeDiaSemana(vDia) + ".zip";
  teste::EscreverArquivo(vSemana2, "semana passada");
  RodarEm(vDia);
  EXPECT_EQ(C.Coluna("bkp_status"), "OK") << C.Coluna("bkp_motivo").toStdString();
  EXPECT_TRUE(J.Log.contains("Não foi possível copiar o backup para o segundo caminho!"))
      << J.Log.join('\n').toStdString();
  EXPECT_EQ(teste::LerArquivo(vSemana2), "semana passada");
  EXPECT_EQ(Mensais(C.Destino1()), QStringList{"orvo_2027-01.zip"});
  EXPECT_FALSE(QFileInfo::exists(C.Destino2() + "mensal"));
}

} // namespace
