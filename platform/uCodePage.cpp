/*
 * Converts between Unicode text and Windows-1252 bytes, with one 32-entry table serving both
 * directions: DeAnsi indexes it and ParaAnsi searches it. Database text is tried as UTF-8 first
 * and falls back to DeAnsi.
 */
#include "uCodePage.h"

#include <QStringDecoder>

namespace plataforma {

namespace {
// 0x80..0x9F of Windows-1252; 0 marks the five unassigned positions, which
// Windows maps to the C1 control of the same value.
constexpr char16_t cTabela80[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
} // namespace

QString DeAnsi(const QByteArray &pBytes) {
  QString vTexto;
  vTexto.reserve(pBytes.size());
  for (char c : pBytes) {
    auto b = static_cast<unsigned char>(c);
    vTexto += (b >= 0x80 && b <= 0x9F) ? QChar(cTabela80[b - 0x80]) : QChar(char16_t(b));
  }
  return vTexto;
}

QByteArray ParaAnsi(const QString &pTexto) {
  QByteArray vBytes;
  vBytes.reserve(pTexto.size());
  for (QChar c : pTexto) {
    char16_t u = c.unicode();
    // Here the byte equals the code point: U+00E9 becomes 0xE9.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      vBytes += char(u);
      continue;
    }
    // Stays when the search finds nothing; a character stored as a surrogate pair gives two of
    // them.
    char vByte = '?';
    for (int i = 0; i < 32; ++i)
      if (cTabela80[i] == u) {
        // U+20AC is entry 0, so it becomes 0x80.
        vByte = char(0x80 + i);
        break;
      }
    vBytes += vByte;
  }
  return vBytes;
}

QString TextoDoBanco(const QByteArray &pBytes) {
  QStringDecoder vUtf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString vTexto = vUtf8.decode(pBytes);
  // One bad sequence, such as a lone 0xE9, sends the whole value to DeAnsi.
  if (!vUtf8.hasError())
    return vTexto;
  return DeAnsi(pBytes);
}

} // namespace plataforma
