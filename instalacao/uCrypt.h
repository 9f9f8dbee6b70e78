#pragma once
// The program's own reversible ciphers: the digit form of short texts (in
// which the portal credentials are kept), a character cipher and a byte
// cipher for streams and files. Class-level functions only.
#include <QIODevice>
#include <QString>
#include <cstdint>

class TCrypt {
public:
  TCrypt() = delete;

  // Decrypt(s) when Descript is true, Encrypt(s) otherwise.
  static QString Criptografia(bool Descript, const QString &s);
  // The digit form of s, with the cipher offset of the installation.
  static QString Encrypt(const QString &s);
  // The text of a digit form. Raises EErro when a group is not a number.
  static QString Decrypt(const QString &s);
  // The same with an explicit offset and, for the empty text, tick count.
  static QString Encrypt(const QString &s, uint16_t pOffset, uint32_t pContador);
  static QString Decrypt(const QString &s, uint16_t pOffset);
  // [PORTAL] OFFSET_CIFRA of the installation settings; 0 when not set.
  static uint16_t OffsetCifra();

  // Each character c becomes (Chave - c - 1) mod 65536; its own inverse.
  static QString EnDecryptString(const QString &StrValue, uint16_t Chave);

  // The byte cipher, its own inverse. Reads pOrigem from its start and writes
  // at pDestino's current position, then rewinds pDestino. False when the
  // transform could not complete; failures to load or save a file raise EErro.
  static bool CriptografarStream(QIODevice &pOrigem, QIODevice &pDestino, uint16_t pChave);
  static bool CriptografarStream(QIODevice &pOrigem, const QString &pDestino, uint16_t pChave);
  static bool CriptografarStream(const QString &pOrigem, QIODevice &pDestino, uint16_t pChave);
  static bool CriptografarArquivo(const QString &pOrigem, const QString &pDestino, uint16_t pChave);
  // The lines of pString (split at CR, LF or CR LF), each ended by CR LF, in
  // the 8-bit code page, enciphered into pArquivo.
  static bool CriptografarStringEmArquivo(const QString &pString, const QString &pArquivo,
                                          uint16_t pChave);
};
