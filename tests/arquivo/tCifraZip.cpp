// Encrypted archives (WinZip AES-256, AE-2) as readers nobody here wrote see
// them: 7-Zip, libarchive's bsdtar and Python's zipfile; and as this
// program's own reader sees a wrong password or a changed byte.
#include "uArquivoZip.h"
#include "uErro.h"
#include "uFerramentasTeste.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

using teste::EscreverArquivo;
using teste::Executar;
using teste::LerArquivo;

const QString cSenha = QStringLiteral("Hóspede#2026");

// The entry as Python's zipfile module lists it (it reads no AES data).
QJsonObject Entrada(const QString &pZip) {
  const char *vScript = "import sys, json, zipfile\n"
                        "z = zipfile.ZipFile(sys.argv[1])\n"
                        "i = z.infolist()[0]\n"
                        "print(json.dumps({'n': len(z.infolist()), 'nome': i.filename,"
                        " 'metodo': i.compress_type, 'bits': i.flag_bits, 'crc': i.CRC,"
                        " 'tamanho': i.file_size, 'extra': i.extra.hex()}))\n";
  const teste::TSaidaProcesso r = Executar("python3", {"-c", vScript, pZip});
  EXPECT_EQ(r.Codigo, 0) << r.Erro.toStdString();
  return QJsonDocument::fromJson(r.Saida.toUtf8()).object();
}

QByteArray Fonte(qint64 pTamanho) {
  // Half text, half random: both Deflate's stored and compressed blocks.
  QByteArray b = teste::BytesAleatorios(pTamanho / 2);
  int i = 0;
  while (b.size() < pTamanho)
    b += "hóspede " + QByteArray::number(i++ % 1013) + " quarto 12\n";
  b.truncate(int(pTamanho));
  return b;
}

// What our reader says of pZip: empty when it reads back to pEsperado.
QString LeituraDeVolta(const QString &pZip, const arquivozip::TResumoZip &pEsperado,
                       const QString &pSenha) {
  try {
    arquivozip::LerDeVolta(pZip, "orvo.fbk", pEsperado, nullptr, pSenha);
    return {};
  } catch (const EErro &e) {
    return e.Mensagem();
  }
}

class TCifraZipTeste : public ::testing::Test {
protected:
  QString Caminho(const QString &pNome) const { return FPasta.path() + "/" + pNome; }
  QTemporaryDir FPasta;
};

struct TCaso {
  const char *Nome;
  qint64 Tamanho;
};

TEST_F(TCifraZipTeste, LidoPor7ZipBsdtarEPythonEmCadaTamanho) {
  const TCaso vCasos[] = {
      {"vazio", 0},
      {"um_bloco", 100 << 10},
      {"varios_blocos", (qint64(3) << 20) + 48},
      {"nao_multiplo_de_16", (qint64(1) << 20) + 7},
  };
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    const QString vPasta = Caminho(c.Nome) + "/";
    ASSERT_TRUE(QDir().mkpath(vPasta));
    const QString vOrigem = vPasta + "orvo.fbk";
    const QByteArray vDados = Fonte(c.Tamanho);
    EscreverArquivo(vOrigem, vDados);
    const QString vZip = vPasta + "orvo_segunda.zip";
    const arquivozip::TResumoZip r = arquivozip::CompactarArquivo(
        vOrigem, vZip, "orvo.fbk", arquivozip::cNivelPadrao, {}, nullptr, cSenha);
    EXPECT_EQ(r.Tamanho, c.Tamanho);

    // One entry, method 99, encrypted, no CRC (AE-2), the real method in
    // the 0x9901 field: AE-2, "AE", AES-256, Deflate.
    const QJsonObject e = Entrada(vZip);
    EXPECT_EQ(e["n"].toInt(), 1);
    EXPECT_EQ(e["nome"].toString(), "orvo.fbk");
    EXPECT_EQ(e["metodo"].toInt(), 99);
    EXPECT_EQ(e["bits"].toInt() & 1, 1);
    EXPECT_EQ(e["crc"].toInt(), 0);
    EXPECT_EQ(qint64(e["tamanho"].toDouble()), c.Tamanho);
    EXPECT_TRUE(e["extra"].toString().startsWith("0199070002004145030800"))
        << e["extra"].toString().toStdString();

    // 7-Zip tests it (HMAC included) and extracts the same bytes; so does
    // libarchive. Both take the password as typed in a UTF-8 terminal.
    const teste::TSaidaProcesso t = Executar("7z", {"t", "-p" + cSenha, vZip});
    EXPECT_EQ(t.Codigo, 0) << t.Saida.toStdString();
    const teste::TSaidaProcesso x =
        Executar("7z", {"x", "-y", "-p" + cSenha, "-o" + vPasta + "7z", vZip});
    EXPECT_EQ(x.Codigo, 0) << x.Saida.toStdString();
    EXPECT_TRUE(LerArquivo(vPasta + "7z/orvo.fbk") == vDados);
    ASSERT_TRUE(QDir().mkpath(vPasta + "bsdtar"));
    const teste::TSaidaProcesso b =
        Executar("bsdtar", {"-x", "-f", vZip, "--passphrase", cSenha, "-C", vPasta + "bsdtar"});
    EXPECT_EQ(b.Codigo, 0) << b.Erro.toStdString();
    EXPECT_TRUE(LerArquivo(vPasta + "bsdtar/orvo.fbk") == vDados);

    // Our own reader: the read-back, and the unpacking of a restore.
    EXPECT_EQ(LeituraDeVolta(vZip, r, cSenha), QString());
    QFile vSaida(vPasta + "nosso.fbk");
    ASSERT_TRUE(vSaida.open(QIODevice::WriteOnly));
    arquivozip::ExtrairEntrada(vZip, "orvo.fbk", vSaida, vSaida.fileName(), nullptr, &r, cSenha);
    vSaida.close();
    EXPECT_TRUE(LerArquivo(vSaida.fileName()) == vDados);

    // A wrong password: 7-Zip refuses it, and so do we, saying so.
    EXPECT_NE(Executar("7z", {"t", "-pHospede#2026", vZip}).Codigo, 0);
    EXPECT_TRUE(LeituraDeVolta(vZip, r, "Hospede#2026").contains("senha"));
    EXPECT_TRUE(LeituraDeVolta(vZip, r, {}).contains("cifrado"));
    // The status report's cheap check: decrypting with the password (a
    // wrong one fails), or reading the stored bytes without one.
    EXPECT_NO_THROW(arquivozip::ConferirAbertura(vZip, "orvo.fbk", cSenha));
    EXPECT_NO_THROW(arquivozip::ConferirAbertura(vZip, "orvo.fbk"));
    EXPECT_THROW(arquivozip::ConferirAbertura(vZip, "orvo.fbk", "Hospede#2026"), EErro);
  }
}

// Every archive gets a salt of its own: the same file and password never
// give the same bytes.
TEST_F(TCifraZipTeste, CadaArquivoTemSalProprio) {
  EscreverArquivo(Caminho("orvo.fbk"), Fonte(64 << 10));
  arquivozip::CompactarArquivo(Caminho("orvo.fbk"), Caminho("a.zip"), "orvo.fbk", 6, {}, nullptr,
                               cSenha);
  arquivozip::CompactarArquivo(Caminho("orvo.fbk"), Caminho("b.zip"), "orvo.fbk", 6, {}, nullptr,
                               cSenha);
  const QByteArray a = LerArquivo(Caminho("a.zip")), b = LerArquivo(Caminho("b.zip"));
  ASSERT_EQ(a.size(), b.size());
  // The salt follows the local header (30 bytes, the name, the extra field).
  const int vDados = 30 + 8 + 11;
  EXPECT_NE(a.mid(vDados, 16), b.mid(vDados, 16));
  EXPECT_NE(a, b);
}

// A changed byte of the ciphertext or of the stored HMAC: the HMAC tells,
// 7-Zip and our reader refuse the archive.
TEST_F(TCifraZipTeste, ByteTrocadoEhRecusado) {
  const QString vOrigem = Caminho("orvo.fbk");
  EscreverArquivo(vOrigem, Fonte(1 << 20));
  const QString vZip = Caminho("bom.zip");
  const arquivozip::TResumoZip r =
      arquivozip::CompactarArquivo(vOrigem, vZip, "orvo.fbk", 6, {}, nullptr, cSenha);
  ASSERT_EQ(LeituraDeVolta(vZip, r, cSenha), QString());
  const QByteArray vBom = LerArquivo(vZip);
  const int vDados = 30 + 8 + 11;
  const int vCompactado = int(qFromLittleEndian<quint32>(vBom.constData() + 18));
  const struct {
    const char *Nome;
    int Posicao;
  } vCasos[] = {
      // In the middle of the ciphertext, and in the stored HMAC, which
      // nothing but the HMAC's check sees.
      {"cifrado", vDados + 18 + (vCompactado - 28) / 2},
      {"autenticacao", vDados + vCompactado - 3},
  };
  for (const auto &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    QByteArray vMudado = vBom;
    vMudado[c.Posicao] = char(vMudado[c.Posicao] ^ 0x01);
    const QString vZipMudado = Caminho(QString(c.Nome) + ".zip");
    EscreverArquivo(vZipMudado, vMudado);
    EXPECT_NE(LeituraDeVolta(vZipMudado, r, cSenha), QString());
    EXPECT_NE(Executar("7z", {"t", "-p" + cSenha, vZipMudado}).Codigo, 0);
  }
}

// Which bytes of an accented password 7-Zip takes (it refuses to encrypt a
// zip with one itself): archives another writer (libarchive) encrypts with
// the UTF-8 and with the Latin-1 bytes of the same password. 7-Zip, given
// the password in a UTF-8 terminal, opens the UTF-8 one only: the bytes
// this program's writer uses.
TEST_F(TCifraZipTeste, SenhaAcentuadaEmUtf8Como7Zip) {
  EscreverArquivo(Caminho("orvo.fbk"), Fonte(200 << 10));
  for (const char *vCodificacao : {"utf-8", "latin-1"}) {
    SCOPED_TRACE(vCodificacao);
    const QString vZip = Caminho(QString(vCodificacao) + ".zip");
    const teste::TSaidaProcesso a = Executar(
        "python3", {"-c",
                    "import subprocess, sys\n"
                    "s = sys.argv[3].encode(sys.argv[1])\n"
                    "sys.exit(subprocess.run([b'bsdtar', b'--format', b'zip', b'--options',"
                    " b'zip:encryption=aes256', b'--passphrase', s, b'-cf', sys.argv[2].encode(),"
                    " b'orvo.fbk'], cwd=sys.argv[4]).returncode)\n",
                    vCodificacao, vZip, cSenha, FPasta.path()});
    ASSERT_EQ(a.Codigo, 0) << a.Erro.toStdString();
    EXPECT_EQ(Entrada(vZip)["metodo"].toInt(), 99);
    const bool vUtf8 = QByteArray(vCodificacao) == "utf-8";
    EXPECT_EQ(Executar("7z", {"t", "-p" + cSenha, vZip}).Codigo == 0, vUtf8);
  }
}

// Above 4 GiB (a sparse file: quick to read, zeros but for a few bytes):
// Zip64 fields and encryption together, tested whole by 7-Zip and read back
// by our reader.
TEST_F(TCifraZipTeste, Zip64CifradoLidoPor7Zip) {
  const QString vOrigem = Caminho("orvo.fbk");
  constexpr qint64 cTotal = (qint64(1) << 32) + (qint64(5) << 20) + 3;
  {
    QFile f(vOrigem);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (qint64 p : {qint64(0), qint64(1) << 31, cTotal - 3}) {
      ASSERT_TRUE(f.seek(p));
      ASSERT_EQ(f.write("abc", 3), 3);
    }
  }
  ASSERT_EQ(QFileInfo(vOrigem).size(), cTotal);
  const QString vZip = Caminho("grande.zip");
  const arquivozip::TResumoZip r =
      arquivozip::CompactarArquivo(vOrigem, vZip, "orvo.fbk", 1, {}, nullptr, cSenha);
  EXPECT_EQ(r.Tamanho, cTotal);
  const QJsonObject e = Entrada(vZip);
  EXPECT_EQ(e["metodo"].toInt(), 99);
  EXPECT_EQ(qint64(e["tamanho"].toDouble()), cTotal);
  const teste::TSaidaProcesso t = Executar("7z", {"t", "-p" + cSenha, vZip}, 600000);
  EXPECT_EQ(t.Codigo, 0) << t.Saida.toStdString();
  EXPECT_TRUE(t.Saida.contains(QString::number(cTotal))) << t.Saida.toStdString();
  EXPECT_EQ(LeituraDeVolta(vZip, r, cSenha), QString());
}

} // namespace
