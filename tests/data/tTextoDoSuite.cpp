// What the suite reads back: the bytes the program stores in databases of
// character set NONE and WIN1252, what it reads from every kind of text
// column, the computer's name and the regional settings of a process that
// has none.
#include "uBancoTeste.h"
#include "uDados.h"
#include "uMensagens.h"
#include "uPlataforma.h"
#include "uRegional.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Takes the place of the message boxes; the setup reads Textos to find out whether the connection
// failed.
class TMensagensGravadas final : public IMensagens {
public:
  QStringList Textos;
  void Mensagem(const QString &pTexto, const QString &) override { Textos << pTexto; }
  void Erro(const QString &pTexto, const QString &) override { Textos << pTexto; }
  std::optional<QString> Perguntar(const QString &, const QString &, bool) override {
    return std::nullopt;
  }
};

// A suite database of the given character set whose bkp_motivo is exactly
// 100 wide, as in installations where a longer text fails the INSERT.
class TTextoDoSuite : public ::testing::TestWithParam<const char *> {
protected:
  // The character set is fixed when a database is created, so the test's parameter has to be
  // passed here and not in SetUp.
  TTextoDoSuite() : FBanco("127.0.0.1", GetParam()) {}
  void SetUp() override {
    // Dropped and added again because Firebird doesn't narrow a VARCHAR in place. This is done
    // before the module connects, so that its connection starts with the final table.
    FBanco.Executar("ALTER TABLE backup DROP bkp_motivo");
    FBanco.Executar("ALTER TABLE backup ADD bkp_motivo VARCHAR(100)");
    mensagens::Definir(&FMensagens);
    FModulo = std::make_unique<TdmDados>();
    dmDados = FModulo.get();
    dmDados->ConectarNoBanco();
    ASSERT_TRUE(FMensagens.Textos.isEmpty()) << FMensagens.Textos.join("\n").toStdString();
  }
  void TearDown() override {
    FModulo.reset();
    mensagens::Definir(nullptr);
  }
  // The first row's first column through the program's own query.
  static QString LerPeloPrograma(const QString &pSql) {
    // Goes through TFDQuery so that the program's own decoding is tested, whereas FBanco.Consultar
    // shows what is stored. NULL arrives as empty text here, so the two can't be told apart.
    TFDQuery q(dmDados->FDConnection);
    q.Add(pSql);
    q.Open();
    const QString r = q.Fields(0).AsString();
    q.Close();
    return r;
  }
  teste::TBancoTeste FBanco;
  TMensagensGravadas FMensagens;
  std::unique_ptr<TdmDados> FModulo;
};

// One row to write, with both ends of the trip: the exact bytes in the table and the text the
// program gets back.
struct TCasoGravacao {
  const char *Nome;
  QString Arquivo;
  QString Motivo;
  QByteArray BytesArquivo; // as stored
  QByteArray BytesMotivo;  // as stored; empty: NULL
  QString LidoArquivo;     // as the program reads it back
  QString LidoMotivo;
};

TEST_P(TTextoDoSuite, GravaBytesWindows1252) {
  // Each é takes two bytes in UTF-8 but one in Windows-1252. The 120 must therefore be cut to 100
  // characters, stored as 100 bytes E9; without the cut the INSERT would overflow the column.
  const QString vAcentos = QString::fromUtf8("é").repeated(120);
  // The arrow doesn't exist in Windows-1252 and is stored as a question mark, a loss that stays
  // when it is read back; the euro sign does exist, as byte 80. The explicit length 21 carries the
  // text past its NUL character, where a plain literal would end.
  const TCasoGravacao vCasos[] = {
      {"cedilha", QString::fromUtf8("/c/orvo_terça-feira.zip"), "",
       QByteArray("/c/orvo_ter\xE7"
                  "a-feira.zip"),
       QByteArray(), QString::fromUtf8("/c/orvo_terça-feira.zip"), ""},
      {"seta", QString::fromUtf8("/c/a→b/orvo.zip"), QString::fromUtf8("Falha → disco €"),
       QByteArray("/c/a?b/orvo.zip"), QByteArray("Falha ? disco \x80"),
       QString::fromUtf8("/c/a?b/orvo.zip"), QString::fromUtf8("Falha ? disco €")},
      {"controle", "/c/orvo.zip", QString::fromUtf8("linha 1\nlinha\t2 \0 fim", 21),
       QByteArray("/c/orvo.zip"), QByteArray("linha 1\nlinha\t2 \0 fim", 21), "/c/orvo.zip",
       QString::fromUtf8("linha 1\nlinha\t2 \0 fim", 21)},
      {"motivo de 120 acentos", "/c/orvo.zip", vAcentos, QByteArray("/c/orvo.zip"),
       QByteArray(100, '\xE9'), "/c/orvo.zip", vAcentos.left(100)},
  };
  int vCodigo = 0;
  for (const TCasoGravacao &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    // The table starts empty and each call takes the highest code plus one, so this counter
    // follows the codes 1 to 4.
    ++vCodigo;
    ASSERT_NO_THROW(TdmDados::GravarBackupNoBanco(regional::Agora(), regional::Agora(), c.Arquivo,
                                                  "FALHA", c.Motivo));
    // The cast to OCTETS returns the stored bytes without conversion, so a wrong encoding can't be
    // hidden by the reading side.
    const fb::TResultado r =
        FBanco.Consultar(QString("SELECT CAST(bkp_arquiv AS VARCHAR(255) CHARACTER SET OCTETS), "
                                 "CAST(bkp_motivo AS VARCHAR(100) CHARACTER SET OCTETS) "
                                 "FROM backup WHERE bkp_codigo = %1")
                             .arg(vCodigo));
    ASSERT_TRUE(r.TemLinha);
    EXPECT_EQ(r.Campos[0].Bytes, c.BytesArquivo);
    EXPECT_EQ(r.Campos[1].Nulo, c.BytesMotivo.isEmpty());
    EXPECT_EQ(r.Campos[1].Bytes, c.BytesMotivo);
    const QString vOnde = QString(" FROM backup WHERE bkp_codigo = %1").arg(vCodigo);
    EXPECT_EQ(LerPeloPrograma("SELECT bkp_arquiv" + vOnde), c.LidoArquivo);
    EXPECT_EQ(LerPeloPrograma("SELECT bkp_motivo" + vOnde), c.LidoMotivo);
  }
  EXPECT_EQ(FBanco.Inteiro("SELECT COUNT(*) FROM backup"), 4);
}

TEST_P(TTextoDoSuite, LeCadaTipoDeColuna) {
  // Bytes of every origin: Windows-1252 from the suite, UTF-8 that earlier
  // versions of this program wrote into NONE columns, and columns of a
  // declared character set, read exactly whatever their bytes look like
  // ("Ã§" in a WIN1252 column is not taken for the UTF-8 of "ç").
  FBanco.Executar("CREATE TABLE textos (k INTEGER, n VARCHAR(20) CHARACTER SET NONE, "
                  "u VARCHAR(20) CHARACTER SET UTF8, c CHAR(5) CHARACTER SET UTF8, "
                  "w VARCHAR(20) CHARACTER SET WIN1252, "
                  "bu BLOB SUB_TYPE TEXT CHARACTER SET UTF8, "
                  "bw BLOB SUB_TYPE TEXT CHARACTER SET WIN1252, "
                  "bn BLOB SUB_TYPE TEXT CHARACTER SET NONE)");
  // In column n the bytes 41E7E36F aren't valid UTF-8 and are read as Windows-1252. In the next
  // row 746572C3A761 is valid UTF-8 and gives "terça". The CHAR(5) value is padded by the server,
  // and the expected "ç€" shows that the padding is removed.
  FBanco.Executar("INSERT INTO textos VALUES (1, x'41E7E36F', _UTF8 x'41C3A7C3A36F', "
                  "_UTF8 x'C3A7E282AC', 'Ação', _UTF8 x'C3A7E282AC', _WIN1252 x'C3A7E36F', x'E7')");
  FBanco.Executar("INSERT INTO textos (k, n, w, bn) VALUES (2, x'746572C3A761', "
                  "_WIN1252 x'C3A7E36F', x'C3A7')");
  struct {
    const char *Sql;
    const char *Esperado;
  } vCasos[] = {
      {"SELECT n FROM textos WHERE k = 1", "Ação"}, {"SELECT n FROM textos WHERE k = 2", "terça"},
      {"SELECT u FROM textos WHERE k = 1", "Ação"}, {"SELECT c FROM textos WHERE k = 1", "ç€"},
      {"SELECT w FROM textos WHERE k = 1", "Ação"}, {"SELECT w FROM textos WHERE k = 2", "Ã§ão"},
      {"SELECT bu FROM textos WHERE k = 1", "ç€"},  {"SELECT bw FROM textos WHERE k = 1", "Ã§ão"},
      {"SELECT bn FROM textos WHERE k = 1", "ç"},   {"SELECT bn FROM textos WHERE k = 2", "ç"},
  };
  for (const auto &c : vCasos) {
    try {
      // Caught for each query, so one column type that can't be read doesn't keep the others from
      // being checked.
      EXPECT_EQ(LerPeloPrograma(c.Sql), QString::fromUtf8(c.Esperado)) << c.Sql;
    } catch (const std::exception &e) {
      ADD_FAILURE() << c.Sql << ": " << e.what();
    }
  }

  // The suite's configuration BLOB in the database's own character set.
  FBanco.Executar("INSERT INTO configuracaovalor VALUES ('BACKUP_DESTINO2', '/mnt/cópia/')");
  EXPECT_EQ(TdmDados::CaminhoBackup2(), QString::fromUtf8("/mnt/cópia/"));
  // The raw bytes confirm that the path is stored with ó as the single byte F3, so the correct
  // reading above isn't just UTF-8 passed through unchanged.
  EXPECT_EQ(FBanco
                .Consultar("SELECT CAST(con_valor AS VARCHAR(20) CHARACTER SET OCTETS) "
                           "FROM configuracaovalor")
                .Campos[0]
                .Bytes,
            QByteArray("/mnt/c\xF3pia/"));
}

// Each test runs against both character sets with the same expectations: the stored bytes may not
// depend on which one the database has.
INSTANTIATE_TEST_SUITE_P(CharsetDoBanco, TTextoDoSuite, ::testing::Values("NONE", "WIN1252"));

TEST(NomeComputador, RegrasDoNetBIOS) {
  // The name is cut at the first dot, put in upper case and limited to 15 characters:
  // "estacao-recepcao-02" ends as "ESTACAO-RECEPCA". A host that begins with a dot leaves nothing.
  struct {
    const char *Host;
    const char *NetBIOS;
  } vCasos[] = {
      {"recepcao.hotel-praia.example.com.br", "RECEPCAO"},
      {"SERVIDOR", "SERVIDOR"},
      {"servidor-01", "SERVIDOR-01"},
      {"estacao-recepcao-02", "ESTACAO-RECEPCA"},
      {"estacao-recepcao-02.hotel.lan", "ESTACAO-RECEPCA"},
      {"", ""},
      {".local", ""},
  };
  for (const auto &c : vCasos)
    EXPECT_EQ(plataforma::NomeNetBIOS(c.Host), c.NetBIOS) << c.Host;
  // Applying the rules again must change nothing, which shows that the computer's name already
  // follows them without the test having to know it.
  EXPECT_EQ(plataforma::NomeComputador(), plataforma::NomeNetBIOS(plataforma::NomeComputador()));
}

TEST(Regional, SemConfiguracaoRegionalUsaAsBrasileiras) {
  const QDate vSegunda(2025, 7, 28);
  const QDateTime vInstante = regional::DataHora(vSegunda, QTime(14, 5, 9));
  // The C locale stands for a process without regional settings and must give the Brazilian forms;
  // a locale that was really chosen, such as the American one, is respected.
  struct {
    QLocale Local;
    const char *Dia;
    const char *Data;
  } vCasos[] = {
      {QLocale::c(), "segunda-feira", "28/07/2025"},
      {QLocale(QLocale::Portuguese, QLocale::Brazil), "segunda-feira", "28/07/2025"},
      {QLocale(QLocale::English, QLocale::UnitedStates), "Monday", "7/28/25"},
  };
  for (const auto &c : vCasos) {
    QLocale::setDefault(c.Local);
    EXPECT_EQ(regional::NomeDiaSemana(vSegunda), c.Dia) << c.Dia;
    EXPECT_EQ(regional::DataCurta(vSegunda), c.Data) << c.Dia;
  }
  QLocale::setDefault(QLocale::c());
  // In this format mm is the month and nn the minutes, so 28/07 and 14:05 can't be swapped
  // unnoticed.
  EXPECT_EQ(regional::Formatar("dddd dd/mm/yyyy hh:nn:ss", vInstante),
            QString::fromUtf8("segunda-feira 28/07/2025 14:05:09"));
  EXPECT_EQ(regional::HoraLonga(QTime(14, 5, 9)), "14:05:09");
  // The default locale belongs to the whole process, so the test doesn't leave the C locale
  // behind.
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
}

} // namespace
