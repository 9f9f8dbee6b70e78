#pragma once
// The encryption of an archive's entry as WinZip's AES format (AE-2) has it,
// which 7-Zip and WinZip open: a random salt per entry, PBKDF2-HMAC-SHA1
// (1000 iterations) giving the AES-256 key, the HMAC key and a two-byte
// password verifier, AES in the format's own counter mode (a little-endian
// counter from 1, not NIST CTR), and HMAC-SHA1 over the ciphertext, of which
// the first 10 bytes follow the data. AE-2 stores no CRC: the HMAC is the
// check. The entry's data is salt, verifier, ciphertext, HMAC.
//
// Only OpenSSL's libcrypto does the cryptography. No Qt beyond QByteArray;
// callable from any thread (one object per entry).
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace arquivozip {

// The method field of an entry encrypted this way, and the extra field that
// carries the real method.
constexpr std::uint16_t cMetodoAes = 99;
constexpr std::uint16_t cExtraAes = 0x9901;
constexpr std::size_t cSalAes = 16;
constexpr std::size_t cVerificadorAes = 2;
constexpr std::size_t cAutenticacaoAes = 10;
// What encryption adds to an entry's data.
constexpr std::size_t cAcrescimoAes = cSalAes + cVerificadorAes + cAutenticacaoAes;

// The 11 bytes of the 0x9901 extra field of an AE-2, AES-256 entry whose data,
// once decrypted, is of method pMetodo (8: Deflate).
QByteArray ExtraAes(std::uint16_t pMetodo);

class TCifraZip {
public:
  // The keys for pSenha (the password's bytes) with a fresh random salt.
  explicit TCifraZip(const QByteArray &pSenha);
  // The keys for pSenha with a given salt (cSalAes bytes).
  TCifraZip(const QByteArray &pSenha, const QByteArray &pSal);
  ~TCifraZip();
  TCifraZip(const TCifraZip &) = delete;
  TCifraZip &operator=(const TCifraZip &) = delete;

  // What precedes the ciphertext: the salt and the password verifier.
  QByteArray Cabecalho() const;
  // Encrypts pTamanho bytes in place, continuing the stream.
  void Cifrar(unsigned char *pDados, std::size_t pTamanho);
  // Decrypts pTamanho bytes of ciphertext in place, continuing the stream
  // (made with the salt the entry stores).
  void Decifrar(unsigned char *pDados, std::size_t pTamanho);
  // Whether the entry's stored verifier is this password's.
  bool Confere(const QByteArray &pVerificador) const;
  // The stored authentication code of everything encrypted or decrypted
  // (cAutenticacaoAes bytes); the stream ends with it.
  QByteArray Autenticacao();

private:
  struct TEstado;
  std::unique_ptr<TEstado> F;
};

} // namespace arquivozip
