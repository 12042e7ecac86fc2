// The traditional encryption of an "RSA PRIVATE KEY" block: a DEK-Info header naming an AES-CBC
// cipher and IV, the key made from the passphrase with one MD5 round salted by the IV.
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "opc/userkey/user_key.hpp"
#include "userkey/aes_cbc.hpp"
#include "userkey/der_reader.hpp"

namespace opc {

// Decrypts one block in a fixed order: passphrase present, cipher known, IV well formed, body
// decoded, then key derivation and decryption. The first check that fails decides the error, so a
// missing passphrase is reported even when the cipher is unknown too. The result is an unencrypted
// PEM block under the same label.
std::expected<std::string, UserKeyError> decrypt_traditional(const PemBlock& block,
                                                             std::optional<std::string_view> passphrase) {
  if (!passphrase) return std::unexpected(UserKeyError{UserKeyErrorKind::NeedsPassphrase, {}});
  // A block without DEK-Info gets an empty cipher name and so ends in the Unsupported branch.
  const DekInfo dek = block.dek_info.value_or(DekInfo{});
  std::size_t key_length = 0;
  const EVP_CIPHER* cipher = nullptr;
  if (dek.cipher == "AES-128-CBC") {
    key_length = 16, cipher = EVP_aes_128_cbc();
  } else if (dek.cipher == "AES-192-CBC") {
    key_length = 24, cipher = EVP_aes_192_cbc();
  } else if (dek.cipher == "AES-256-CBC") {
    key_length = 32, cipher = EVP_aes_256_cbc();
  } else {
    return std::unexpected(UserKeyError{UserKeyErrorKind::Unsupported, "the cipher " + dek.cipher});
  }
  const UserKeyError bad_iv{UserKeyErrorKind::Damaged, "the DEK-Info initialisation vector"};
  if (dek.iv.size() % 2 != 0) return std::unexpected(bad_iv);
  for (const char c : dek.iv)
    if (static_cast<unsigned char>(c) >= 0x80) return std::unexpected(bad_iv);
  const auto iv = dek_iv_bytes(dek.iv);
  // AES works on 16-byte blocks whatever the key length, so the IV is 32 hex digits for all three
  // ciphers.
  if (!iv || iv->size() != 16) return std::unexpected(bad_iv);
  auto ciphertext = decode_pem_body(block.body);
  if (!ciphertext) return std::unexpected(ciphertext.error());

  SecretBytes key(key_length);
  SecretBytes derived(EVP_MAX_KEY_LENGTH);
  // OpenSSL takes the first 8 bytes of the IV as salt. One MD5 digest gives 16 bytes, so a 32-byte
  // key is made of two chained digests.
  if (EVP_BytesToKey(cipher, EVP_md5(), iv->data(), reinterpret_cast<const unsigned char*>(passphrase->data()),
                     static_cast<int>(passphrase->size()), 1, derived.data(), nullptr) <= 0)
    return std::unexpected(UserKeyError{UserKeyErrorKind::WrongPassphrase, {}});
  std::copy(derived.data(), derived.data() + key_length, key.data());
  auto plain = userkey::aes_cbc_decrypt(key, iv->data(), ciphertext->data(), ciphertext->size());
  // CBC does not prove that the key was right, so output alone is no success: it must also pass
  // is_one_sequence. Either failure is reported as a wrong passphrase.
  if (!plain || !userkey::is_one_sequence(plain->data(), plain->size()))
    return std::unexpected(UserKeyError{UserKeyErrorKind::WrongPassphrase, {}});
  return pem_encode("RSA PRIVATE KEY", *plain);
}

}  // namespace opc
