#include "uArquivoZip.h"

#include "uArquivosSistema.h"
#include "uCancelamento.h"
#include "uDeflateParalelo.h"
#include "uErro.h"
#include "uFilaFluxo.h"
#include "uPlataforma.h"
#include "uTextosArquivo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <zip.h>
#include <zlib.h>

namespace arquivozip {

namespace {

QString TextoZip(zip_error_t *pErro) { return QString::fromLocal8Bit(zip_error_strerror(pErro)); }
QString TextoZip(zip_t *pZip) { return TextoZip(zip_get_error(pZip)); }

// An entry of an archive that could not be read: two ways into an entry
// give the same text.
QString FalhaAoLerEntrada(const QString &pEntrada, const QString &pArquivoZip,
                          const QString &pMotivo) {
  return QString("Não foi possível ler \"%1\" de \"%2\". %3").arg(pEntrada, pArquivoZip, pMotivo);
}

// An archive open for reading; closed without writing anything.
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

} // namespace

bool NomeSeguro(const QString &pNome) {
  if (pNome.isEmpty() || pNome.startsWith(u'/') || pNome.startsWith(u'\\'))
    return false;
  if (pNome.size() >= 2 && pNome[1] == u':')
    return false;
  const QStringList vPartes = QString(pNome).replace(u'\\', u'/').split(u'/');
  return !vPartes.contains("..");
}

// The size an entry declares. libzip hands over whatever its data inflates
// to, even past that size, so the readers stop there themselves: a damaged
// or hostile archive writes no more than it claims to hold.
static zip_uint64_t TamanhoDeclarado(zip_t *pZip, zip_uint64_t pIndice,
                                     const QString &pArquivoZip) {
  zip_stat_t vStat;
  zip_stat_init(&vStat);
  if (zip_stat_index(pZip, pIndice, 0, &vStat) != 0 || !(vStat.valid & ZIP_STAT_SIZE))
    throw EErro(
        QString("Arquivo compactado \"%1\" danificado. %2").arg(pArquivoZip, TextoZip(pZip)));
  return vStat.size;
}

static void ConferirTamanho(zip_uint64_t pLido, zip_uint64_t pDeclarado, const QString &pArquivoZip,
                            const QString &pNome) {
  if (pLido > pDeclarado)
    throw EErro(
        QString("Arquivo compactado \"%1\" danificado. \"%2\" passa dos %3 bytes que declara.")
            .arg(pArquivoZip, pNome)
            .arg(pDeclarado));
}

// An entry open for reading, closed with the object. An encrypted entry is
// decrypted by libzip, which checks the password verifier and, at the end of
// the data, the HMAC; it is inflated here, since libzip would check the
// CRC that AE-2 entries (of 20 bytes or more) do not store. With pCru an
// encrypted entry without a password is read as it is stored.
class TLeitorEntrada {
public:
  TLeitorEntrada(zip_t *pZip, zip_uint64_t pIndice, const QString &pArquivoZip,
                 const QString &pNome, const QString &pSenha, bool pCru = false)
      : FArquivoZip(pArquivoZip) {
    zip_stat_t vStat;
    zip_stat_init(&vStat);
    const bool vCifrada = zip_stat_index(pZip, pIndice, 0, &vStat) == 0 &&
                          (vStat.valid & ZIP_STAT_ENCRYPTION_METHOD) &&
                          vStat.encryption_method != ZIP_EM_NONE;
    if (vCifrada && pSenha.isEmpty()) {
      if (!pCru)
        throw EErro(QString("O arquivo compactado \"%1\" é cifrado e nenhuma senha foi dada "
                            "([BACKUP] SENHA_ARQUIVO).")
                        .arg(pArquivoZip));
      FEntrada.reset(zip_fopen_index(pZip, pIndice, ZIP_FL_ENCRYPTED));
    } else if (vCifrada) {
      // Only the cipher this program writes: libzip's set-up of the others
      // (the old PKWARE one, unknown methods of a damaged header) is not
      // needed here, and leaks when it fails.
      if (vStat.encryption_method != ZIP_EM_AES_256)
        throw EErro(FalhaAoLerEntrada(pNome, pArquivoZip, "Método de cifra não suportado."));
      if (!(vStat.valid & ZIP_STAT_COMP_METHOD) ||
          (vStat.comp_method != ZIP_CM_DEFLATE && vStat.comp_method != ZIP_CM_STORE))
        throw EErro(FalhaAoLerEntrada(pNome, pArquivoZip, "Método de compressão não suportado."));
      FInflar = vStat.comp_method == ZIP_CM_DEFLATE;
      if (FInflar) {
        if (inflateInit2(&FZ.Z, -MAX_WBITS) != Z_OK)
          throw EErro(FalhaAoLerEntrada(pNome, pArquivoZip, "Memória insuficiente."));
        FZ.Iniciado = true;
      }
      FEntrada.reset(
          zip_fopen_index_encrypted(pZip, pIndice, ZIP_FL_COMPRESSED, pSenha.toUtf8().constData()));
    } else {
      FEntrada.reset(zip_fopen_index(pZip, pIndice, 0));
    }
    if (!FEntrada) {
      if (zip_error_code_zip(zip_get_error(pZip)) == ZIP_ER_WRONGPASSWD)
        throw EErro(QString("A senha não abre o arquivo compactado \"%1\".").arg(pArquivoZip));
      throw EErro(FalhaAoLerEntrada(pNome, pArquivoZip, TextoZip(pZip)));
    }
  }
  TLeitorEntrada(const TLeitorEntrada &) = delete;
  TLeitorEntrada &operator=(const TLeitorEntrada &) = delete;

  // Up to pTamanho bytes of the entry into pDados; 0 at its end. Raises
  // EErro naming the archive when its data is damaged.
  qint64 Ler(char *pDados, qint64 pTamanho) {
    if (!FInflar)
      return LerDados(pDados, pTamanho);
    z_stream &z = FZ.Z;
    z.next_out = reinterpret_cast<Bytef *>(pDados);
    z.avail_out = uInt(std::min<qint64>(pTamanho, 1 << 30));
    const uInt vPedido = z.avail_out;
    while (z.avail_out > 0 && !FFim) {
      if (z.avail_in == 0) {
        FCompactado.resize(1 << 16);
        const qint64 n = LerDados(FCompactado.data(), FCompactado.size());
        if (n == 0)
          Danificado("Os dados terminam antes do fim do fluxo Deflate.");
        z.next_in = reinterpret_cast<Bytef *>(FCompactado.data());
        z.avail_in = uInt(n);
      }
      const int r = inflate(&z, Z_NO_FLUSH);
      if (r == Z_STREAM_END) {
        FFim = true;
        // Read to the end, so that libzip checks the HMAC; nothing may follow
        // the stream.
        char vResto[64];
        if (z.avail_in > 0 || LerDados(vResto, sizeof vResto) != 0)
          Danificado("Há dados depois do fim do fluxo Deflate.");
      } else if (r != Z_OK) {
        Danificado(z.msg ? QString::fromLatin1(z.msg) : QString("Fluxo Deflate inválido."));
      }
    }
    return qint64(vPedido - z.avail_out);
  }

private:
  [[noreturn]] void Danificado(const QString &pMotivo) const {
    throw EErro(QString("Arquivo compactado \"%1\" danificado. %2").arg(FArquivoZip, pMotivo));
  }
  qint64 LerDados(char *pDados, qint64 pTamanho) {
    const zip_int64_t n = zip_fread(FEntrada.get(), pDados, zip_uint64_t(pTamanho));
    if (n < 0)
      Danificado(TextoZip(zip_file_get_error(FEntrada.get())));
    return qint64(n);
  }

  // Members that free themselves: a constructor that throws (a wrong
  // password found once the inflater is set up) runs no destructor of its own.
  struct TInflador {
    z_stream Z{};
    bool Iniciado = false;
    TInflador() = default;
    TInflador(const TInflador &) = delete;
    TInflador &operator=(const TInflador &) = delete;
    ~TInflador() {
      if (Iniciado)
        inflateEnd(&Z);
    }
  };
  struct TFecharEntrada {
    void operator()(zip_file_t *p) const { zip_fclose(p); }
  };

  QString FArquivoZip;
  std::unique_ptr<zip_file_t, TFecharEntrada> FEntrada;
  bool FInflar = false;
  bool FFim = false;
  TInflador FZ;
  QByteArray FCompactado;
};

// Opens an archive for reading with its central directory checked; raises
// with libzip's text when it cannot.
static void AbrirParaLer(TZip &pZip, const QString &pArquivoZip) {
  int vCodigo = 0;
  pZip.p = zip_open(plataforma::NomeParaBiblioteca(pArquivoZip).constData(),
                    ZIP_RDONLY | ZIP_CHECKCONS, &vCodigo);
  if (!pZip.p) {
    zip_error_t e;
    zip_error_init_with_code(&e, vCodigo);
    const QString vTexto = TextoZip(&e);
    zip_error_fini(&e);
    throw EErro(textos::FalhaAoAbrir(pArquivoZip, vTexto));
  }
}

void ExtrairTudo(const QString &pArquivoZip, const QString &pPasta,
                 const TCancelamento *pCancelamento, const QString &pSenha) {
  TZip vZip;
  AbrirParaLer(vZip, pArquivoZip);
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
        throw EErro(textos::FalhaAoCriarPasta(vDestino));
      continue;
    }
    const QString vPastaEntrada = QFileInfo(vDestino).absolutePath();
    if (!QDir().mkpath(vPastaEntrada))
      throw EErro(textos::FalhaAoCriarPasta(vPastaEntrada));
    const zip_uint64_t vDeclarado = TamanhoDeclarado(vZip.p, zip_uint64_t(i), pArquivoZip);
    TLeitorEntrada vEntrada(vZip.p, zip_uint64_t(i), pArquivoZip, vNome, pSenha);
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
      throw EErro(textos::FalhaAoCriar(vDestino, vSaida->errorString()));
    zip_uint64_t vLido = 0;
    for (;;) {
      VerificarCancelamento(pCancelamento);
      const qint64 n = vEntrada.Ler(vBloco.data(), vBloco.size());
      if (n == 0)
        break;
      vLido += zip_uint64_t(n);
      ConferirTamanho(vLido, vDeclarado, pArquivoZip, vNome);
      if (vSaida->write(vBloco.constData(), n) != n)
        throw EErro(textos::FalhaAoGravar(vDestino, vSaida->errorString()));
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
      throw EErro(textos::FalhaAoGravar(vDestino, vSaida->errorString()));
    if (!vNoLugar)
      QFile::setPermissions(vDestino, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ReadOther);
  }
}

// The index of the entry pNomeEntrada in an open archive; with pUnica the
// archive must hold that entry alone. Raises when it does not, or when any
// entry's name would leave the folder it is unpacked into.
static zip_uint64_t IndiceDaEntrada(zip_t *pZip, const QString &pArquivoZip,
                                    const QString &pNomeEntrada, bool pUnica) {
  const auto Falhar = [](const QString &pTexto) { throw EErro(pTexto); };
  const zip_int64_t vTotal = zip_get_num_entries(pZip, 0);
  zip_int64_t vIndice = -1;
  for (zip_int64_t i = 0; i < vTotal; ++i) {
    const char *vNome = zip_get_name(pZip, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
    if (!vNome)
      Falhar(QString("Arquivo compactado \"%1\" danificado. %2").arg(pArquivoZip, TextoZip(pZip)));
    const QString vTexto = QString::fromUtf8(vNome);
    if (!NomeSeguro(vTexto))
      Falhar(QString("O arquivo compactado \"%1\" contém a entrada \"%2\", "
                     "que ficaria fora da pasta de destino. Nada foi extraído.")
                 .arg(pArquivoZip, vTexto));
    if (vTexto == pNomeEntrada && vIndice < 0)
      vIndice = i;
  }
  if (vIndice < 0)
    Falhar(
        QString("O arquivo compactado \"%1\" não contém \"%2\".").arg(pArquivoZip, pNomeEntrada));
  if (pUnica && vTotal != 1)
    Falhar(QString("O arquivo compactado \"%1\" devia conter só \"%2\" e contém %3 entradas.")
               .arg(pArquivoZip, pNomeEntrada)
               .arg(vTotal));
  return zip_uint64_t(vIndice);
}

// Inflates the entry pNomeEntrada of pArquivoZip block by block into
// pGravar and returns the size and CRC-32 of what came out. With pUnica the
// archive must hold that entry alone.
static TResumoZip Inflar(const QString &pArquivoZip, const QString &pNomeEntrada, bool pUnica,
                         const std::function<void(const char *, qint64)> &pGravar,
                         const TCancelamento *pCancelamento, const QString &pSenha) {
  TZip vZip;
  AbrirParaLer(vZip, pArquivoZip);
  const zip_uint64_t vIndice = IndiceDaEntrada(vZip.p, pArquivoZip, pNomeEntrada, pUnica);
  const zip_uint64_t vDeclarado = TamanhoDeclarado(vZip.p, vIndice, pArquivoZip);
  TLeitorEntrada vEntrada(vZip.p, vIndice, pArquivoZip, pNomeEntrada, pSenha);
  TResumoZip r;
  std::uint32_t vCrc = 0;
  QByteArray vBloco(1 << 20, Qt::Uninitialized);
  for (;;) {
    VerificarCancelamento(pCancelamento);
    const qint64 n = vEntrada.Ler(vBloco.data(), vBloco.size());
    if (n == 0)
      break;
    ConferirTamanho(zip_uint64_t(r.Tamanho) + zip_uint64_t(n), vDeclarado, pArquivoZip,
                    pNomeEntrada);
    vCrc = TDeflateParalelo::Crc32(vCrc, vBloco.constData(), std::size_t(n));
    r.Tamanho += n;
    pGravar(vBloco.constData(), qint64(n));
  }
  r.Crc = vCrc;
  return r;
}

void CompararLido(const QString &pArquivoZip, const QString &pNomeEntrada, const TResumoZip &pLido,
                  const TResumoZip &pEsperado) {
  if (pLido.Tamanho == pEsperado.Tamanho && pLido.Crc == pEsperado.Crc)
    return;
  const auto Crc = [](std::uint32_t c) {
    return QString("%1").arg(c, 8, 16, QChar(u'0')).toUpper();
  };
  throw EErro(QString("O arquivo compactado \"%1\", lido de volta, não confere com o "
                      "arquivo de backup: \"%2\" tem %3 bytes e CRC-32 %4; o backup "
                      "tem %5 bytes e CRC-32 %6.")
                  .arg(pArquivoZip, pNomeEntrada)
                  .arg(pLido.Tamanho)
                  .arg(Crc(pLido.Crc))
                  .arg(pEsperado.Tamanho)
                  .arg(Crc(pEsperado.Crc)));
}

TResumoZip ResumoDoArquivo(const QString &pArquivo,
                           const std::function<void(qint64 pLidos)> &pAntesDoBloco) {
  QFile f(pArquivo);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
    throw EErro(textos::FalhaAoAbrir(pArquivo, f.errorString()));
  TResumoZip r;
  QByteArray b(1 << 20, Qt::Uninitialized);
  std::uint32_t vCrc = 0;
  for (;;) {
    if (pAntesDoBloco)
      pAntesDoBloco(r.Tamanho);
    const qint64 n = f.read(b.data(), b.size());
    if (n < 0)
      throw EErro(textos::FalhaAoLer(pArquivo, f.errorString()));
    if (n == 0)
      break;
    vCrc = TDeflateParalelo::Crc32(vCrc, b.constData(), std::size_t(n));
    r.Tamanho += n;
  }
  r.Crc = vCrc;
  return r;
}

// The read-back of an archive that was read back as it was written: the
// directory and headers must still describe what was read, and the stored
// bytes must still be the ones that inflated to the source.
static void ConferirLidoAoGravar(const QString &pArquivoZip, const QString &pNomeEntrada,
                                 const TResumoZip &pEsperado, const TCancelamento *pCancelamento,
                                 const QString &pSenha) {
  const auto Danificado = [&](const QString &pMotivo) {
    throw EErro(QString("Arquivo compactado \"%1\" danificado. %2").arg(pArquivoZip, pMotivo));
  };
  TZip vZip;
  AbrirParaLer(vZip, pArquivoZip);
  const zip_uint64_t vIndice = IndiceDaEntrada(vZip.p, pArquivoZip, pNomeEntrada, true);
  zip_stat_t vStat;
  zip_stat_init(&vStat);
  constexpr zip_uint64_t cPrecisa = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC |
                                    ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
  if (zip_stat_index(vZip.p, vIndice, 0, &vStat) != 0 || (vStat.valid & cPrecisa) != cPrecisa)
    Danificado(TextoZip(vZip.p));
  const bool vCifrada = vStat.encryption_method != ZIP_EM_NONE;
  if (vCifrada != !pSenha.isEmpty() || (vCifrada && vStat.encryption_method != ZIP_EM_AES_256) ||
      vStat.comp_method != ZIP_CM_DEFLATE)
    Danificado(QString("\"%1\" não está guardada como foi gravada.").arg(pNomeEntrada));
  // AE-2 keeps no CRC of its own: the stored bytes' CRC below stands for it.
  CompararLido(pArquivoZip, pNomeEntrada,
               {qint64(vStat.size), vCifrada ? pEsperado.Crc : std::uint32_t(vStat.crc)},
               pEsperado);
  if (qint64(vStat.comp_size) != pEsperado.TamanhoCompactado)
    Danificado(QString("\"%1\" ocupa %2 bytes no arquivo; foram lidos %3.")
                   .arg(pNomeEntrada)
                   .arg(vStat.comp_size)
                   .arg(pEsperado.TamanhoCompactado));

  QFile f(pArquivoZip);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
    throw EErro(textos::FalhaAoAbrir(pArquivoZip, f.errorString()));
  char c[30];
  if (f.read(c, sizeof c) != qint64(sizeof c))
    Danificado("O cabeçalho da entrada está incompleto.");
  const auto u = [&](int i) { return qint64(uchar(c[i])) | qint64(uchar(c[i + 1])) << 8; };
  if (qint64(sizeof c) + u(26) + u(28) != pEsperado.InicioCompactado)
    Danificado(QString("Os dados de \"%1\" não estão onde foram lidos.").arg(pNomeEntrada));
  if (!f.seek(pEsperado.InicioCompactado))
    throw EErro(textos::FalhaAoLer(pArquivoZip, f.errorString()));
  QByteArray vBloco(1 << 20, Qt::Uninitialized);
  std::uint32_t vCrc = 0;
  for (qint64 vResta = pEsperado.TamanhoCompactado; vResta > 0;) {
    VerificarCancelamento(pCancelamento);
    const qint64 n = f.read(vBloco.data(), std::min<qint64>(vResta, vBloco.size()));
    if (n < 0)
      throw EErro(textos::FalhaAoLer(pArquivoZip, f.errorString()));
    if (n == 0)
      Danificado("O arquivo terminou antes dos dados da entrada.");
    vCrc = TDeflateParalelo::Crc32(vCrc, vBloco.constData(), std::size_t(n));
    vResta -= n;
  }
  if (vCrc != pEsperado.CrcCompactado)
    Danificado(
        QString("Os dados gravados de \"%1\" mudaram depois de lidos de volta.").arg(pNomeEntrada));
}

void LerDeVolta(const QString &pArquivoZip, const QString &pNomeEntrada,
                const TResumoZip &pEsperado, const TCancelamento *pCancelamento,
                const QString &pSenha) {
  if (pEsperado.InicioCompactado >= 0)
    return ConferirLidoAoGravar(pArquivoZip, pNomeEntrada, pEsperado, pCancelamento, pSenha);
  const TResumoZip vLido = Inflar(
      pArquivoZip, pNomeEntrada, true, [](const char *, qint64) {}, pCancelamento, pSenha);
  CompararLido(pArquivoZip, pNomeEntrada, vLido, pEsperado);
}

void ExtrairEntrada(const QString &pArquivoZip, const QString &pNomeEntrada, QFileDevice &pSaida,
                    const QString &pNomeSaida, const TCancelamento *pCancelamento,
                    const TResumoZip *pEsperado, const QString &pSenha) {
  const TResumoZip vLido = Inflar(
      pArquivoZip, pNomeEntrada, pEsperado != nullptr,
      [&](const char *pDados, qint64 n) {
        if (pSaida.write(pDados, n) != n)
          throw EErro(textos::FalhaAoGravar(pNomeSaida, pSaida.errorString()));
      },
      pCancelamento, pSenha);
  if (!pSaida.flush())
    throw EErro(textos::FalhaAoGravar(pNomeSaida, pSaida.errorString()));
  if (pEsperado)
    CompararLido(pArquivoZip, pNomeEntrada, vLido, *pEsperado);
}

// Blocks of the inflated entry waiting for the consumer: enough to keep it
// busy while the next one is inflated, little memory.
constexpr int cBlocoFluxo = 1 << 20;
constexpr std::size_t cBlocosNaFila = 4;

struct TEntradaEmFluxo::TEstado {
  QString ArquivoZip;
  QString NomeEntrada;
  const TCancelamento *Cancelamento = nullptr;
  std::optional<TResumoZip> Esperado;
  TZip Zip;
  zip_uint64_t Declarado = 0;
  std::unique_ptr<TLeitorEntrada> Leitor;
  TFilaFluxo Fila{cBlocosNaFila};
  std::thread Thread;

  void Inflar() {
    plataforma::ThreadEmSegundoPlano();
    try {
      TResumoZip r;
      uLong vCrc = crc32(0L, Z_NULL, 0);
      for (;;) {
        VerificarCancelamento(Cancelamento);
        QByteArray vBloco(cBlocoFluxo, Qt::Uninitialized);
        const qint64 n = Leitor->Ler(vBloco.data(), vBloco.size());
        if (n == 0)
          break;
        ConferirTamanho(zip_uint64_t(r.Tamanho) + zip_uint64_t(n), Declarado, ArquivoZip,
                        NomeEntrada);
        vCrc = crc32(vCrc, reinterpret_cast<const Bytef *>(vBloco.constData()), uInt(n));
        r.Tamanho += n;
        vBloco.truncate(qsizetype(n));
        // Dropped by the consumer, the rest is still read for the verdict;
        // ended by the owner, there is nobody left to tell.
        if (!Fila.Entregar(std::move(vBloco)) && Fila.Terminada())
          return;
      }
      r.Crc = std::uint32_t(vCrc);
      // A stream that ends early is no good either, whatever its consumer
      // made of it.
      if (zip_uint64_t(r.Tamanho) != Declarado)
        throw EErro(QString("Arquivo compactado \"%1\" danificado. \"%2\" tem %3 bytes e "
                            "declara %4.")
                        .arg(ArquivoZip, NomeEntrada)
                        .arg(r.Tamanho)
                        .arg(Declarado));
      if (Esperado)
        CompararLido(ArquivoZip, NomeEntrada, r, *Esperado);
      Fila.Terminar(r);
    } catch (...) {
      Fila.Falhar(std::current_exception());
    }
  }
};

TEntradaEmFluxo::TEntradaEmFluxo(const QString &pArquivoZip, const QString &pNomeEntrada,
                                 const TCancelamento *pCancelamento, const TResumoZip *pEsperado,
                                 const QString &pSenha)
    : F(std::make_unique<TEstado>()) {
  F->ArquivoZip = pArquivoZip;
  F->NomeEntrada = pNomeEntrada;
  F->Cancelamento = pCancelamento;
  if (pEsperado)
    F->Esperado = *pEsperado;
  AbrirParaLer(F->Zip, pArquivoZip);
  const zip_uint64_t vIndice =
      IndiceDaEntrada(F->Zip.p, pArquivoZip, pNomeEntrada, pEsperado != nullptr);
  F->Declarado = TamanhoDeclarado(F->Zip.p, vIndice, pArquivoZip);
  F->Leitor =
      std::make_unique<TLeitorEntrada>(F->Zip.p, vIndice, pArquivoZip, pNomeEntrada, pSenha);
  F->Thread = std::thread([e = F.get()] { e->Inflar(); });
}

TEntradaEmFluxo::~TEntradaEmFluxo() {
  F->Fila.Falhar(std::make_exception_ptr(ECancelado()));
  if (F->Thread.joinable())
    F->Thread.join();
}

std::size_t TEntradaEmFluxo::Ler(unsigned char *pDados, std::size_t pTamanho) {
  return F->Fila.Ler(pDados, pTamanho);
}

TResumoZip TEntradaEmFluxo::Concluir() {
  const TResumoZip r = F->Fila.Concluir();
  if (F->Thread.joinable())
    F->Thread.join();
  return r;
}

bool EntradaCifrada(const QString &pArquivoZip, const QString &pNomeEntrada) {
  try {
    TZip vZip;
    AbrirParaLer(vZip, pArquivoZip);
    const zip_int64_t vIndice =
        zip_name_locate(vZip.p, pNomeEntrada.toUtf8().constData(), ZIP_FL_ENC_GUESS);
    zip_stat_t vStat;
    zip_stat_init(&vStat);
    return vIndice >= 0 && zip_stat_index(vZip.p, zip_uint64_t(vIndice), 0, &vStat) == 0 &&
           (vStat.valid & ZIP_STAT_ENCRYPTION_METHOD) && vStat.encryption_method != ZIP_EM_NONE;
  } catch (const EErro &) {
    return false;
  }
}

void ConferirAbertura(const QString &pArquivoZip, const QString &pNomeEntrada,
                      const QString &pSenha) {
  TZip vZip;
  AbrirParaLer(vZip, pArquivoZip);
  const zip_uint64_t vIndice = IndiceDaEntrada(vZip.p, pArquivoZip, pNomeEntrada, true);
  TLeitorEntrada vEntrada(vZip.p, vIndice, pArquivoZip, pNomeEntrada, pSenha, true);
  // The first block: an archive whose data was overwritten or cut short at
  // its start fails here, at the cost of 64 KiB.
  QByteArray vBloco(1 << 16, Qt::Uninitialized);
  vEntrada.Ler(vBloco.data(), vBloco.size());
}

} // namespace arquivozip
