#pragma once
// The system's 8-bit code page. The product runs on Brazilian settings, where
// that is Windows-1252; Linux has no such notion, so it is used explicitly.
#include <QByteArray>
#include <QString>

namespace plataforma {

// Characters the code page cannot represent become '?', as the Windows
// conversion does with its default character.
QByteArray ParaAnsi(const QString &pTexto);
QString DeAnsi(const QByteArray &pBytes);

// Text from the database: UTF-8 when the bytes are valid UTF-8, otherwise
// Windows-1252 bytes handed over raw (a column of character set NONE).
QString TextoDoBanco(const QByteArray &pBytes);

} // namespace plataforma
