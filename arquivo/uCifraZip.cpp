#include "uCifraZip.h"

#include "uErro.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace arquivozip {

namespace {

constexpr int cIteracoes = 1000;
constexpr std::size_t cChave = 32; // AES-256
constexpr std::size_t cBlocoAes = 16;
// Counter blocks encrypted per call: AES-NI works on several blocks at once.
constexpr std::size_t cLote = 4096;

[[noreturn]] void FalhaCifra() {
  throw EErro("Não foi possível cifrar o arquivo compactado: a biblioteca de criptografia "
              "falhou.");
}

} // namespace

QByteArray ExtraAes(std::uint16_t pMetodo) {
  // Two-byte values go low byte first: 0x9901 is stored as 01 99, and method 8 as 08 00. The 7
  // counts the bytes after the first four.
  const unsigned char b[11] = {cExtraAes & 0xFF,
                               cExtraAes >> 8,
                               7,
                               0, // id, size of the data
                               2,
                               0, // AE-2
                               'A',
                               'E', // vendor
                               3,   // AES-256
                               static_cast<unsigned char>(pMetodo & 0xFF),
                               static_cast<unsigned char>(pMetodo >> 8)};
  return QByteArray(reinterpret_cast<const char *>(b), int(sizeof b));
}

struct TCifraZip::TEstado {
  QByteArray Sal;
  std::array<unsigned char, cVerificadorAes> Verificador{};
  EVP_CIPHER_CTX *Aes = nullptr;
  EVP_MAC *Mac = nullptr;
  EVP_MAC_CTX *Hmac = nullptr;
  // The counter of the next keystream block, little-endian.
  std::array<unsigned char, cBlocoAes> Contador{};
  // The current keystream block and how much of it is used.
  std::array<unsigned char, cBlocoAes> Fluxo{};
  // A full block's length marks Fluxo as used up. Starting at 0 would XOR the first bytes with
  // zeros and leave them in plaintext.
  std::size_t Usado = cBlocoAes;
  std::vector<unsigned char> Contadores, Chaves;

  // Also runs when the constructor throws halfway; the free functions accept null.
  ~TEstado() {
    EVP_CIPHER_CTX_free(Aes);
    EVP_MAC_CTX_free(Hmac);
    EVP_MAC_free(Mac);
  }

  void Avancar() {
    for (unsigned char &c : Contador)
      if (++c != 0)
        break;
  }
  // pBlocos keystream blocks into pSaida.
  void Gerar(unsigned char *pSaida, std::size_t pBlocos) {
    Contadores.resize(pBlocos * cBlocoAes);
    for (std::size_t i = 0; i < pBlocos; ++i) {
      std::memcpy(Contadores.data() + i * cBlocoAes, Contador.data(), cBlocoAes);
      Avancar();
    }
    int n = 0;
    if (EVP_EncryptUpdate(Aes, pSaida, &n, Contadores.data(), int(Contadores.size())) != 1 ||
        std::size_t(n) != Contadores.size())
      FalhaCifra();
  }
  // XORs the keystream into pTamanho bytes, continuing the stream.
  void Aplicar(unsigned char *pDados, std::size_t pTamanho);
};

TCifraZip::TCifraZip(const QByteArray &pSenha)
    : TCifraZip(pSenha, [] {
        QByteArray vSal(int(cSalAes), Qt::Uninitialized);
        if (RAND_bytes(reinterpret_cast<unsigned char *>(vSal.data()), int(cSalAes)) != 1)
          FalhaCifra();
        return vSal;
      }()) {}

TCifraZip::TCifraZip(const QByteArray &pSenha, const QByteArray &pSal)
    : F(std::make_unique<TEstado>()) {
  F->Sal = pSal;
  // 66 bytes: AES key at 0 to 31, HMAC key at 32 to 63, verifier at 64 and 65.
  unsigned char vChaves[2 * cChave + cVerificadorAes];
  if (PKCS5_PBKDF2_HMAC_SHA1(pSenha.constData(), pSenha.size(),
                             reinterpret_cast<const unsigned char *>(pSal.constData()), pSal.size(),
                             cIteracoes, int(sizeof vChaves), vChaves) != 1)
    FalhaCifra();
  // Wipes the derived keys however the constructor is left from here on, exceptions included.
  struct TApagar {
    unsigned char *p;
    std::size_t n;
    ~TApagar() { OPENSSL_cleanse(p, n); }
  } vApagar{vChaves, sizeof vChaves};
  std::copy_n(vChaves + 2 * cChave, cVerificadorAes, F->Verificador.begin());

  F->Aes = EVP_CIPHER_CTX_new();
  // ECB here encrypts counter blocks, not data. Without padding, the output is as long as the
  // input, which Gerar checks.
  if (!F->Aes || EVP_EncryptInit_ex(F->Aes, EVP_aes_256_ecb(), nullptr, vChaves, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(F->Aes, 0) != 1)
    FalhaCifra();
  F->Mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  F->Hmac = F->Mac ? EVP_MAC_CTX_new(F->Mac) : nullptr;
  char vSha1[] = "SHA1";
  const OSSL_PARAM vParametros[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, vSha1, 0),
      OSSL_PARAM_construct_end()};
  if (!F->Hmac || EVP_MAC_init(F->Hmac, vChaves + cChave, cChave, vParametros) != 1)
    FalhaCifra();
  F->Contador[0] = 1;
}

TCifraZip::~TCifraZip() = default;

QByteArray TCifraZip::Cabecalho() const {
  return F->Sal +
         QByteArray(reinterpret_cast<const char *>(F->Verificador.data()), int(cVerificadorAes));
}

void TCifraZip::TEstado::Aplicar(unsigned char *pDados, std::size_t pTamanho) {
  unsigned char *p = pDados;
  std::size_t vResta = pTamanho;
  // What is left of the current keystream block.
  while (vResta > 0 && Usado < cBlocoAes) {
    *p++ ^= Fluxo[Usado++];
    --vResta;
  }
  // Whole blocks, a batch at a time.
  while (vResta >= cBlocoAes) {
    const std::size_t vBlocos = std::min(vResta / cBlocoAes, cLote);
    Chaves.resize(vBlocos * cBlocoAes);
    Gerar(Chaves.data(), vBlocos);
    for (std::size_t i = 0; i < vBlocos * cBlocoAes; ++i)
      p[i] ^= Chaves[i];
    p += vBlocos * cBlocoAes;
    vResta -= vBlocos * cBlocoAes;
  }
  if (vResta > 0) {
    Gerar(Fluxo.data(), 1);
    Usado = 0;
    while (vResta > 0) {
      *p++ ^= Fluxo[Usado++];
      --vResta;
    }
  }
}

void TCifraZip::Cifrar(unsigned char *pDados, std::size_t pTamanho) {
  F->Aplicar(pDados, pTamanho);
  if (EVP_MAC_update(F->Hmac, pDados, pTamanho) != 1)
    FalhaCifra();
}

void TCifraZip::Decifrar(unsigned char *pDados, std::size_t pTamanho) {
  // The code is over the ciphertext, as stored.
  if (EVP_MAC_update(F->Hmac, pDados, pTamanho) != 1)
    FalhaCifra();
  F->Aplicar(pDados, pTamanho);
}

bool TCifraZip::Confere(const QByteArray &pVerificador) const {
  return pVerificador.size() == int(cVerificadorAes) &&
         std::equal(F->Verificador.begin(), F->Verificador.end(),
                    reinterpret_cast<const unsigned char *>(pVerificador.constData()));
}

// SHA-1 gives 20 bytes, of which the first 10 are kept.
QByteArray TCifraZip::Autenticacao() {
  unsigned char vCodigo[EVP_MAX_MD_SIZE];
  std::size_t n = 0;
  if (EVP_MAC_final(F->Hmac, vCodigo, &n, sizeof vCodigo) != 1 || n < cAutenticacaoAes)
    FalhaCifra();
  return QByteArray(reinterpret_cast<const char *>(vCodigo), int(cAutenticacaoAes));
}

} // namespace arquivozip
