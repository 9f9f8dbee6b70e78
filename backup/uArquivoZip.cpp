/*
 * Unpacks zip archives with libzip, either whole into a folder or one entry into a device the
 * caller has opened. Both ways open the archive read-only, put the names of all its entries
 * through NomeSeguro and only then read data, so a refused name stops the work before the first
 * byte is written. Data then moves in blocks of up to 1 MiB, with the cancellation checked before
 * each read. Failures found here are raised as EErro, and destructors close the entry and archive
 * handles on every way out.
 */
#include "uArquivoZip.h"

#include "uArquivos.h"
#include "uArquivosSistema.h"
#include "uCancelamento.h"
#include "uErro.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <exception>
#include <memory>
#include <zip.h>

namespace arquivozip {

namespace {

// The text belongs to the error object, so it is copied into a QString here, before that object
// can be finished or reused.
QString TextoZip(zip_error_t *pErro) { return QString::fromLocal8Bit(zip_error_strerror(pErro)); }
QString TextoZip(zip_t *pZip) { return TextoZip(zip_get_error(pZip)); }

// An archive open for reading; closed without writing anything.
struct TZip {
  // Stays null when zip_open fails, and the destructor then has nothing to discard.
  zip_t *p = nullptr;
  TZip() = default;
  TZip(const TZip &) = delete;
  TZip &operator=(const TZip &) = delete;
  ~TZip() {
    if (p)
      zip_discard(p);
  }
};

} // namespace

// Backslashes count as separators on every platform, and ".." is refused only as a whole part of
// the path: "a\..\b" splits into "a", ".." and "b" and is refused, while "a..b" is one part and
// passes.
bool NomeSeguro(const QString &pNome) {
  if (pNome.isEmpty() || pNome.startsWith(u'/') || pNome.startsWith(u'\\'))
    return false;
  // A colon in second place is read as a drive, as in "C:x", which would ignore the destination
  // folder. The test runs on every platform, so a plain name such as "a:b" is refused too.
  if (pNome.size() >= 2 && pNome[1] == u':')
    return false;
  const QStringList vPartes = QString(pNome).replace(u'\\', u'/').split(u'/');
  return !vPartes.contains("..");
}

// Opens an archive for reading with its central directory checked; raises
// with libzip's text when it cannot.
static void AbrirParaLer(TZip &pZip, const QString &pArquivoZip) {
  // A failed zip_open gives no archive to ask for the error, only this code. It is turned into a
  // zip_error_t to get the text, which has to be taken before zip_error_fini releases it.
  int vCodigo = 0;
  pZip.p = zip_open(plataforma::NomeParaBiblioteca(pArquivoZip).constData(),
                    ZIP_RDONLY | ZIP_CHECKCONS, &vCodigo);
  if (!pZip.p) {
    zip_error_t e;
    zip_error_init_with_code(&e, vCodigo);
    const QString vTexto = TextoZip(&e);
    zip_error_fini(&e);
    throw EErro(QString("Não foi possível abrir o arquivo \"%1\". %2").arg(pArquivoZip, vTexto));
  }
}

// Works in two passes over the entries: the first only checks and collects names, the second
// writes. Joining them would leave earlier entries on disk when a later name is refused.
void ExtrairTudo(const QString &pArquivoZip, const QString &pPasta,
                 const TCancelamento *pCancelamento) {
  TZip vZip;
  AbrirParaLer(vZip, pArquivoZip);
  const zip_int64_t vTotal = zip_get_num_entries(vZip.p, 0);
  QStringList vNomes;
  for (zip_int64_t i = 0; i < vTotal; ++i) {
    // With this flag libzip guesses the stored encoding and hands the name over as UTF-8, hence
    // fromUtf8 below.
    const char *vNome = zip_get_name(vZip.p, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
    if (!vNome)
      throw EErro(
          QString("Arquivo compactado \"%1\" danificado. %2").arg(pArquivoZip, TextoZip(vZip.p)));
    const QString vTexto = QString::fromUtf8(vNome);
    if (!NomeSeguro(vTexto))
      throw EErro(QString("O arquivo compactado \"%1\" contém a entrada \"%2\", "
                          "que ficaria fora da pasta \"%3\". Nada foi extraído.")
                      .arg(pArquivoZip, vTexto, pPasta));
    // Position i in the list must stay entry i of the archive, since the second pass uses one
    // index for both. With "/" as the only separator, "logs\" is recognised as a folder and
    // "a\b.txt" gets its folder "a".
    vNomes << QString(vTexto).replace(u'\\', u'/');
  }

  QByteArray vBloco(1 << 20, Qt::Uninitialized);
  for (zip_int64_t i = 0; i < vTotal; ++i) {
    const QString &vNome = vNomes[int(i)];
    const QString vDestino = pPasta + vNome;
    if (vNome.endsWith(u'/')) {
      if (!QDir().mkpath(vDestino))
        throw EErro(QString("Não foi possível criar a pasta \"%1\".").arg(vDestino));
      continue;
    }
    // An archive need not have entries for its folders: "a/b/c.txt" may come alone, so "a/b" is
    // created from the file's own name. mkpath also succeeds when the folder already exists.
    const QString vPastaEntrada = QFileInfo(vDestino).absolutePath();
    if (!QDir().mkpath(vPastaEntrada))
      throw EErro(QString("Não foi possível criar a pasta \"%1\".").arg(vPastaEntrada));
    zip_file_t *vEntrada = zip_fopen_index(vZip.p, zip_uint64_t(i), 0);
    if (!vEntrada)
      throw EErro(QString("Não foi possível ler \"%1\" de \"%2\". %3")
                      .arg(vNome, pArquivoZip, TextoZip(vZip.p)));
    // Closes the entry at the end of each turn of the loop, also when an exception leaves it, and
    // so before vZip discards the archive the entry belongs to.
    struct TFechar {
      zip_file_t *p;
      ~TFechar() { zip_fclose(p); }
    } vFechar{vEntrada};
    // A file that is already there (the backup the server just wrote) is
    // rewritten in place, so it keeps its owner, group and mode and the
    // server, running as a user of its own, can replace it with its next
    // backup. A new file (or a link standing in the way) is written under a
    // temporary name with the mode the server gives its own backups: others
    // may read it (the server must), nobody else may change it.
    const QFileInfo vInfo(vDestino);
    // isFile() follows links and is true for a link to a file, so links have to be excluded
    // separately.
    const bool vNoLugar = vInfo.isFile() && !vInfo.isSymLink();
    // Leaving by an exception before commit() makes QSaveFile drop its temporary file, so a new
    // name appears only with complete content.
    std::unique_ptr<QFileDevice> vSaida;
    if (vNoLugar)
      vSaida = std::make_unique<QFile>(vDestino);
    else
      vSaida = std::make_unique<QSaveFile>(vDestino);
    if (!vSaida->open(QIODevice::WriteOnly | QIODevice::Truncate))
      throw EErro(QString("Não foi possível criar o arquivo \"%1\". %2")
                      .arg(vDestino, vSaida->errorString()));
    for (;;) {
      VerificarCancelamento(pCancelamento);
      // Reading goes on until 0 rather than to an expected size, because libzip compares the CRC
      // at the end of the entry; a mismatch arrives as a negative result.
      const zip_int64_t n = zip_fread(vEntrada, vBloco.data(), zip_uint64_t(vBloco.size()));
      if (n < 0)
        throw EErro(QString("Arquivo compactado \"%1\" danificado. %2")
                        .arg(pArquivoZip, TextoZip(zip_file_get_error(vEntrada))));
      if (n == 0)
        break;
      if (vSaida->write(vBloco.constData(), n) != n)
        throw EErro(QString("Não foi possível gravar o arquivo \"%1\". %2")
                        .arg(vDestino, vSaida->errorString()));
    }
    // The two kinds of output end differently. close() returns nothing, so the plain file's flush
    // result is kept and error() is asked after closing; a QSaveFile takes its final name only
    // through commit().
    bool vGravado;
    if (vNoLugar) {
      vGravado = vSaida->flush();
      vSaida->close();
      vGravado = vGravado && vSaida->error() == QFileDevice::NoError;
    } else {
      vGravado = static_cast<QSaveFile &>(*vSaida).commit();
    }
    if (!vGravado)
      throw EErro(QString("Não foi possível gravar o arquivo \"%1\". %2")
                      .arg(vDestino, vSaida->errorString()));
    // Gives mode 0644 to new files only; a file rewritten in place keeps the mode it had.
    if (!vNoLugar)
      QFile::setPermissions(vDestino, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ReadOther);
  }
}

// The caller opens pSaida and closes it; here it is only written and flushed. pNomeSaida serves
// the error messages alone.
void ExtrairEntrada(const QString &pArquivoZip, const QString &pNomeEntrada, QFileDevice &pSaida,
                    const QString &pNomeSaida, const TCancelamento *pCancelamento) {
  TZip vZip;
  AbrirParaLer(vZip, pArquivoZip);
  const zip_int64_t vTotal = zip_get_num_entries(vZip.p, 0);
  zip_int64_t vIndice = -1;
  for (zip_int64_t i = 0; i < vTotal; ++i) {
    const char *vNome = zip_get_name(vZip.p, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
    if (!vNome)
      throw EErro(
          QString("Arquivo compactado \"%1\" danificado. %2").arg(pArquivoZip, TextoZip(vZip.p)));
    const QString vTexto = QString::fromUtf8(vNome);
    if (!NomeSeguro(vTexto))
      throw EErro(QString("O arquivo compactado \"%1\" contém a entrada \"%2\", "
                          "que ficaria fora da pasta de destino. Nada foi extraído.")
                      .arg(pArquivoZip, vTexto));
    // The name is compared as stored, without changing separators, so "a\b" in the archive does
    // not match "a/b". The scan goes on after a match so that the remaining names are checked as
    // well.
    if (vTexto == pNomeEntrada && vIndice < 0)
      vIndice = i;
  }
  if (vIndice < 0)
    throw EErro(
        QString("O arquivo compactado \"%1\" não contém \"%2\".").arg(pArquivoZip, pNomeEntrada));

  zip_file_t *vEntrada = zip_fopen_index(vZip.p, zip_uint64_t(vIndice), 0);
  if (!vEntrada)
    throw EErro(QString("Não foi possível ler \"%1\" de \"%2\". %3")
                    .arg(pNomeEntrada, pArquivoZip, TextoZip(vZip.p)));
  // Declared after vZip and therefore destroyed before it, so the entry is closed while its
  // archive is still open.
  struct TFechar {
    zip_file_t *p;
    ~TFechar() { zip_fclose(p); }
  } vFechar{vEntrada};
  QByteArray vBloco(1 << 20, Qt::Uninitialized);
  for (;;) {
    VerificarCancelamento(pCancelamento);
    const zip_int64_t n = zip_fread(vEntrada, vBloco.data(), zip_uint64_t(vBloco.size()));
    if (n < 0)
      throw EErro(QString("Arquivo compactado \"%1\" danificado. %2")
                      .arg(pArquivoZip, TextoZip(zip_file_get_error(vEntrada))));
    if (n == 0)
      break;
    if (pSaida.write(vBloco.constData(), n) != n)
      throw EErro(QString("Não foi possível gravar o arquivo \"%1\". %2")
                      .arg(pNomeSaida, pSaida.errorString()));
  }
  // Blocks may still sit in the device's buffer; without this flush a full disk could go unnoticed
  // here.
  if (!pSaida.flush())
    throw EErro(QString("Não foi possível gravar o arquivo \"%1\". %2")
                    .arg(pNomeSaida, pSaida.errorString()));
}

} // namespace arquivozip
