#include "uArquivoZip.h"

#include "uArquivos.h"
#include "uArquivosSistema.h"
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

constexpr qint64 cPassoProgresso = qint64(1) << 20;

QString TextoZip(zip_error_t *pErro) { return QString::fromLocal8Bit(zip_error_strerror(pErro)); }
QString TextoZip(zip_t *pZip) { return TextoZip(zip_get_error(pZip)); }

// An archive open for writing; discarded (nothing written) unless closed.
struct TZip {
  zip_t *p = nullptr;
  TZip() = default;
  TZip(const TZip &) = delete;
  TZip &operator=(const TZip &) = delete;
  ~TZip() {
    if (p)
      zip_discard(p);
  }
};

// The entry's data: the source file read in order, counting the bytes read
// so that progress follows the source position.
struct TFonte {
  QFile Arquivo;
  qint64 Tamanho = 0;
  qint64 Lidos = 0;
  qint64 UltimoAviso = 0;
  time_t Modificado = 0;
  const TProgressoZip *Progresso = nullptr;
  zip_error_t Erro{};
  std::exception_ptr Excecao;
};

zip_int64_t LerFonte(void *pEstado, void *pDados, zip_uint64_t pTamanho,
                     zip_source_cmd_t pComando) {
  auto *f = static_cast<TFonte *>(pEstado);
  switch (pComando) {
  case ZIP_SOURCE_OPEN:
    if (!f->Arquivo.open(QIODevice::ReadOnly)) {
      zip_error_set(&f->Erro, ZIP_ER_OPEN, ENOENT);
      return -1;
    }
    f->Lidos = 0;
    f->UltimoAviso = 0;
    return 0;
  case ZIP_SOURCE_READ: {
    const qint64 n = f->Arquivo.read(static_cast<char *>(pDados), qint64(pTamanho));
    if (n < 0) {
      zip_error_set(&f->Erro, ZIP_ER_READ, EIO);
      return -1;
    }
    f->Lidos += n;
    // About once per MiB, and once when the source is done.
    const bool vAvisar =
        n > 0 ? (f->Lidos - f->UltimoAviso >= cPassoProgresso || f->Lidos >= f->Tamanho)
              : f->UltimoAviso != f->Lidos;
    if (vAvisar && f->Progresso && *f->Progresso) {
      f->UltimoAviso = f->Lidos;
      try {
        (*f->Progresso)(f->Lidos, f->Tamanho);
      } catch (...) {
        f->Excecao = std::current_exception();
        zip_error_set(&f->Erro, ZIP_ER_CANCELLED, 0);
        return -1;
      }
    }
    return n;
  }
  case ZIP_SOURCE_CLOSE:
    f->Arquivo.close();
    return 0;
  case ZIP_SOURCE_STAT: {
    auto *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, pDados, pTamanho, &f->Erro);
    if (!st)
      return -1;
    zip_stat_init(st);
    st->size = zip_uint64_t(f->Tamanho);
    st->mtime = f->Modificado;
    st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
    return sizeof(*st);
  }
  case ZIP_SOURCE_ERROR:
    return zip_error_to_data(&f->Erro, pDados, pTamanho);
  case ZIP_SOURCE_FREE:
    return 0;
  case ZIP_SOURCE_SUPPORTS:
    return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                          ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
  default:
    zip_error_set(&f->Erro, ZIP_ER_OPNOTSUPP, 0);
    return -1;
  }
}

// Removes the temporary archive on every way out that did not rename it.
struct TTemporario {
  QString Nome;
  ~TTemporario() {
    if (!Nome.isEmpty())
      QFile::remove(Nome);
  }
};

QString Falha(const QString &pArquivo, const QString &pMotivo) {
  return QString("Não foi possível criar o arquivo \"%1\". %2").arg(pArquivo, pMotivo);
}

} // namespace

void CompactarArquivo(const QString &pOrigem, const QString &pArquivoZip,
                      const QString &pNomeEntrada, int pNivel, const TProgressoZip &pProgresso) {
  const plataforma::TInfoArquivo vInfo = plataforma::InfoArquivo(pOrigem);
  TFonte vFonte;
  vFonte.Arquivo.setFileName(pOrigem);
  vFonte.Tamanho = qint64(vInfo.Tamanho);
  vFonte.Modificado = vInfo.Modificado;
  vFonte.Progresso = &pProgresso;

  TTemporario vTemporario{pArquivoZip + ".tmp"};
  TZip vZip;
  int vCodigo = 0;
  vZip.p = zip_open(QFile::encodeName(vTemporario.Nome).constData(), ZIP_CREATE | ZIP_TRUNCATE,
                    &vCodigo);
  if (!vZip.p) {
    zip_error_t e;
    zip_error_init_with_code(&e, vCodigo);
    const QString vTexto = TextoZip(&e);
    zip_error_fini(&e);
    throw EErro(Falha(pArquivoZip, vTexto));
  }
  zip_source_t *vFonteZip = zip_source_function(vZip.p, LerFonte, &vFonte);
  if (!vFonteZip)
    throw EErro(Falha(pArquivoZip, TextoZip(vZip.p)));
  const zip_int64_t vIndice =
      zip_file_add(vZip.p, pNomeEntrada.toUtf8().constData(), vFonteZip, ZIP_FL_ENC_UTF_8);
  if (vIndice < 0) {
    zip_source_free(vFonteZip);
    throw EErro(Falha(pArquivoZip, TextoZip(vZip.p)));
  }
  const auto i = zip_uint64_t(vIndice);
  if (zip_set_file_compression(vZip.p, i, ZIP_CM_DEFLATE, zip_uint32_t(pNivel)) != 0 ||
      zip_file_set_mtime(vZip.p, i, vInfo.Modificado, 0) != 0 ||
      (vInfo.ModoUnix != 0 &&
       zip_file_set_external_attributes(vZip.p, i, 0, ZIP_OPSYS_UNIX,
                                        zip_uint32_t(vInfo.ModoUnix & 0xFFFF) << 16) != 0))
    throw EErro(Falha(pArquivoZip, TextoZip(vZip.p)));

  // The data is read, compressed and written here.
  if (zip_close(vZip.p) != 0) {
    if (vFonte.Excecao)
      std::rethrow_exception(vFonte.Excecao);
    throw EErro(Falha(pArquivoZip, TextoZip(vZip.p)));
  }
  vZip.p = nullptr;
  if (vFonte.Excecao)
    std::rethrow_exception(vFonte.Excecao);
  plataforma::GravarNoDisco(vTemporario.Nome);
  plataforma::Substituir(vTemporario.Nome, pArquivoZip);
  vTemporario.Nome.clear();
}

bool NomeSeguro(const QString &pNome) {
  if (pNome.isEmpty() || pNome.startsWith(u'/') || pNome.startsWith(u'\\'))
    return false;
  if (pNome.size() >= 2 && pNome[1] == u':')
    return false;
  const QStringList vPartes = QString(pNome).replace(u'\\', u'/').split(u'/');
  return !vPartes.contains("..");
}

void ExtrairTudo(const QString &pArquivoZip, const QString &pPasta) {
  int vCodigo = 0;
  TZip vZip;
  vZip.p =
      zip_open(QFile::encodeName(pArquivoZip).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &vCodigo);
  if (!vZip.p) {
    zip_error_t e;
    zip_error_init_with_code(&e, vCodigo);
    const QString vTexto = TextoZip(&e);
    zip_error_fini(&e);
    throw EErro(QString("Não foi possível abrir o arquivo \"%1\". %2").arg(pArquivoZip, vTexto));
  }
  const zip_int64_t vTotal = zip_get_num_entries(vZip.p, 0);
  QStringList vNomes;
  for (zip_int64_t i = 0; i < vTotal; ++i) {
    const char *vNome = zip_get_name(vZip.p, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
    if (!vNome)
      throw EErro(
          QString("Arquivo compactado \"%1\" danificado. %2").arg(pArquivoZip, TextoZip(vZip.p)));
    const QString vTexto = QString::fromUtf8(vNome);
    if (!NomeSeguro(vTexto))
      throw EErro(QString("O arquivo compactado \"%1\" contém a entrada \"%2\", "
                          "que ficaria fora da pasta \"%3\". Nada foi extraído.")
                      .arg(pArquivoZip, vTexto, pPasta));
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
    const QString vPastaEntrada = QFileInfo(vDestino).absolutePath();
    if (!QDir().mkpath(vPastaEntrada))
      throw EErro(QString("Não foi possível criar a pasta \"%1\".").arg(vPastaEntrada));
    zip_file_t *vEntrada = zip_fopen_index(vZip.p, zip_uint64_t(i), 0);
    if (!vEntrada)
      throw EErro(QString("Não foi possível ler \"%1\" de \"%2\". %3")
                      .arg(vNome, pArquivoZip, TextoZip(vZip.p)));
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
    const bool vNoLugar = vInfo.isFile() && !vInfo.isSymLink();
    std::unique_ptr<QFileDevice> vSaida;
    if (vNoLugar)
      vSaida = std::make_unique<QFile>(vDestino);
    else
      vSaida = std::make_unique<QSaveFile>(vDestino);
    if (!vSaida->open(QIODevice::WriteOnly | QIODevice::Truncate))
      throw EErro(QString("Não foi possível criar o arquivo \"%1\". %2")
                      .arg(vDestino, vSaida->errorString()));
    for (;;) {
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
    if (!vNoLugar)
      QFile::setPermissions(vDestino, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ReadOther);
  }
}

} // namespace arquivozip
