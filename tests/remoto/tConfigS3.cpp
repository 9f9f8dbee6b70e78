// The [REMOTO_S3] settings: absent, refused with a text that names the key,
// or read with their defaults.
#include "uClienteS3.h"
#include "uConfigS3.h"
#include "uCrypt.h"
#include "uErro.h"
#include "uFerramentasTeste.h"
#include "uPlataforma.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Writes each section to orvobackup.ini and reads it back. A case with Erro must throw, an empty
// section must give no settings, and the one remaining case must give the values checked at the
// end.
TEST(TConfigS3, LeituraDaSecao) {
  QTemporaryDir vPasta;
  plataforma::DefinirPastaExecutavel(vPasta.path());
  // Resets the folder even when an ASSERT leaves the test early. Being declared after vPasta, it
  // is destroyed first, while the folder still exists.
  struct TVolta {
    ~TVolta() { plataforma::DefinirPastaExecutavel(QString()); }
  } vVolta;
  const QString cSecreta = TCrypt::Encrypt("segredo", 0, 0);
  // Holds every required key except ENDPOINT. Cases that append it therefore have one faulty key,
  // and the error can be tied to that key.
  const QString cBoa = "BUCKET=orvo-backups\nCHAVE_ACESSO=AK\nCHAVE_SECRETA=" + cSecreta + "\n";
  const struct {
    QString Secao;
    QString Erro; // "" when it is read
  } cCasos[] = {
      {"", ""},
      {"ENDPOINT=http://s3.exemplo.com\n" + cBoa, "ENDPOINT"},
      {"ENDPOINT=ftp://127.0.0.1\n" + cBoa, "ENDPOINT"},
      {"ENDPOINT=https://u:p@s3.exemplo.com\n" + cBoa, "ENDPOINT"},
      {"ENDPOINT=https://s3.exemplo.com/orvo-backups\n" + cBoa, "ENDPOINT"},
      {"ENDPOINT=https://s3.exemplo.com\nBUCKET=Orvo_Backups\nCHAVE_ACESSO=AK\nCHAVE_SECRETA=" +
           cSecreta + "\n",
       "BUCKET"},
      {"ENDPOINT=https://s3.exemplo.com\nBUCKET=orvo-backups\nCHAVE_SECRETA=" + cSecreta + "\n",
       "CHAVE_ACESSO"},
      {"ENDPOINT=https://s3.exemplo.com\nBUCKET=orvo-backups\nCHAVE_ACESSO=AK\n", "CHAVE_SECRETA"},
      {"ENDPOINT=https://s3.exemplo.com\nBUCKET=orvo-backups\nCHAVE_ACESSO=AK\nCHAVE_SECRETA=abc\n",
       "CHAVE_SECRETA"},
      {"ENDPOINT=https://s3.exemplo.com\nDIAS_RETENCAO=-1\n" + cBoa, "DIAS_RETENCAO"},
      {"ENDPOINT=https://s3.exemplo.com\nDIAS_RETENCAO=trinta\n" + cBoa, "DIAS_RETENCAO"},
      {"ENDPOINT=https://s3.exemplo.com\nPREFIXO=/hotel/\n" + cBoa, "PREFIXO"},
      {"ENDPOINT=https://s3.exemplo.com\nREGIAO=US East\n" + cBoa, "REGIAO"},
      {"ENDPOINT=https://s3.exemplo.com/\nPREFIXO=hotel-1/"
       "\nDIAS_RETENCAO=30\nCA_CERTIFICADOS=ca.pem\n" +
           cBoa,
       ""},
  };
  for (const auto &c : cCasos) {
    SCOPED_TRACE(c.Secao.toStdString());
    teste::EscreverArquivo(vPasta.path() + "/orvobackup.ini", ("[REMOTO_S3]\n" + c.Secao).toUtf8());
    if (!c.Erro.isEmpty()) {
      try {
        remoto::LerConfiguracaoS3();
        ADD_FAILURE() << "accepted";
      } catch (const EErro &e) {
        EXPECT_TRUE(e.Mensagem().contains("[REMOTO_S3] ") && e.Mensagem().contains(c.Erro))
            << e.Mensagem().toStdString();
      }
      continue;
    }
    const std::optional<TConfigS3> v = remoto::LerConfiguracaoS3();
    // A bare [REMOTO_S3] header counts as not configured, which is no error.
    if (c.Secao.isEmpty()) {
      EXPECT_FALSE(v);
      continue;
    }
    ASSERT_TRUE(v);
    // The case wrote the endpoint with a closing slash, which must be gone so that DestinoS3 below
    // joins the bucket with a single one. It gave no REGIAO, so us-east-1 is the default.
    EXPECT_EQ(v->Endpoint, "https://s3.exemplo.com");
    EXPECT_EQ(v->Regiao, "us-east-1");
    EXPECT_EQ(v->Bucket, "orvo-backups");
    EXPECT_EQ(v->Prefixo, "hotel-1/");
    EXPECT_EQ(v->ChaveSecreta, "segredo");
    EXPECT_EQ(v->DiasRetencao, 30);
    // A relative certificate path is resolved against the executable folder, not the working
    // directory.
    EXPECT_EQ(v->CaCertificados, plataforma::PastaExecutavel() + "ca.pem");
    EXPECT_EQ(remoto::DestinoS3(*v), "https://s3.exemplo.com/orvo-backups/hotel-1/");
  }
}

// 16 MiB parts, larger only when S3's 10,000 parts would not hold the
// archive, never above 64 MiB.
TEST(TConfigS3, TamanhoDasPartes) {
  // The 64-bit type matters: 16 * MiB * 10000 is 167,772,160,000, far beyond a 32-bit int.
  const qint64 MiB = qint64(1) << 20;
  // One byte over 10,000 parts of 16 MiB needs parts of 16,777,217 bytes: the division rounds up
  // to the next byte, not to the next MiB. The last archive would need 100 MiB parts and gets the
  // 64 MiB ceiling, so 10,000 parts no longer cover it.
  const struct {
    qint64 Arquivo, Parte;
  } cCasos[] = {{33 * MiB, 16 * MiB},
                {16 * MiB * 10000, 16 * MiB},
                {16 * MiB * 10000 + 1, 16 * MiB + 1},
                {40 * MiB * 10000, 40 * MiB},
                {100 * MiB * 10000, 64 * MiB}};
  for (const auto &c : cCasos)
    EXPECT_EQ(TClienteS3::TamanhoParte(c.Arquivo), c.Parte) << c.Arquivo;
}

} // namespace
