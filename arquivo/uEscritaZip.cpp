// Writing the archive: the entry deflated on every core (TDeflateParalelo)
// and stored, already compressed, by minizip's raw mode.
#include "uArquivoZip.h"

#include "uArquivosSistema.h"
#include "uCancelamento.h"
#include "uCifraZip.h"
#include "uDeflateParalelo.h"
#include "uErro.h"
#include "uLeituraAoGravar.h"
#include "uTextosArquivo.h"

#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <memory>
#include <minizip/zip.h>
#include <vector>

namespace arquivozip {

namespace {

constexpr qint64 cPassoProgresso = qint64(1) << 20;

// Removes the temporary archive on every way out that did not rename it,
// closed first (Windows deletes no file that is open without delete sharing).
struct TTemporario {
  QString Nome;
  QFile *Aberto = nullptr;
  ~TTemporario() {
    if (Aberto)
      Aberto->close();
    if (!Nome.isEmpty())
      QFile::remove(Nome);
  }
};

// The archive's file as minizip's calls see it: created exclusively and held
// open until the archive is complete, so that the header patches and the
// flush reach the very file that was written, whatever happens to its name.
// Writes go straight to the system (no buffer), so that a failure keeps the
// system's reason, which is noted at once: later calls clear it. What has
// been written is handed to the disk every few MiB, so that the flush at the
// end is short.
struct TSaida {
  std::unique_ptr<QFile> Arquivo;
  qint64 Adiantado = 0; // bytes already handed to the disk
  QString Erro;         // the first failure's reason
  // Told how far the file is written while the entry's data is written.
  TLeituraAoGravar *Leitura = nullptr;

  void Anotar() {
    if (Erro.isEmpty())
      Erro = Arquivo->errorString();
  }
  // Why the archive could not be written, as the system said it.
  QString Motivo() const { return Erro.isEmpty() ? Arquivo->errorString() : Erro; }
};
constexpr qint64 cPassoGravacao = qint64(8) << 20;

// minizip's file calls over a QFile, so that names reach the system in full
// Unicode on every platform.
voidpf AbrirQFile(voidpf, const void *pArquivo, int) {
  auto *s = static_cast<TSaida *>(const_cast<void *>(pArquivo));
  return s->Arquivo && s->Arquivo->isOpen() ? s : nullptr;
}
TSaida &Saida(voidpf pArquivo) { return *static_cast<TSaida *>(pArquivo); }
uLong LerQFile(voidpf, voidpf pArquivo, void *pDados, uLong pTamanho) {
  const qint64 n = Saida(pArquivo).Arquivo->read(static_cast<char *>(pDados), qint64(pTamanho));
  return n < 0 ? 0 : uLong(n);
}
uLong GravarQFile(voidpf, voidpf pArquivo, const void *pDados, uLong pTamanho) {
  TSaida &s = Saida(pArquivo);
  // A short write (the disk filled up) says nothing of why; the write of the
  // rest does.
  const char *p = static_cast<const char *>(pDados);
  qint64 vFeito = 0;
  while (vFeito < qint64(pTamanho)) {
    const qint64 n = s.Arquivo->write(p + vFeito, qint64(pTamanho) - vFeito);
    if (n <= 0) {
      s.Anotar();
      return uLong(vFeito);
    }
    vFeito += n;
  }
  const qint64 vPosicao = s.Arquivo->pos();
  if (s.Leitura)
    s.Leitura->Gravados(vPosicao);
  if (vPosicao - s.Adiantado >= cPassoGravacao) {
    plataforma::AdiantarGravacao(s.Arquivo->handle(), s.Adiantado, vPosicao - s.Adiantado);
    s.Adiantado = vPosicao;
  }
  return pTamanho;
}
ZPOS64_T PosicaoQFile(voidpf, voidpf pArquivo) { return ZPOS64_T(Saida(pArquivo).Arquivo->pos()); }
long IrQFile(voidpf, voidpf pArquivo, ZPOS64_T pDeslocamento, int pOrigem) {
  TSaida &s = Saida(pArquivo);
  QFile &f = *s.Arquivo;
  const qint64 vBase = pOrigem == ZLIB_FILEFUNC_SEEK_CUR   ? f.pos()
                       : pOrigem == ZLIB_FILEFUNC_SEEK_END ? f.size()
                                                           : 0;
  if (f.seek(vBase + qint64(pDeslocamento)))
    return 0;
  s.Anotar();
  return -1;
}
// minizip's close: the file stays open for the patches that follow.
int FecharQFile(voidpf, voidpf pArquivo) {
  TSaida &s = Saida(pArquivo);
  if (s.Arquivo->flush())
    return 0;
  s.Anotar();
  return -1;
}
int ErroQFile(voidpf, voidpf pArquivo) { return Saida(pArquivo).Erro.isEmpty() ? 0 : 1; }

// An archive open for writing; closed (and then removed with its temporary
// name) when an error leaves it unfinished.
struct TZipMini {
  zipFile p = nullptr;
  TZipMini() = default;
  TZipMini(const TZipMini &) = delete;
  TZipMini &operator=(const TZipMini &) = delete;
  ~TZipMini() {
    if (p)
      zipClose(p, nullptr);
  }
};

// Sources this close to 4 GiB get the Zip64 fields, since a Deflate stream of
// incompressible data is a little longer than its source.
constexpr qint64 cLimiteZip64 = qint64(0xFF000000);

// The entry's date and time as the zip header keeps them: MS-DOS form, local
// time, two seconds' resolution.
uLong DataDos(std::time_t pModificado) {
  const QDateTime d = QDateTime::fromSecsSinceEpoch(qint64(pModificado)).toLocalTime();
  const uLong vAno = uLong(std::clamp(d.date().year(), 1980, 2107) - 1980);
  return vAno << 25 | uLong(d.date().month()) << 21 | uLong(d.date().day()) << 16 |
         uLong(d.time().hour()) << 11 | uLong(d.time().minute()) << 5 |
         uLong(d.time().second() / 2);
}

// "Version made by" and external attributes for a mode: Unix with its mode
// bits, or MS-DOS with none where the system has no such mode.
std::pair<uLong, uLong> Atributos(std::uint32_t pModoUnix) {
  if (pModoUnix == 0)
    return {0, 0};
  return {(3 << 8) | 30, uLong(pModoUnix & 0xFFFF) << 16}; // Unix, zip 3.0
}

void GravarLE(TSaida &s, qint64 pPosicao, uLong pValor, int pBytes, const QString &pArquivoZip) {
  char b[4];
  for (int i = 0; i < pBytes; ++i)
    b[i] = char((pValor >> (8 * i)) & 0xFF);
  if (!s.Arquivo->seek(pPosicao) || s.Arquivo->write(b, pBytes) != pBytes) {
    s.Anotar();
    throw EErro(textos::FalhaAoCriar(pArquivoZip, s.Motivo()));
  }
}

// The time and mode of a source that was still being written when its entry
// began: set in both headers of the one entry once the source is final. The
// layout is the one this writer makes: the local header at 0, the data, then
// the central header (at pCentral).
void AjustarEntrada(TSaida &s, const QString &pArquivoZip, qint64 pCentral,
                    const plataforma::TInfoArquivo &pInfo) {
  const uLong vData = DataDos(pInfo.Modificado);
  const auto [vFeitoPor, vExternos] = Atributos(pInfo.ModoUnix);
  GravarLE(s, 10, vData, 4, pArquivoZip);
  GravarLE(s, pCentral + 4, vFeitoPor, 2, pArquivoZip);
  GravarLE(s, pCentral + 12, vData, 4, pArquivoZip);
  GravarLE(s, pCentral + 38, vExternos, 4, pArquivoZip);
}

bool PrecisaZip64(const TDeflateParalelo::TResultado &r, std::uint64_t pAcrescimo) {
  return r.Tamanho >= 0xFFFFFFFFu || r.Compactado + pAcrescimo >= 0xFFFFFFFFu;
}

} // namespace

TResumoZip CompactarFonte(const TLerFonte &pLer, const TEntradaZip &pEntrada,
                          const QString &pArquivoZip, int pNivel, const TProgressoZip &pProgresso,
                          const TConferir &pConferir, const TLimiteThreads &pLimite) {
  // A new file of its own: an existing name (a leftover, a link) is never
  // followed or written over.
  const QString vNomeTemporario = pArquivoZip + ".tmp";
  TSaida vSaida;
  vSaida.Arquivo = plataforma::CriarArquivoExclusivo(vNomeTemporario, true);
  TTemporario vTemporario{vNomeTemporario, vSaida.Arquivo.get()};
  zlib_filefunc64_def vFuncoes{AbrirQFile, LerQFile,    GravarQFile, PosicaoQFile,
                               IrQFile,    FecharQFile, ErroQFile,   nullptr};
  TZipMini vZip;
  vZip.p = zipOpen2_64(&vSaida, APPEND_STATUS_CREATE, nullptr, &vFuncoes);
  if (!vZip.p)
    throw EErro(textos::FalhaAoCriar(pArquivoZip, vSaida.Motivo()));

  zip_fileinfo vInfo{};
  vInfo.dosDate = DataDos(pEntrada.Modificado);
  const auto [vFeitoPor, vExternos] = Atributos(pEntrada.ModoUnix);
  vInfo.external_fa = vExternos;
  const QByteArray vNome = pEntrada.Nome.toUtf8();
  const bool vAscii =
      std::all_of(vNome.begin(), vNome.end(), [](char c) { return uchar(c) < 0x80; });
  const uLong vBits = vAscii ? 0 : (1 << 11); // the name is UTF-8
  const bool vZip64 = pEntrada.Tamanho < 0 || pEntrada.Tamanho >= cLimiteZip64;
  // An encrypted entry: minizip stores the data as it is handed over (the
  // salt, the ciphertext of the Deflate stream, the HMAC) with the flag of
  // encryption; its method field becomes 99 at the end, since minizip
  // writes no method it does not know. The real method travels in the
  // 0x9901 extra field of both headers.
  std::unique_ptr<TCifraZip> vCifra;
  QByteArray vExtra;
  if (!pEntrada.Senha.isEmpty()) {
    vCifra = std::make_unique<TCifraZip>(pEntrada.Senha.toUtf8());
    vExtra = ExtraAes(Z_DEFLATED);
  }
  const std::uint64_t vAcrescimo = vCifra ? cAcrescimoAes : 0;
  if (zipOpenNewFileInZip4_64(vZip.p, vNome.constData(), &vInfo, vExtra.constData(),
                              uInt(vExtra.size()), vExtra.constData(), uInt(vExtra.size()), nullptr,
                              vCifra ? 0 : Z_DEFLATED, pNivel, 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY,
                              nullptr, 0, vFeitoPor, vBits | (vCifra ? 1 : 0),
                              vZip64 ? 1 : 0) != ZIP_OK)
    throw EErro(textos::FalhaAoCriar(pArquivoZip, vSaida.Motivo()));
  const auto Gravar = [&](const void *pDados, std::size_t pTamanho) {
    if (zipWriteInFileInZip(vZip.p, pDados, unsigned(pTamanho)) != ZIP_OK)
      throw EErro(textos::FalhaAoCriar(pArquivoZip, vSaida.Motivo()));
  };
  // The read-back follows the file from here: the header is written, the
  // data comes next.
  // On a way out by an exception minizip's close still writes: the
  // reader is gone by then and must not be told.
  struct TLeitura {
    TSaida &Saida;
    std::unique_ptr<TLeituraAoGravar> p;
    ~TLeitura() { Saida.Leitura = nullptr; }
  } vLeitura{vSaida, {}};
  if (pEntrada.LerAoGravar) {
    vLeitura.p = std::make_unique<TLeituraAoGravar>(vNomeTemporario, pArquivoZip, pEntrada.Nome,
                                                    pEntrada.Senha, pEntrada.Saida);
    if (!plataforma::MesmoArquivo(vSaida.Arquivo->handle(), vNomeTemporario))
      throw EErro(textos::FalhaAoCriar(
          pArquivoZip, QString("O arquivo temporário \"%1\" foi removido ou substituído "
                               "durante a gravação.")
                           .arg(vNomeTemporario)));
    vSaida.Leitura = vLeitura.p.get();
    vLeitura.p->Gravados(vSaida.Arquivo->pos());
  }
  if (vCifra) {
    const QByteArray vCabecalho = vCifra->Cabecalho();
    Gravar(vCabecalho.constData(), std::size_t(vCabecalho.size()));
  }
  std::vector<unsigned char> vCifrado;

  qint64 vUltimoAviso = -1;
  auto Avisar = [&](qint64 pLidos, bool pFim) {
    // About once per MiB, and once when the source is done.
    if (!pProgresso || pLidos == vUltimoAviso ||
        (!pFim && pLidos - std::max<qint64>(vUltimoAviso, 0) < cPassoProgresso))
      return;
    vUltimoAviso = pLidos;
    pProgresso(pLidos, pEntrada.Tamanho < 0 ? pLidos : std::max(pEntrada.Tamanho, pLidos));
  };
  const TDeflateParalelo vDeflate(pNivel);
  const TDeflateParalelo::TResultado r = vDeflate.Comprimir(
      pLer,
      [&](const unsigned char *pDados, std::size_t pTamanho) {
        if (!vCifra)
          return Gravar(pDados, pTamanho);
        vCifrado.assign(pDados, pDados + pTamanho);
        vCifra->Cifrar(vCifrado.data(), pTamanho);
        Gravar(vCifrado.data(), pTamanho);
      },
      [&](std::uint64_t pLidos) { Avisar(qint64(pLidos), false); }, pLimite);
  // What follows the data (the code, the directory) is not the reader's
  // until it is told where the data ends.
  vSaida.Leitura = nullptr;
  if (vCifra) {
    const QByteArray vCodigo = vCifra->Autenticacao();
    Gravar(vCodigo.constData(), std::size_t(vCodigo.size()));
  }
  if (!vZip64 && PrecisaZip64(r, vAcrescimo))
    throw EErro(
        textos::FalhaAoCriar(pArquivoZip, "O arquivo de origem cresceu durante a compactação."));
  // AE-2 stores no CRC: the HMAC stands for it.
  if (zipCloseFileInZipRaw64(vZip.p, r.Tamanho, vCifra ? 0 : r.Crc) != ZIP_OK)
    throw EErro(textos::FalhaAoCriar(pArquivoZip, vSaida.Motivo()));
  const int vFechado = zipClose(vZip.p, nullptr);
  vZip.p = nullptr;
  if (vFechado != ZIP_OK)
    throw EErro(textos::FalhaAoCriar(pArquivoZip, vSaida.Motivo()));
  // minizip leaves "version needed" of the local header at 4.5 when room
  // for Zip64 sizes was made but the central directory says 2.0 as the sizes
  // fit in the end; strict readers (libzip's consistency check) refuse the
  // mismatch, so the local header says 2.0 as well.
  if (vZip64 && !PrecisaZip64(r, vAcrescimo))
    GravarLE(vSaida, 4, 20, 2, pArquivoZip);
  const int vExtraLocal = (vZip64 ? 20 : 0) + int(vExtra.size());
  const qint64 vCentral = 30 + vNome.size() + vExtraLocal + qint64(r.Compactado + vAcrescimo);
  if (vCifra) {
    GravarLE(vSaida, 8, cMetodoAes, 2, pArquivoZip);
    GravarLE(vSaida, vCentral + 10, cMetodoAes, 2, pArquivoZip);
  }
  if (!pEntrada.ArquivoFinal.isEmpty())
    AjustarEntrada(vSaida, pArquivoZip, vCentral, plataforma::InfoArquivo(pEntrada.ArquivoFinal));
  Avisar(qint64(r.Tamanho), true);

  // On disk through the handle it was written by; then the name must still
  // be that file, or what would be put in place is not what was written.
  plataforma::GravarNoDisco(vSaida.Arquivo->handle(), vTemporario.Nome);
  if (!plataforma::MesmoArquivo(vSaida.Arquivo->handle(), vTemporario.Nome)) {
    // Not ours to remove.
    vTemporario.Nome.clear();
    throw EErro(
        textos::FalhaAoCriar(pArquivoZip, QString("O arquivo temporário \"%1\" foi removido ou "
                                                  "substituído durante a gravação.")
                                              .arg(vNomeTemporario)));
  }
  vSaida.Arquivo->close();
  TResumoZip vResumo{qint64(r.Tamanho), r.Crc};
  if (vLeitura.p) {
    vLeitura.p->Concluir(vCentral, vResumo);
    vLeitura.p.reset();
  }
  if (pConferir && !pConferir(vResumo))
    return vResumo; // not put in place; the temporary file goes
  plataforma::Substituir(vTemporario.Nome, pArquivoZip);
  vTemporario.Nome.clear();
  return vResumo;
}

TResumoZip CompactarArquivo(const QString &pOrigem, const QString &pArquivoZip,
                            const QString &pNomeEntrada, int pNivel,
                            const TProgressoZip &pProgresso, const TCancelamento *pCancelamento,
                            const QString &pSenha, bool pLerAoGravar) {
  const plataforma::TInfoArquivo vInfo = plataforma::InfoArquivo(pOrigem);
  QFile vFonte(pOrigem);
  if (!vFonte.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
    throw EErro(textos::FalhaAoAbrir(pOrigem, vFonte.errorString()));
  const TEntradaZip vEntrada{pNomeEntrada, vInfo.Modificado, vInfo.ModoUnix, qint64(vInfo.Tamanho),
                             {},           pSenha,           pLerAoGravar};
  return CompactarFonte(
      [&](unsigned char *pDados, std::size_t pTamanho) -> std::size_t {
        VerificarCancelamento(pCancelamento);
        const qint64 n = vFonte.read(reinterpret_cast<char *>(pDados), qint64(pTamanho));
        if (n < 0)
          throw EErro(textos::FalhaAoLer(pOrigem, vFonte.errorString()));
        return std::size_t(n);
      },
      vEntrada, pArquivoZip, pNivel, pProgresso);
}

} // namespace arquivozip
