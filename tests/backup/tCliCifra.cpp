// Encrypted archives through the real command-line program: a verified run
// whose archives 7-Zip and libarchive open with the password, and
// --restaurar with the password from the settings or typed.
#include "uArquivoZip.h"
#include "uBancoTeste.h"
#include "uCenarioBackup.h"
#include "uCrypt.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

using teste::TSaidaProcesso;

const QString cSenha = QStringLiteral("Hóspede#2026");
constexpr uint16_t cOffset = 1234;

class TCliCifraTeste : public ::testing::Test {
protected:
  void SetUp() override {
    FPrograma = C.Banco.PastaExecutavel() + "orvobackup-cli";
    ASSERT_TRUE(QFile::copy(ORVO_CLI, FPrograma));
    C.DefinirDestinos(C.Destino1(), C.Destino2());
    C.Encher(3000);
    Configurar(cSenha);
  }
  // The settings with pSenha as the archives' password (none when empty), in
  // the digit form orvocifra writes.
  void Configurar(const QString &pSenha) {
    QString vIni =
        C.Banco.ConfigInstalacaoPadrao() + QString("[PORTAL]\r\nOFFSET_CIFRA=%1\r\n").arg(cOffset);
    if (!pSenha.isEmpty())
      vIni += "[BACKUP]\r\nSENHA_ARQUIVO=" + TCrypt::Encrypt(pSenha, cOffset, 0) + "\r\n";
    C.Banco.EscreverConfigInstalacao(vIni);
  }
  // The program with pEntrada on its standard input.
  TSaidaProcesso Rodar(const QStringList &pArgumentos, const QByteArray &pEntrada = {}) {
    QProcess p;
    p.setProcessEnvironment(teste::AmbientePadrao());
    p.start(FPrograma, pArgumentos);
    EXPECT_TRUE(p.waitForStarted());
    p.write(pEntrada);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(300000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
  }
  // Every file under the scenario's folder whose bytes hold pTexto (in
  // UTF-8 or in Windows-1252).
  QStringList ArquivosCom(const QString &pTexto) const {
    QStringList v;
    QDirIterator it(C.Banco.Raiz(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString vArquivo = it.next();
      const QByteArray b = teste::LerArquivo(vArquivo);
      if (b.contains(pTexto.toUtf8()) || b.contains(pTexto.toLatin1()))
        v << vArquivo;
    }
    return v;
  }
  QByteArray Extraido(const QStringList &pComando, const QString &pPasta) {
    QDir().mkpath(pPasta);
    const TSaidaProcesso r = teste::Executar(pComando.first(), pComando.mid(1));
    EXPECT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
    return teste::LerArquivo(pPasta + "/orvo.fbk");
  }
  QString ContagemVolume(const QString &pBanco) {
    fb::TConexaoFB c;
    c.Conectar("127.0.0.1:" + pBanco, teste::Usuario(), teste::Senha());
    const auto v = c.Executar("SELECT COUNT(*), SUM(vol_codigo) FROM volume").Campos;
    return QString("%1 %2").arg(v[0].Inteiro).arg(v[1].Inteiro);
  }

  teste::TCenarioBackup C;
  QString FPrograma;
};

TEST_F(TCliCifraTeste, RodadaVerificadaCifradaAbertaPor7ZipEBsdtar) {
  const TSaidaProcesso r = Rodar({"--verificar"});
  ASSERT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
  EXPECT_TRUE(r.Erro.contains("Dados verificados com sucesso!")) << r.Erro.toStdString();
  const QString vZip = C.Arquivo1();
  const QByteArray vFbk = teste::LerArquivo(C.Fbk());
  ASSERT_GT(vFbk.size(), 100000);

  // One entry "orvo.fbk", method 99, the encryption flag set.
  const TSaidaProcesso z = teste::Executar(
      "python3", {"-c",
                  "import sys, json, zipfile\n"
                  "l = zipfile.ZipFile(sys.argv[1]).infolist()\n"
                  "print(json.dumps([[i.filename, i.compress_type, i.flag_bits & 1] for i in l]))",
                  vZip});
  EXPECT_EQ(z.Saida.trimmed(), "[[\"orvo.fbk\", 99, 1]]") << z.Erro.toStdString();

  // 7-Zip tests it with the password and refuses another; 7-Zip and
  // libarchive extract the server's file byte for byte.
  EXPECT_EQ(teste::Executar("7z", {"t", "-p" + cSenha, vZip}).Codigo, 0);
  EXPECT_NE(teste::Executar("7z", {"t", "-phospede#2026", vZip}).Codigo, 0);
  const QString vLido = C.Banco.Raiz() + "lido/";
  EXPECT_TRUE(Extraido({"7z", "x", "-y", "-p" + cSenha, "-o" + vLido + "7z", vZip}, vLido + "7z") ==
              vFbk);
  EXPECT_TRUE(Extraido({"bsdtar", "-x", "-f", vZip, "--passphrase", cSenha, "-C", vLido + "bsdtar"},
                       vLido + "bsdtar") == vFbk);
  // The second destination holds the same bytes.
  EXPECT_TRUE(teste::LerArquivo(C.Arquivo2()) == teste::LerArquivo(vZip));

  // No unencrypted copy: beside the database only its file and the server's
  // backup, in the destinations only the archives.
  EXPECT_EQ(QDir(C.Banco.PastaBanco()).entryList(QDir::Files),
            (QStringList{"orvo.fbk", "orvo.fdb"}));
  EXPECT_EQ(QDir(C.Destino1()).entryList(QDir::Files), QStringList{QFileInfo(vZip).fileName()});
  EXPECT_EQ(QDir(C.Destino2()).entryList(QDir::Files),
            QStringList{QFileInfo(C.Arquivo2()).fileName()});
  QDir(vLido).removeRecursively();
  // The password nowhere: not in the output, the logs, the database.
  EXPECT_FALSE(r.Saida.contains(cSenha) || r.Erro.contains(cSenha));
  EXPECT_EQ(ArquivosCom(cSenha), QStringList());

  // A password that is not in the digit form stops the run before it
  // writes anything; the archives stay as they were.
  const QByteArray vArquivo = teste::LerArquivo(vZip);
  C.Banco.EscreverConfigInstalacao(C.Banco.ConfigInstalacaoPadrao() +
                                   "[BACKUP]\r\nSENHA_ARQUIVO=" + cSenha + "\r\n");
  const TSaidaProcesso f = Rodar({});
  EXPECT_EQ(f.Codigo, 1);
  EXPECT_TRUE(f.Erro.contains("[BACKUP] SENHA_ARQUIVO não está na forma cifrada"))
      << f.Erro.toStdString();
  EXPECT_FALSE(f.Saida.contains(cSenha) || f.Erro.contains(cSenha));
  EXPECT_TRUE(teste::LerArquivo(vZip) == vArquivo);
}

TEST_F(TCliCifraTeste, RestaurarComSenhaDaConfiguracaoOuDigitada) {
  ASSERT_EQ(Rodar({}).Codigo, 0);
  const QString vOriginal = ContagemVolume(C.Banco.Arquivo());
  const QString vPasta = C.Banco.Raiz() + "restaurados/";
  QDir().mkpath(vPasta);
  QFile::setPermissions(vPasta, QFileDevice::Permissions(0x7777));
  // An archive made before the password was set.
  const QString vAntigo = C.Banco.Raiz() + "antigo.zip";
  arquivozip::CompactarArquivo(C.Fbk(), vAntigo, "orvo.fbk", arquivozip::cNivelPadrao, {});
  const QStringList vAntes = QDir(C.Banco.PastaBanco()).entryList(QDir::Files);
  const struct {
    const char *Nome;
    QString Configurada; // the settings' password
    QByteArray Digitada; // what standard input holds
    bool Restaura;
    bool Antigo = false;
  } vCasos[] = {
      {"da_configuracao", cSenha, {}, true},
      {"digitada", {}, cSenha.toUtf8() + "\n", true},
      {"digitada_errada", {}, "Hospede#2026\n", false},
      {"configurada_errada", "Hóspede#2025", {}, false},
      {"sem_senha", {}, {}, false},
      {"antigo_sem_cifra", cSenha, {}, true, true},
  };
  for (const auto &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    Configurar(c.Configurada);
    const QString vDestino = vPasta + c.Nome + ".fdb";
    const TSaidaProcesso r =
        Rodar({"--restaurar", c.Antigo ? vAntigo : C.Arquivo1(), vDestino}, c.Digitada);
    EXPECT_FALSE(r.Saida.contains("Hóspede#") || r.Erro.contains("Hóspede#"));
    // Nothing of the restore stays beside the database either way.
    EXPECT_EQ(QDir(C.Banco.PastaBanco()).entryList(QDir::Files), vAntes);
    if (c.Restaura) {
      ASSERT_EQ(r.Codigo, 0) << r.Saida.toStdString() << r.Erro.toStdString();
      EXPECT_EQ(ContagemVolume(vDestino), vOriginal);
      continue;
    }
    EXPECT_EQ(r.Codigo, 1);
    EXPECT_FALSE(QFileInfo::exists(vDestino));
    EXPECT_TRUE(r.Erro.contains("Restauração não concluída:")) << r.Erro.toStdString();
    EXPECT_TRUE(r.Erro.contains("senha")) << r.Erro.toStdString();
  }
}

} // namespace
