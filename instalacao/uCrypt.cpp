#include "uCrypt.h"

#include "uCodePage.h"
#include "uConfigInstalacao.h"
#include "uErro.h"
#include "uPlataforma.h"
#include "uTextosArquivo.h"

#include <QBuffer>
#include <QFile>
#include <QThread>
#include <array>

namespace {
// The short-text image: byte 0 the length, then up to 255 bytes of text.
using TImagem = std::array<uint8_t, 256>;
constexpr int cTamanhoGrupo = 5;
constexpr int cGruposImagem = 256 / 2;

uint16_t Palavra(const TImagem &pImagem, int k) {
  return uint16_t(pImagem[2 * k] | (pImagem[2 * k + 1] << 8));
}

QByteArray LerArquivoInteiro(const QString &pArquivo) {
  QFile vArquivo(pArquivo);
  if (!vArquivo.open(QIODevice::ReadOnly))
    throw EErro(textos::FalhaAoAbrir(pArquivo, vArquivo.errorString()));
  QByteArray vBytes = vArquivo.readAll();
  if (vArquivo.error() != QFileDevice::NoError)
    throw EErro(textos::FalhaAoLer(pArquivo, vArquivo.errorString()));
  return vBytes;
}

void GravarArquivoInteiro(const QString &pArquivo, const QByteArray &pBytes) {
  QFile vArquivo(pArquivo);
  if (!vArquivo.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw EErro(textos::FalhaAoCriar(pArquivo, vArquivo.errorString()));
  if (vArquivo.write(pBytes) != pBytes.size() || !vArquivo.flush())
    throw EErro(textos::FalhaAoGravar(pArquivo, vArquivo.errorString()));
}
} // namespace

uint16_t TCrypt::OffsetCifra() {
  const QString vValor = TConfigInstalacao::Valor(cfg::cPortalOffsetCifra).trimmed();
  if (vValor.isEmpty())
    return 0;
  bool vOk = false;
  const uint vOffset = vValor.toUInt(&vOk);
  if (!vOk || vOffset > 0xFFFF)
    throw EErro("Configuração inválida: [PORTAL] OFFSET_CIFRA deve ser um número de 0 a 65535.");
  return uint16_t(vOffset);
}

QString TCrypt::Criptografia(bool Descript, const QString &s) {
  return Descript ? Decrypt(s) : Encrypt(s);
}

QString TCrypt::Encrypt(const QString &s) {
  return Encrypt(s, OffsetCifra(), plataforma::ContadorMilissegundos());
}

QString TCrypt::Decrypt(const QString &s) { return Decrypt(s, OffsetCifra()); }

QString TCrypt::Encrypt(const QString &s, uint16_t pOffset, uint32_t pContador) {
  TImagem vImagem{};
  const QByteArray vTexto = plataforma::ParaAnsi(s).left(255);
  const int L = int(vTexto.size());
  vImagem[0] = uint8_t(L);
  std::copy(vTexto.begin(), vTexto.end(), vImagem.begin() + 1);

  int N = L + 1;
  if (N % 2 != 0)
    ++N;
  if (N < 10)
    N = 10;

  if (L >= 1 && L <= 9) {
    // A short text is doubled until it fills the first ten bytes.
    QByteArray vDobrado = vTexto;
    while (vDobrado.size() < 10)
      vDobrado += vDobrado;
    std::copy(vDobrado.begin(), vDobrado.end(), vImagem.begin() + 1);
  } else if (L == 0) {
    // The empty text is filled with the tick count, so its digit form
    // changes from one moment to the next.
    const QByteArray vDigitos = QByteArray::number(pContador);
    std::copy(vDigitos.begin(), vDigitos.end(), vImagem.begin() + 1);
  }

  QString vResultado;
  vResultado.reserve(N / 2 * 6);
  for (int k = 0; k < N / 2; ++k)
    vResultado += QString::asprintf("%5.5d", int(Palavra(vImagem, k)) + int(pOffset));
  return vResultado;
}

QString TCrypt::Decrypt(const QString &s, uint16_t pOffset) {
  TImagem vImagem{};
  vImagem[0] = 35;
  std::fill(vImagem.begin() + 1, vImagem.begin() + 36, uint8_t(' '));

  // Groups beyond the 256 bytes of the image have nowhere to go and are
  // ignored.
  for (int k = 0; k < cGruposImagem && k * cTamanhoGrupo < s.size(); ++k) {
    const QString vGrupo = s.mid(k * cTamanhoGrupo, cTamanhoGrupo);
    bool vOk = false;
    const int vNumero = vGrupo.toInt(&vOk);
    // The group itself stays out of the message: it is part of a credential.
    if (!vOk)
      throw EErro(QString("Texto cifrado inválido: o grupo %1 não é um número.").arg(k + 1));
    const auto vPalavra = uint16_t(uint32_t(vNumero - int(pOffset)) & 0xFFFF);
    vImagem[2 * k] = uint8_t(vPalavra & 0xFF);
    vImagem[2 * k + 1] = uint8_t(vPalavra >> 8);
  }

  const int L = vImagem[0];
  return plataforma::DeAnsi(
      QByteArray(reinterpret_cast<const char *>(vImagem.data()) + 1, qsizetype(L)));
}

QString TCrypt::EnDecryptString(const QString &StrValue, uint16_t Chave) {
  QString vResultado(StrValue.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < StrValue.size(); ++i)
    vResultado[i] = QChar(char16_t(uint16_t(Chave - StrValue[i].unicode() - 1)));
  return vResultado;
}

bool TCrypt::CriptografarStream(QIODevice &pOrigem, QIODevice &pDestino, uint16_t pChave) {
  try {
    if (!pOrigem.seek(0))
      return false;
    const qint64 n = pOrigem.size();
    const uint8_t vChaveBaixa = uint8_t(pChave & 0xFF);
    for (qint64 i = 0; i < n; ++i) {
      char b;
      if (!pOrigem.getChar(&b))
        return false;
      const uint8_t k = uint8_t(vChaveBaixa >> (i % 32));
      if (!pDestino.putChar(char(uint8_t(b) ^ uint8_t(~k))))
        return false;
    }
    return pDestino.seek(0);
  } catch (...) {
    return false;
  }
}

bool TCrypt::CriptografarStream(QIODevice &pOrigem, const QString &pDestino, uint16_t pChave) {
  QByteArray vConteudo;
  bool vResultado;
  {
    QBuffer vMemoria(&vConteudo);
    vMemoria.open(QIODevice::ReadWrite);
    vResultado = CriptografarStream(pOrigem, vMemoria, pChave);
  }
  // The file gets whatever the transform wrote, even after a failure.
  GravarArquivoInteiro(pDestino, vConteudo);
  QThread::msleep(500);
  return vResultado;
}

bool TCrypt::CriptografarStream(const QString &pOrigem, QIODevice &pDestino, uint16_t pChave) {
  QByteArray vConteudo = LerArquivoInteiro(pOrigem);
  QBuffer vMemoria(&vConteudo);
  vMemoria.open(QIODevice::ReadOnly);
  return CriptografarStream(vMemoria, pDestino, pChave);
}

bool TCrypt::CriptografarArquivo(const QString &pOrigem, const QString &pDestino, uint16_t pChave) {
  QByteArray vConteudo = LerArquivoInteiro(pOrigem);
  QBuffer vMemoria(&vConteudo);
  vMemoria.open(QIODevice::ReadOnly);
  return CriptografarStream(vMemoria, pDestino, pChave);
}

bool TCrypt::CriptografarStringEmArquivo(const QString &pString, const QString &pArquivo,
                                         uint16_t pChave) {
  // Lines end at CR, LF or CR LF; a break at the very end opens no new line.
  QByteArray vTexto;
  const QByteArray vAnsi = plataforma::ParaAnsi(pString);
  qsizetype vInicio = 0;
  for (qsizetype i = 0; i < vAnsi.size(); ++i) {
    if (vAnsi[i] != '\r' && vAnsi[i] != '\n')
      continue;
    vTexto += vAnsi.mid(vInicio, i - vInicio) + "\r\n";
    if (vAnsi[i] == '\r' && i + 1 < vAnsi.size() && vAnsi[i + 1] == '\n')
      ++i;
    vInicio = i + 1;
  }
  if (vInicio < vAnsi.size())
    vTexto += vAnsi.mid(vInicio) + "\r\n";

  QBuffer vMemoria(&vTexto);
  vMemoria.open(QIODevice::ReadOnly);
  return CriptografarStream(vMemoria, pArquivo, pChave);
}
