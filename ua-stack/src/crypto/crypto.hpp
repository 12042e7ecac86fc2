#pragma once
// The cryptographic primitives the security policies and certificates use, over OpenSSL 3:
// digests, HMAC, P_SHA1/P_SHA256, AES-CBC without padding, RSA encryption in key-size blocks,
// RSA signatures and random bytes. Every function returns a value; none throws.
#include <openssl/types.h>

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "crypto/secret_bytes.hpp"
#include "ua/types/error.hpp"

namespace ua {

using Bytes = std::span<const std::uint8_t>;

enum class Digest : std::uint8_t { Sha1, Sha256 };
std::size_t digest_size(Digest d);

std::vector<std::uint8_t> hash(Digest d, Bytes data);
// HMAC of the concatenation of `parts`, written to `out` (digest_size bytes).
void hmac_into(Digest d, Bytes key, std::span<const Bytes> parts, std::uint8_t* out);
std::vector<std::uint8_t> hmac(Digest d, Bytes key, Bytes data);
// The TLS 1.0-style pseudo-random function P_hash(secret, seed), `length` bytes.
SecretBytes p_hash(Digest d, Bytes secret, Bytes seed, std::size_t length);

// AES-CBC without padding, in place; the data is a multiple of 16 bytes and the key 16 or 32.
bool aes_cbc(bool encrypt, Bytes key, Bytes iv, std::span<std::uint8_t> data);

// An HMAC key set up once, for the many chunks one key signs or checks: the digest is fetched
// and the key's inner and outer blocks are hashed when it is made, not for every chunk.
class HmacKey {
 public:
  HmacKey() = default;
  HmacKey(Digest d, Bytes key);
  HmacKey(HmacKey&& other) noexcept;
  HmacKey& operator=(HmacKey&& other) noexcept;
  HmacKey(const HmacKey&) = delete;
  HmacKey& operator=(const HmacKey&) = delete;
  ~HmacKey();

  // As hmac_into with this key: digest_size bytes to `out`, wiped when OpenSSL fails.
  void sign(std::span<const Bytes> parts, std::uint8_t* out);

 private:
  EVP_MAC_CTX* ctx_ = nullptr;
  Digest digest_ = Digest::Sha256;
};

// An AES-CBC key (16 or 32 bytes) whose cipher and key schedule are set up once; each call
// sets only the IV. Without padding, in place, as aes_cbc.
class AesCbcKey {
 public:
  AesCbcKey() = default;
  explicit AesCbcKey(Bytes key);
  AesCbcKey(AesCbcKey&& other) noexcept;
  AesCbcKey& operator=(AesCbcKey&& other) noexcept;
  AesCbcKey(const AesCbcKey&) = delete;
  AesCbcKey& operator=(const AesCbcKey&) = delete;
  ~AesCbcKey();

  bool apply(bool encrypt, Bytes iv, std::span<std::uint8_t> data);

 private:
  bool set_up(bool encrypt);

  EVP_CIPHER_CTX* ctx_ = nullptr;
  SecretBytes key_;
  int direction_ = -1;  // 1 encrypting, 0 decrypting, -1 not set up
};

// `n` bytes from OpenSSL's generator; nothing when it has no entropy.
std::expected<std::vector<std::uint8_t>, Error> random_bytes(std::size_t n);

enum class RsaPadding : std::uint8_t { Pkcs1, OaepSha1, OaepSha256 };
std::size_t rsa_padding_overhead(RsaPadding p);
std::string_view rsa_encryption_uri(RsaPadding p);

// Key size in bytes: the length of one cipher block and of one signature.
std::size_t rsa_block_size(const EVP_PKEY* key);
int rsa_bits(const EVP_PKEY* key);

// Encrypts in blocks of (key size - padding overhead) bytes, each giving one key-size block.
std::expected<std::vector<std::uint8_t>, Error> rsa_encrypt(EVP_PKEY* key, RsaPadding p, Bytes plain);
// Decrypts whole key-size blocks with the private key.
std::expected<SecretBytes, Error> rsa_decrypt(EVP_PKEY* key, RsaPadding p, Bytes cipher);

enum class RsaSignature : std::uint8_t { Pkcs1Sha1, Pkcs1Sha256, PssSha256 };
std::string_view rsa_signature_uri(RsaSignature s);
std::expected<std::vector<std::uint8_t>, Error> rsa_sign(EVP_PKEY* key, RsaSignature s, Bytes data);
bool rsa_verify(EVP_PKEY* key, RsaSignature s, Bytes data, Bytes signature);

// The OpenSSL error queue as text (emptied), for messages that name what failed.
std::string openssl_error_text();

}  // namespace ua
