// The string cipher: digit forms, the character cipher and the byte cipher,
// checked against values worked out by hand and against what lands on disk.
#include "uBancoTeste.h"
#include "uCrypt.h"
#include "uErro.h"
#include "uServidorTeste.h"

#include <QBuffer>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

// ------------------------------------------------------------ digit form

struct TTamanho {
  QString Texto;
  int Digitos;
};

TEST(TCrypt, TamanhoDaFormaCifrada) {
  const QList<TTamanho> vCasos = {
      {"", 25},
      {"a", 25},
      {"ab", 25},
      {"abc", 25},
      {"abcd", 25},
      {"abcde", 25},
      {"abcdef", 25},
      {"abcdefg", 25},
      {"abcdefgh", 25},
      {"abcdefghi", 25},
      {"abcdefghij", 30},
      {"abcdefghijk", 30},
      {"abcdefghijkl", 35},
      {QString(255, u'x'), 640},
      {QString(300, u'x'), 640},
      {u"ção"_qs, 25}, // three characters, three bytes in the 8-bit code page
  };
  for (const TTamanho &c : vCasos) {
    const QString vCifrado = TCrypt::Encrypt(c.Texto, 1234, 987654);
    EXPECT_EQ(vCifrado.size(), c.Digitos) << c.Texto.size();
    for (QChar d : vCifrado)
      ASSERT_TRUE(d.isDigit()) << vCifrado.toStdString();
  }
}

TEST(TCrypt, ValoresCalculadosAMao) {
  // "AB": image 02 'A' 'B' then the text repeated: 02 41 42 41 42 41 42 41 42 41.
  EXPECT_EQ(TCrypt::Encrypt("AB", 0, 0), "1664216706167061670616706");
  EXPECT_EQ(TCrypt::Encrypt("AB", 100, 0), "1674216806168061680616806");
  // The empty text carries the tick count's digits: 00 '1' '2' '3' then zeros.
  EXPECT_EQ(TCrypt::Encrypt("", 0, 123), "1254413106000000000000000");
  // Ten bytes: N = 12, the twelfth byte is not set.
  EXPECT_EQ(TCrypt::Encrypt("0123456789", 0, 0).left(10), "12298"
                                                          "12849");
}

TEST(TCrypt, IdaEVolta) {
  const QStringList vTextos = {
      "a",          "usuario.portal", "S3nh@ com espaço", u"Ação Ótima ç ü €"_qs,
      "0123456789", "abcdefghijk",    QString(255, u'z')};
  for (uint16_t vOffset : {uint16_t(0), uint16_t(1234), uint16_t(34463)})
    for (const QString &s : vTextos)
      EXPECT_EQ(TCrypt::Decrypt(TCrypt::Encrypt(s, vOffset, 42), vOffset), s)
          << s.toStdString() << " offset " << vOffset;
}

TEST(TCrypt, TextoVazioDependeDoMomento) {
  const QString a = TCrypt::Encrypt("", 1234, 1000);
  const QString b = TCrypt::Encrypt("", 1234, 4000000000u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.size(), 25);
  EXPECT_EQ(b.size(), 25);
  EXPECT_EQ(TCrypt::Decrypt(a, 1234), "");
  EXPECT_EQ(TCrypt::Decrypt(b, 1234), "");
}

TEST(TCrypt, DecifrarVazioDaTrintaECincoEspacos) {
  EXPECT_EQ(TCrypt::Decrypt("", 0), QString(35, u' '));
  EXPECT_EQ(TCrypt::Decrypt("", 999), QString(35, u' '));
}

TEST(TCrypt, UltimoGrupoCurto) {
  // 30722 = 2 + 256 * 'x'; the last group "66" is the word 66 = 'B'.
  EXPECT_EQ(TCrypt::Decrypt("3072266", 0), "xB");
  // The same with an offset: 31722 - 1000 = 30722, 1066 - 1000 = 66.
  EXPECT_EQ(TCrypt::Decrypt("317221066", 1000), "xB");
}

TEST(TCrypt, GrupoDeSeisDigitosNaoVoltaAoTexto) {
  // Word 0 of "é" is 1 + 256 * 0xE9 = 59649, the next four 0xE9E9 = 59881;
  // with offset 60000 every group has six digits.
  const QString vCifrado = TCrypt::Encrypt(u"é"_qs, 60000, 0);
  EXPECT_EQ(vCifrado, "119649119881119881119881119881");
  EXPECT_NE(TCrypt::Decrypt(vCifrado, 60000), u"é"_qs);
}

TEST(TCrypt, CaractereForaDaPaginaDeCodigoNaoVolta) {
  EXPECT_EQ(TCrypt::Decrypt(TCrypt::Encrypt(u"Ωx"_qs, 0, 0), 0), "?x");
}

TEST(TCrypt, GrupoQueNaoENumeroLevantaErroSemMostrarOGrupo) {
  try {
    TCrypt::Decrypt("12345ab9x7", 0);
    FAIL() << "no error";
  } catch (const EErro &e) {
    EXPECT_EQ(e.Mensagem(), u"Texto cifrado inválido: o grupo 2 não é um número."_qs);
    EXPECT_FALSE(e.Mensagem().contains("ab9x7"));
  }
}

TEST(TCrypt, GruposAlemDaImagemSaoIgnorados) {
  const QString vCifrado = TCrypt::Encrypt(QString(255, u'k'), 7, 0);
  EXPECT_EQ(TCrypt::Decrypt(vCifrado + "99999"
                                       "12345",
                            7),
            QString(255, u'k'));
}

TEST(TCrypt, CriptografiaUsaOOffsetDaInstalacao) {
  teste::TPastaExecutavelTeste vPasta;
  vPasta.EscreverConfigInstalacao("[PORTAL]\r\nOFFSET_CIFRA=1234\r\n");
  EXPECT_EQ(TCrypt::OffsetCifra(), 1234);
  const QString vCifrado = TCrypt::Criptografia(false, "usuario");
  EXPECT_EQ(vCifrado, TCrypt::Encrypt("usuario", 1234, 0));
  EXPECT_EQ(TCrypt::Criptografia(true, vCifrado), "usuario");
  EXPECT_EQ(TCrypt::Decrypt("1674216806168061680616806", 100), "AB");
  EXPECT_EQ(TCrypt::Criptografia(true, "1787617940179401794017940"), "AB"); // offset 1234

  vPasta.EscreverConfigInstalacao("[PORTAL]\r\n");
  EXPECT_EQ(TCrypt::OffsetCifra(), 0);
  EXPECT_EQ(TCrypt::Criptografia(true, "1664216706167061670616706"), "AB");

  for (const char *vRuim : {"abc", "65536", "-1"}) {
    vPasta.EscreverConfigInstalacao(QString("[PORTAL]\r\nOFFSET_CIFRA=%1\r\n").arg(vRuim));
    EXPECT_THROW(TCrypt::Criptografia(true, "1664216706167061670616706"), EErro) << vRuim;
  }
}

// ------------------------------------------------------ character cipher

TEST(TCrypt, EnDecryptString) {
  EXPECT_EQ(TCrypt::EnDecryptString("", 0x1234), "");
  // (0x1234 - 0x41 - 1) = 0x11F2; (0 - 0x41 - 1) mod 65536 = 0xFFBE.
  EXPECT_EQ(TCrypt::EnDecryptString("A", 0x1234), QString(QChar(char16_t(0x11F2))));
  EXPECT_EQ(TCrypt::EnDecryptString("A", 0), QString(QChar(char16_t(0xFFBE))));
  for (uint16_t vChave : {uint16_t(0), uint16_t(1), uint16_t(0x1234), uint16_t(0xFFFF)}) {
    const QString s = u"Texto com ç, € e 😀"_qs;
    const QString vCifrado = TCrypt::EnDecryptString(s, vChave);
    EXPECT_EQ(vCifrado.size(), s.size());
    EXPECT_NE(vCifrado, s);
    EXPECT_EQ(TCrypt::EnDecryptString(vCifrado, vChave), s);
  }
}

// ----------------------------------------------------------- byte cipher

QByteArray Bytes(int n) {
  QByteArray b;
  for (int i = 0; i < n; ++i)
    b += char(i * 37 + 11);
  return b;
}

QByteArray Cifrar(const QByteArray &pEntrada, uint16_t pChave) {
  QByteArray vEntrada = pEntrada, vSaida;
  QBuffer vOrigem(&vEntrada), vDestino(&vSaida);
  vOrigem.open(QIODevice::ReadOnly);
  vDestino.open(QIODevice::ReadWrite);
  EXPECT_TRUE(TCrypt::CriptografarStream(vOrigem, vDestino, pChave));
  EXPECT_EQ(vDestino.pos(), 0);
  return vSaida;
}

TEST(TCrypt, CifraDeBytes) {
  const QByteArray vEntrada = Bytes(100);
  for (uint16_t vChave : {uint16_t(0), uint16_t(0x00FF), uint16_t(0x1234), uint16_t(0xABCD)}) {
    const QByteArray vCifrado = Cifrar(vEntrada, vChave);
    EXPECT_EQ(vCifrado.size(), vEntrada.size());
    EXPECT_NE(vCifrado, vEntrada);
    EXPECT_EQ(Cifrar(vCifrado, vChave), vEntrada) << vChave;
  }
  // Low eight bits zero: every byte inverted, whatever the high bits.
  const QByteArray vInvertido = Cifrar(vEntrada, 0x0100);
  for (int i = 0; i < vEntrada.size(); ++i)
    ASSERT_EQ(uint8_t(vInvertido[i]), uint8_t(~uint8_t(vEntrada[i]))) << i;
  // Key 0xFF: k = 0xFF >> (i mod 32), so byte 0 is kept, byte 1 flips its top
  // bit, bytes 8 to 31 are inverted, byte 32 is kept again.
  const QByteArray vZeros(40, '\0');
  const QByteArray vChaveFF = Cifrar(vZeros, 0x00FF);
  EXPECT_EQ(uint8_t(vChaveFF[0]), 0x00);
  EXPECT_EQ(uint8_t(vChaveFF[1]), 0x80);
  EXPECT_EQ(uint8_t(vChaveFF[7]), 0xFE);
  EXPECT_EQ(uint8_t(vChaveFF[8]), 0xFF);
  EXPECT_EQ(uint8_t(vChaveFF[31]), 0xFF);
  EXPECT_EQ(uint8_t(vChaveFF[32]), 0x00);
  EXPECT_EQ(uint8_t(vChaveFF[33]), 0x80);
}

TEST(TCrypt, CifraDeBytesEscreveNaPosicaoDoDestino) {
  QByteArray vEntrada("\x00\x00", 2), vSaida("abcdef");
  QBuffer vOrigem(&vEntrada), vDestino(&vSaida);
  vOrigem.open(QIODevice::ReadOnly);
  vDestino.open(QIODevice::ReadWrite);
  vOrigem.seek(1); // read from the start whatever the position
  vDestino.seek(2);
  EXPECT_TRUE(TCrypt::CriptografarStream(vOrigem, vDestino, 0x0100));
  EXPECT_EQ(vSaida, QByteArray("ab\xFF\xFF"
                               "ef"));
  EXPECT_EQ(vDestino.pos(), 0);
}

TEST(TCrypt, CifraDeBytesFalhaQuandoODestinoNaoAceita) {
  QByteArray vEntrada = Bytes(10), vSaida;
  QBuffer vOrigem(&vEntrada), vDestino(&vSaida);
  vOrigem.open(QIODevice::ReadOnly);
  vDestino.open(QIODevice::ReadOnly); // cannot be written
  EXPECT_FALSE(TCrypt::CriptografarStream(vOrigem, vDestino, 0x1234));
}

TEST(TCrypt, CifraDeArquivos) {
  QTemporaryDir vPasta;
  const QString vOriginal = vPasta.filePath("original.bin");
  const QString vCifrado = vPasta.filePath("cifrado.bin");
  const QString vDecifrado = vPasta.filePath("decifrado.bin");
  const QByteArray vBytes = Bytes(1000);
  teste::EscreverArquivo(vOriginal, vBytes);
  teste::EscreverArquivo(vDecifrado, QByteArray(5000, 'x')); // replaced, not appended to

  EXPECT_TRUE(TCrypt::CriptografarArquivo(vOriginal, vCifrado, 0x4321));
  EXPECT_EQ(teste::LerArquivo(vCifrado), Cifrar(vBytes, 0x4321));
  EXPECT_TRUE(TCrypt::CriptografarArquivo(vCifrado, vDecifrado, 0x4321));
  EXPECT_EQ(teste::LerArquivo(vDecifrado), vBytes);

  // A file into a stream, and a stream into a file.
  QByteArray vSaida;
  QBuffer vDestino(&vSaida);
  vDestino.open(QIODevice::ReadWrite);
  EXPECT_TRUE(TCrypt::CriptografarStream(vCifrado, vDestino, 0x4321));
  EXPECT_EQ(vSaida, vBytes);
  QByteArray vEntrada = vBytes;
  QBuffer vOrigem(&vEntrada);
  vOrigem.open(QIODevice::ReadOnly);
  EXPECT_TRUE(TCrypt::CriptografarStream(vOrigem, vPasta.filePath("s.bin"), 0x4321));
  EXPECT_EQ(teste::LerArquivo(vPasta.filePath("s.bin")), Cifrar(vBytes, 0x4321));

  // Failures to load or save a file are errors, not false.
  EXPECT_THROW(TCrypt::CriptografarArquivo(vPasta.filePath("nao-existe"), vCifrado, 1), EErro);
  EXPECT_THROW(TCrypt::CriptografarStream(vPasta.filePath("nao-existe"), vDestino, 1), EErro);
  EXPECT_THROW(TCrypt::CriptografarArquivo(vOriginal, vPasta.filePath("sem/pasta.bin"), 1), EErro);
  // They read as every other file error of the program: the file, a full
  // stop, the system's reason.
  const struct {
    QString Arquivo;
    std::function<void()> Chamar;
    const char *Operacao;
  } cFalhas[] = {
      {vPasta.filePath("nao-existe"),
       [&] { TCrypt::CriptografarArquivo(vPasta.filePath("nao-existe"), vCifrado, 1); }, "abrir"},
      {vPasta.filePath("sem/pasta.bin"),
       [&] { TCrypt::CriptografarArquivo(vOriginal, vPasta.filePath("sem/pasta.bin"), 1); },
       "criar"},
  };
  for (const auto &c : cFalhas) {
    const QString vInicio =
        QString("Não foi possível %1 o arquivo \"%2\". ").arg(c.Operacao, c.Arquivo);
    try {
      c.Chamar();
      ADD_FAILURE() << c.Operacao;
    } catch (const EErro &e) {
      EXPECT_TRUE(e.Mensagem().startsWith(vInicio)) << e.Mensagem().toStdString();
      EXPECT_GT(e.Mensagem().size(), vInicio.size()) << e.Mensagem().toStdString();
    }
  }
}

struct TLinhas {
  QString Texto;
  QByteArray Arquivo; // before the byte cipher
};

TEST(TCrypt, CriptografarStringEmArquivo) {
  QTemporaryDir vPasta;
  const QList<TLinhas> vCasos = {
      {"linha1\nlinha2", "linha1\r\nlinha2\r\n"},
      {"linha1\r\nlinha2\r\n", "linha1\r\nlinha2\r\n"},
      {"a\rb\n\nc", "a\r\nb\r\n\r\nc\r\n"},
      {u"ação €"_qs, "a\xE7\xE3o \x80\r\n"},
      {"", ""},
  };
  for (const TLinhas &c : vCasos) {
    const QString vArquivo = vPasta.filePath("texto.bin");
    EXPECT_TRUE(TCrypt::CriptografarStringEmArquivo(c.Texto, vArquivo, 0x1357));
    const QByteArray vGravado = teste::LerArquivo(vArquivo);
    EXPECT_EQ(vGravado, Cifrar(c.Arquivo, 0x1357)) << c.Texto.toStdString();
    EXPECT_EQ(Cifrar(vGravado, 0x1357), c.Arquivo) << c.Texto.toStdString();
  }
}

} // namespace
