#include "uBancoDanificado.h"

#include "uBancoTeste.h"
#include "uFerramentasTeste.h"
#include "uFirebird.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace teste {

namespace {

// The page size: the header page's 16-bit word at byte 16.
qint64 TamanhoPagina(QFile &f) {
  f.seek(16);
  const QByteArray t = f.read(2);
  return t.size() == 2 ? (quint8(t[0]) | (quint8(t[1]) << 8)) : 0;
}

// A 32-bit little-endian word of page pPagina.
quint32 Palavra(const QString &pArquivo, qint64 pPagina, int pDeslocamento) {
  QFile f(pArquivo);
  if (!f.open(QIODevice::ReadOnly))
    return 0;
  f.seek(pPagina * TamanhoPagina(f) + pDeslocamento);
  const QByteArray b = f.read(4);
  if (b.size() != 4)
    return 0;
  return quint32(quint8(b[0])) | (quint32(quint8(b[1])) << 8) | (quint32(quint8(b[2])) << 16) |
         (quint32(quint8(b[3])) << 24);
}

} // namespace

TBancoDanificado::TBancoDanificado(const QString &pPasta, int pLinhas) : FPasta(pPasta) {
  if (!FPasta.endsWith(u'/'))
    FPasta += u'/';
  QDir().mkpath(FPasta);
  PermitirServidor(FPasta);
  const QString vBanco = "127.0.0.1:" + Arquivo();
  fb::TConexaoFB::CriarBanco(vBanco, Usuario(), Senha());
  fb::TConexaoFB c;
  c.Conectar(vBanco, Usuario(), Senha());
  c.Executar("CREATE TABLE HOSPEDE (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(100))");
  c.Executar(QString("EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN WHILE (i < %1) DO BEGIN "
                     "INSERT INTO HOSPEDE VALUES (:i, 'hospede numero ' || :i); i = i + 1; "
                     "END END")
                 .arg(pLinhas));
  const auto Pagina = [&](int pTipo) {
    return c
        .Executar(QString("SELECT p.RDB$PAGE_NUMBER FROM RDB$PAGES p JOIN RDB$RELATIONS r "
                          "ON r.RDB$RELATION_ID = p.RDB$RELATION_ID WHERE r.RDB$RELATION_NAME "
                          "= 'HOSPEDE' AND p.RDB$PAGE_TYPE = %1 AND p.RDB$PAGE_SEQUENCE = 0")
                      .arg(pTipo))
        .Campos.value(0)
        .Inteiro;
  };
  const qint64 vPonteiros = Pagina(4); // the pointer page
  const qint64 vRaiz = Pagina(6);      // the index root page
  c.Desconectar();
  // The pointer page's first data page (its array starts at byte 32); the
  // index root's first index's root (its descriptors start at byte 20).
  FDados = Palavra(Arquivo(), vPonteiros, 32);
  FIndice = Palavra(Arquivo(), vRaiz, 20);
  EXPECT_GT(vPonteiros, 0);
  EXPECT_GT(FDados, 0);
  EXPECT_GT(FIndice, 0);
}

void TBancoDanificado::Danificar(TPagina pPagina) const {
  QFile f(Arquivo());
  ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << f.errorString().toStdString();
  const qint64 vTamanho = TamanhoPagina(f);
  ASSERT_GE(vTamanho, 4096);
  const bool vDados = pPagina == TPagina::tpDados;
  const int vDeslocamento = vDados ? 24 : 34;
  const int n = vDados ? 200 : 300;
  f.seek((vDados ? FDados : FIndice) * vTamanho + vDeslocamento);
  ASSERT_EQ(f.write(QByteArray(n, '\x5A')), n);
}

} // namespace teste
