// The orvocifra command: what an installer types in and what it prints.
#include "uCrypt.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#ifndef ORVO_ORVOCIFRA
#error "ORVO_ORVOCIFRA must name the orvocifra executable"
#endif

namespace {

struct TSaida {
  int Codigo;
  QString Saida;
  QString Erros;
};

// Runs the command once to its end and hands back the exit code and both streams. The waits use
// EXPECT, since ASSERT needs a function returning void, so after a failed wait the caller still
// gets a result to report.
TSaida Rodar(const QStringList &pArgumentos, const QByteArray &pEntrada) {
  QProcess p;
  p.start(ORVO_ORVOCIFRA, pArgumentos);
  EXPECT_TRUE(p.waitForStarted(10000));
  p.write(pEntrada);
  // Closing standard input gives the command its end of file. The cases with empty input depend on
  // this, because a program waiting for a line would otherwise block until the timeout.
  p.closeWriteChannel();
  EXPECT_TRUE(p.waitForFinished(10000));
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

// Finds a whole line "key=digits" in the output, as MultilineOption lets ^ and $ match at each
// line. "USUARIO=" yields an empty string, while a missing key or a value with a non-digit yields
// "<ausente>", so the two cases stay apart in a failure message.
QString Valor(const QString &pSaida, const QString &pChave) {
  const auto m = QRegularExpression("^" + pChave + "=(\\d*)$", QRegularExpression::MultilineOption)
                     .match(pSaida);
  return m.hasMatch() ? m.captured(1) : QString("<ausente>");
}

TEST(OrvoCifra, FormasCifradasVoltamAoTextoESenhaNaoApareceEmClaro) {
  struct TCaso {
    QStringList Argumentos;
    QByteArray Entrada;
    QString Usuario;
    QString Senha;
    uint16_t Offset;
  };
  // The first case passes the user as an argument, so standard input holds just the password. The
  // second passes no user, so the first input line is the user and the next the password; its CRLF
  // endings must not end up in either value.
  const QList<TCaso> vCasos = {
      {{"--offset", "4321", "portal.user"}, "S3nha!\n", "portal.user", "S3nha!", 4321},
      {{"--offset", "0"},
       u"josé\r\nsenha com espaço\r\n"_qs.toUtf8(),
       u"josé"_qs,
       u"senha com espaço"_qs,
       0},
  };
  for (const TCaso &c : vCasos) {
    const TSaida s = Rodar(c.Argumentos, c.Entrada);
    ASSERT_EQ(s.Codigo, 0) << s.Erros.toStdString();
    EXPECT_TRUE(s.Saida.startsWith("[PORTAL]\n")) << s.Saida.toStdString();
    EXPECT_EQ(Valor(s.Saida, "OFFSET_CIFRA"), QString::number(c.Offset));
    EXPECT_EQ(TCrypt::Decrypt(Valor(s.Saida, "USUARIO"), c.Offset), c.Usuario);
    EXPECT_EQ(TCrypt::Decrypt(Valor(s.Saida, "SENHA"), c.Offset), c.Senha);
    EXPECT_FALSE(s.Saida.contains(c.Senha));
    EXPECT_FALSE(s.Erros.contains(c.Senha));
  }
  // The digit forms of the report tests.
  const TSaida s = Rodar({"--offset", "4321", "portal.user"}, "S3nha!\n");
  // Fixed digits pin the stored format. The round trips above would still pass if Encrypt and
  // Decrypt changed together, yet settings already written could no longer be read.
  EXPECT_EQ(Valor(s.Saida, "USUARIO"), "330043361629269162053387833606");
  EXPECT_EQ(Valor(s.Saida, "SENHA"), "2557532532292572560232532");
}

// Any other secret of the settings (the remote copy's passphrase): its digit
// form alone, on one line.
TEST(OrvoCifra, SegredoQualquerSaiNaFormaCifrada) {
  for (const uint16_t vOffset : {uint16_t(0), uint16_t(4321)}) {
    const TSaida s =
        Rodar({"--segredo", "--offset", QString::number(vOffset)}, u"frase de ção\n"_qs.toUtf8());
    ASSERT_EQ(s.Codigo, 0) << s.Erros.toStdString();
    ASSERT_TRUE(QRegularExpression("^\\d+\n$").match(s.Saida).hasMatch()) << s.Saida.toStdString();
    EXPECT_EQ(TCrypt::Decrypt(s.Saida.trimmed(), vOffset), u"frase de ção"_qs);
  }
}

TEST(OrvoCifra, RecusaOQueNaoVoltariaAoTexto) {
  struct TCaso {
    QStringList Argumentos;
    QByteArray Entrada;
    QString Mensagem;
  };
  // These command lines are well formed but the value cannot be stored or is absent, which ends in
  // exit code 1. Mensagem is a fragment that the error text must contain.
  const QList<TCaso> vCasos = {
      // Six-digit groups cannot be read back.
      {{"--offset", "60000", u"é"_qs}, "x\n", "offset"},
      {{"--offset", "0", u"Ωmega"_qs}, "x\n", "Windows-1252"},
      {{"--offset", "0", "u"}, QByteArray(300, 'p') + "\n", "255"},
      {{"--offset", "0", "u"}, "", "entrada"},
      {{"--segredo", "--offset", "0"}, "", "entrada"},
      {{"--segredo", "--offset", "0"}, QByteArray(300, 'p') + "\n", "255"},
  };
  for (const TCaso &c : vCasos) {
    const TSaida s = Rodar(c.Argumentos, c.Entrada);
    EXPECT_EQ(s.Codigo, 1) << c.Mensagem.toStdString();
    EXPECT_TRUE(s.Saida.isEmpty()) << s.Saida.toStdString();
    EXPECT_TRUE(s.Erros.contains(c.Mensagem)) << s.Erros.toStdString();
  }
  // A wrong command line ends in 2 instead of 1: 70000 is above the uint16_t limit of 65535,
  // --nada is unknown, and the other two have a positional argument too many. The input line is
  // present, so it cannot be the cause.
  for (const QStringList &vArgumentos :
       {QStringList{"--offset", "70000", "u"}, QStringList{"--nada"}, QStringList{"a", "b"},
        QStringList{"--segredo", "u"}})
    EXPECT_EQ(Rodar(vArgumentos, "x\n").Codigo, 2) << vArgumentos.join(' ').toStdString();
}

} // namespace
