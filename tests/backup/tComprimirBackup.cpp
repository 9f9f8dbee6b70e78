// The weekday archive and the second destination, on a backup file the test
// puts where the server would have written it.
#include "uArquivoZip.h"
#include "uBancoTeste.h"
#include "uCenarioBackup.h"
#include "uErro.h"
#include "uExecucaoBackup.h"
#include "uJanelaGravadora.h"
#include "uPassosExecucao.h"
#include "uRegional.h"
#include "uSalvarLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

namespace {

using teste::LerArquivo;

class TComprimirTeste : public ::testing::Test {
protected:
  void SetUp() override {
    FBackup = C.Banco.PastaBanco() + "orvo.fbk";
    teste::EscreverArquivo(FBackup, teste::BytesAleatorios(3 << 20));
  }
  QString Nome() const { return teste::TCenarioBackup::NomeArquivoSemana(); }
  // The memo's lines after "Compressão Finalizada: ".
  QStringList Final() const {
    for (int i = 0; i < J.Log.size(); ++i)
      if (J.Log[i].startsWith("Compressão Finalizada: "))
        return J.Log.mid(i + 1);
    return {};
  }
  // Of the file the test put where the server writes.
  bool Comprimir(QString &pArquivo) {
    const TDadosExecucao vDados = LerDadosExecucao(regional::Agora(), false, nullptr);
    EXPECT_EQ(vDados.Fbk(), FBackup);
    TEstadoExecucao vEstado(J, nullptr);
    vEstado.Dados = vDados;
    return passos::ComprimirBackup(vEstado, pArquivo);
  }

  teste::TCenarioBackup C;
  TJanelaGravadora J;
  TPortalGravador P;
  // Members are built in declaration order, so J and P must stay above E, which receives them.
  TExecucaoBackup E{J, P};
  QString FBackup;
};

// Each case gives the second destination as configured and expects either a copy at an exact path
// or none, plus the exact closing lines. A blank destination skips the copy without a message, one
// that resolves to the first folder gets the same-folder message, and a folder that cannot be made
// gets the failure lines. The step returns true in all of them.
TEST_F(TComprimirTeste, SegundoDestino) {
  const QString r = C.Banco.Raiz();
  const QStringList vCopiado = {"", "Copiando backup para o segundo caminho", "Backup finalizado!"};
  const QStringList vSemCopia = {"", "Backup finalizado!"};
  const QStringList vMesmaPasta = {"", cMsgMesmoDestino, "Backup finalizado!"};
  struct TCaso {
    const char *Nome;
    QString Destino2;
    std::function<void()> Preparar;
    QString Segundo; // where the copy must land ("" for none)
    QStringList Final;
  };
  // The last case shows that the destination is used as a plain prefix: without the final
  // separator, "copias2" and the archive name run together into one file name in the root folder.
  // The /proc case relies on the system refusing new folders there, whatever the user's rights.
  const TCaso vCasos[] = {
      {"vazio", "", {}, "", vSemCopia},
      {"brancos", " \t ", {}, "", vSemCopia},
      {"mesmo texto em outra caixa", r + "COPIAS/", {}, "", vMesmaPasta},
      {"mesma pasta por um link", r + "link/", [&] { QFile::link(C.Destino1(), r + "link"); }, "",
       vMesmaPasta},
      {"mesma pasta por outra grafia", r + "db/../copias/", {}, "", vMesmaPasta},
      {"pasta que falta e pode ser criada",
       r + "novo/a/b/",
       {},
       r + "novo/a/b/" + Nome(),
       vCopiado},
      {"arquivo antigo substituido", C.Destino2(),
       [&] { teste::EscreverArquivo(C.Destino2() + Nome(), "semana passada"); },
       C.Destino2() + Nome(), vCopiado},
      {"pasta que nao pode ser criada",
       "/proc/orvo-nao-existe/",
       {},
       "",
       {"", "Não foi possível criar a pasta \"/proc/orvo-nao-existe/\".",
        "Não foi possível copiar o backup para o segundo caminho!", "Backup finalizado!"}},
      {"sem separador no fim", r + "copias2", {}, r + "copias2" + Nome(), vCopiado},
  };
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    C.DefinirDestinos(C.Destino1(), c.Destino2);
    if (c.Preparar)
      c.Preparar();
    // Without this, Final would return the closing lines of the previous case.
    J.Log.clear();
    QString vArquivo;
    EXPECT_TRUE(Comprimir(vArquivo));
    EXPECT_EQ(vArquivo, C.Arquivo1());
    EXPECT_TRUE(teste::ZipIntegro(C.Arquivo1()));
    EXPECT_EQ(Final(), c.Final);
    if (!c.Segundo.isEmpty()) {
      EXPECT_EQ(LerArquivo(c.Segundo), LerArquivo(C.Arquivo1()));
    }
    EXPECT_EQ(QDir(C.Destino1()).entryList(QDir::Files), QStringList{Nome()});
    // Guards the case that differs only in letter case: on a case-sensitive file system a folder
    // made by mistake would show up here.
    EXPECT_FALSE(QFileInfo::exists(r + "COPIAS"));
    // Empties the second folder for the next case, so a copy found there can only come from that
    // case. The folders under "novo" are left alone and checked after the loop.
    QDir(C.Destino2()).removeRecursively();
    QDir().mkpath(C.Destino2());
  }
  EXPECT_EQ(QDir(r + "novo/a/b").entryList(QDir::Files), QStringList{Nome()});
}

// The copy gets as far as its final name and fails there, since a folder with something in it
// cannot be replaced by a file. The first archive is already good by then, so the step still
// returns true and tells of the failure in the memo and in the debug file.
TEST_F(TComprimirTeste, CopiaQueFalhaDeixaMensagensELogEDevolveVerdadeiro) {
  const QString vDebug = C.LigarDebug();
  C.DefinirDestinos(C.Destino1(), C.Destino2());
  // The second archive's name is taken by a folder that cannot be replaced.
  QDir().mkpath(C.Destino2() + Nome() + "/ocupado");
  QString vArquivo;
  EXPECT_TRUE(Comprimir(vArquivo));
  const QStringList f = Final();
  ASSERT_EQ(f.size(), 5) << f.join('|').toStdString();
  EXPECT_EQ(f[1], "Copiando backup para o segundo caminho");
  EXPECT_TRUE(f[2].contains(C.Destino2() + Nome())) << f[2].toStdString();
  EXPECT_EQ(f[3], QString("Não foi possível copiar o backup para o segundo caminho!"));
  EXPECT_EQ(f[4], "Backup finalizado!");
  const QString vLinha = QString::fromLatin1(LerArquivo(vDebug + "erro_copiar_segundo_backup.txt"));
  EXPECT_TRUE(vLinha.startsWith("[")) << vLinha.toStdString();
  // The debug file holds Latin-1 text, one line as "[...] message" ended by CR LF. The memo line
  // goes through the same conversion before comparing, so accents match on both sides.
  EXPECT_TRUE(vLinha.endsWith("] " + QString::fromLatin1(f[2].toLatin1()) + "\r\n"))
      << vLinha.toStdString();
  // Nothing half-copied is left in the second folder.
  EXPECT_EQ(QDir(C.Destino2()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
            QStringList{Nome()});
  EXPECT_TRUE(teste::ZipIntegro(C.Arquivo1()));
}

// A second folder that cannot be made (a drive gone; here a file holds its
// name) is told as a failed copy is, not passed over in silence.
TEST_F(TComprimirTeste, SegundaPastaQueNaoPodeSerCriadaDeixaMensagensELog) {
  const QString vDebug = C.LigarDebug();
  const QString vPasta2 = C.Banco.Raiz() + "sumiu/";
  // Dropping the final separator makes a plain file named "sumiu", which blocks the folder of that
  // name.
  teste::EscreverArquivo(vPasta2.chopped(1), "não é pasta");
  C.DefinirDestinos(C.Destino1(), vPasta2);
  QString vArquivo;
  EXPECT_TRUE(Comprimir(vArquivo));
  const QStringList f = Final();
  // One line fewer than for a copy that fails later: the folder is tried before the copy is
  // announced, so "Copiando backup para o segundo caminho" does not appear.
  ASSERT_EQ(f.size(), 4) << f.join('|').toStdString();
  EXPECT_TRUE(f[1].startsWith("Não foi possível criar a pasta") && f[1].contains("sumiu"))
      << f[1].toStdString();
  EXPECT_EQ(f[2], QString("Não foi possível copiar o backup para o segundo caminho!"));
  EXPECT_EQ(f[3], "Backup finalizado!");
  const QString vLinha = QString::fromLatin1(LerArquivo(vDebug + "erro_copiar_segundo_backup.txt"));
  EXPECT_TRUE(vLinha.endsWith("] " + QString::fromLatin1(f[1].toLatin1()) + "\r\n"))
      << vLinha.toStdString();
  EXPECT_TRUE(teste::ZipIntegro(C.Arquivo1()));
}

TEST_F(TComprimirTeste, PastaDoProgramaNosDoisDestinos) {
  C.DefinirDestinos("./backup/", "./backup/");
  QDir().mkpath(C.Banco.PastaExecutavel() + "backup");
  QString vArquivo;
  EXPECT_TRUE(Comprimir(vArquivo));
  // "./backup/" is resolved against the program's folder. PastaExecutavel() already ends in a
  // separator, so the expected text has two in a row, and the comparison is of text, not of
  // folders.
  EXPECT_EQ(vArquivo, C.Banco.PastaExecutavel() + "/backup/" + Nome());
  EXPECT_TRUE(teste::ZipIntegro(vArquivo));
  EXPECT_EQ(Final(), (QStringList{"", cMsgMesmoDestino, "Backup finalizado!"}));

  // Without the folder the archive cannot be written and nothing is created.
  QDir(C.Banco.PastaExecutavel() + "backup").removeRecursively();
  // The first destination is not created when missing, unlike the second, and its absence raises
  // an error instead of a message.
  EXPECT_THROW(Comprimir(vArquivo), EErro);
  EXPECT_FALSE(QFileInfo::exists(C.Banco.PastaExecutavel() + "backup"));
}

// A second destination with no separator at all raises an error, where an unreachable folder only
// leaves messages. The output path is assigned only on success, so the caller's value survives
// although the first archive is already complete.
TEST_F(TComprimirTeste, SegundoDestinoSemPastaLevantaErroDepoisDoPrimeiroArquivo) {
  C.DefinirDestinos(C.Destino1(), "semPasta");
  QString vArquivo = "inalterado";
  EXPECT_THROW(Comprimir(vArquivo), EErro);
  EXPECT_EQ(vArquivo, "inalterado");
  EXPECT_TRUE(teste::ZipIntegro(C.Arquivo1()));
}

// The file from SetUp still lies where the server writes, with other content, so the text unpacked
// here proves that the network folder was the one read.
TEST_F(TComprimirTeste, PastaDeRedeFornecendoOConteudoDaEntrada) {
  const QString vRede = C.Banco.Raiz() + "rede/";
  QDir().mkpath(vRede);
  teste::EscreverArquivo(vRede + "orvo.fbk", "o arquivo visto pela rede");
  C.DefinirPastaRede(vRede);
  QString vArquivo;
  EXPECT_TRUE(Comprimir(vArquivo));
  EXPECT_EQ(teste::Executar("unzip", {"-p", vArquivo, "orvo.fbk"}).Saida,
            "o arquivo visto pela rede");
}

TEST_F(TComprimirTeste, ProgressoSegueOArquivoLido) {
  J.Processamentos = 0;
  QString vArquivo;
  std::vector<int> vPosicoes;
  J.AoProcessar = [&] {
    // Reads the last recorded pair, so the progress must be reported before the processing point
    // is reached.
    vPosicoes.push_back(Porcentagem(J.Compressao.back().first, J.Compressao.back().second));
  };
  EXPECT_TRUE(Comprimir(vArquivo));
  // One processing point per MiB of source: 3 MiB give three, and the
  // progress ends at the whole source.
  EXPECT_EQ(J.Processamentos, 3);
  // Percentages are cut, not rounded: 2 of 3 MiB is 66.67 and gives 66.
  EXPECT_EQ(vPosicoes, (std::vector<int>{33, 66, 100}));
  ASSERT_EQ(J.Compressao.size(), 3u);
  EXPECT_EQ(J.Compressao.back(), (std::pair<qint64, qint64>{3 << 20, 3 << 20}));
  EXPECT_EQ(J.LinhasServidor, 0);
}

TEST_F(TComprimirTeste, MesmoDiaSubstituiOsDoisArquivos) {
  C.DefinirDestinos(C.Destino1(), C.Destino2());
  QString vArquivo;
  EXPECT_TRUE(Comprimir(vArquivo));
  const QByteArray vPrimeiro = LerArquivo(C.Arquivo1());
  // Fresh random content of another size guarantees that the second archive differs from the
  // first.
  teste::EscreverArquivo(FBackup, teste::BytesAleatorios(1 << 20));
  EXPECT_TRUE(Comprimir(vArquivo));
  EXPECT_NE(LerArquivo(C.Arquivo1()), vPrimeiro);
  EXPECT_EQ(LerArquivo(C.Destino2() + Nome()), LerArquivo(C.Arquivo1()));
  EXPECT_TRUE(teste::ZipIntegro(C.Destino2() + Nome()));
}

// The archive as written on disk is read back before it replaces last
// week's. Whatever became of it between its writing and that moment (bytes
// damaged, another consistent archive put under its name, its content
// zeroed as a deleted file's name reopened would leave it), the run fails
// naming the file, last week's archive stays byte for byte, nothing
// temporary is left, and the next run works by itself.
TEST_F(TComprimirTeste, LeituraDeVoltaQueFalhaMantemOArquivoDaSemanaPassada) {
  C.Encher(3000);
  const QByteArray vSemanaPassada = teste::BytesAleatorios(100000);
  const QString vTemporario = C.Arquivo1() + ".tmp";
  const QString vOutra = C.Banco.Raiz() + "outra/";
  QDir().mkpath(vOutra);
  teste::EscreverArquivo(vOutra + "orvo.fbk", "outro backup");
  arquivozip::CompactarArquivo(vOutra + "orvo.fbk", vOutra + "outro.zip", "orvo.fbk",
                               arquivozip::cNivelPadrao, {});
  struct TCaso {
    const char *Nome;
    std::function<void(QByteArray &)> Estragar;
    QString Motivo; // besides the file's name
  };
  const TCaso vCasos[] = {
      {"bytes trocados",
       [](QByteArray &b) {
         // Leaves the first and last 200 bytes alone, so the archive still opens and the damage is
         // met in its data. The XOR with a non-zero value changes every byte it touches.
         for (qsizetype i = 200; i < b.size() - 200; i += 97)
           b[i] = char(b[i] ^ 0x55);
       },
       "danificado"},
      {"outro arquivo compactado no lugar",
       [&](QByteArray &b) { b = LerArquivo(vOutra + "outro.zip"); }, "lido de volta, não confere"},
      {"conteúdo zerado", [](QByteArray &b) { b.fill('\0'); }, "Não foi possível abrir"},
  };
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    // Written again for each case, because the good run at the end of the previous one replaced
    // it. It need not be a real archive, as it is only compared byte for byte.
    teste::EscreverArquivo(C.Arquivo1(), vSemanaPassada);
    bool vEstragado = false;
    J.AoAdicionarLog = [&](const QString &l) {
      // This line is logged when the temporary archive is complete but not yet read back, which is
      // the only moment the damage can be slipped in.
      if (!l.startsWith("Compressão Finalizada: "))
        return;
      QByteArray b = LerArquivo(vTemporario);
      ASSERT_GT(b.size(), 1000);
      c.Estragar(b);
      teste::EscreverArquivo(vTemporario, b);
      vEstragado = true;
    };
    E.FazerBackup();
    // The hook must go before the second run, or it would spoil that archive too.
    J.AoAdicionarLog = nullptr;
    ASSERT_TRUE(vEstragado) << J.Log.join('\n').toStdString();
    EXPECT_EQ(C.Coluna("bkp_status"), "FALHA");
    EXPECT_TRUE(E.UltimoMotivo().contains("\"" + vTemporario + "\""))
        << E.UltimoMotivo().toStdString();
    EXPECT_TRUE(E.UltimoMotivo().contains(c.Motivo)) << E.UltimoMotivo().toStdString();
    EXPECT_EQ(LerArquivo(C.Arquivo1()), vSemanaPassada);
    EXPECT_EQ(QDir(C.Destino1()).entryList(QDir::Files | QDir::Hidden), QStringList{Nome()});

    E.FazerBackup();
    EXPECT_EQ(C.Coluna("bkp_status"), "OK") << C.Coluna("bkp_motivo").toStdString();
    EXPECT_TRUE(teste::FbkDoZip(C.Arquivo1()) == LerArquivo(C.Fbk()));
    EXPECT_EQ(QDir(C.Destino1()).entryList(QDir::Files | QDir::Hidden), QStringList{Nome()});
  }
}

TEST_F(TComprimirTeste, NomeDoArquivoEhODiaDaSemanaPorExtenso) {
  // One week, Monday 20/07/2026 to Sunday 26/07/2026, by the computer's clock.
  const char *const vNomes[] = {"orvo_segunda-feira.zip", "orvo_terça-feira.zip",
                                "orvo_quarta-feira.zip",  "orvo_quinta-feira.zip",
                                "orvo_sexta-feira.zip",   "orvo_sábado.zip",
                                "orvo_domingo.zip"};
  for (int d = 0; d < 7; ++d) {
    const QDateTime vMomento = regional::DataHora(QDate(2026, 7, 20 + d), QTime(3, 0));
    // The lambda keeps its own copy of the moment, since the clock holds it beyond this turn of
    // the loop.
    regional::DefinirRelogio([vMomento] { return vMomento; });
    SCOPED_TRACE(vNomes[d]);
    QString vArquivo;
    EXPECT_TRUE(Comprimir(vArquivo));
    EXPECT_EQ(vArquivo, C.Destino1() + QString::fromUtf8(vNomes[d]));
    EXPECT_TRUE(QFileInfo::exists(vArquivo));
  }
  // Seven files from seven days: each weekday has its own name and none overwrote another.
  EXPECT_EQ(QDir(C.Destino1()).entryList(QDir::Files).size(), 7);
}

} // namespace
