// AES-CBC decryption of key files through OpenSSL.
#include "userkey/aes_cbc.hpp"

#include <openssl/evp.h>

#include <memory>

namespace opc::userkey {

// Decrypts in one pass: the key's length picks the AES variant, and OpenSSL checks and strips the
// padding at the final step. Every failure gives nothing, with no reason attached, and `iv` must
// point to 16 readable bytes because no length comes with it.
std::optional<SecretBytes> aes_cbc_decrypt(const SecretBytes& key, const std::uint8_t* iv, const std::uint8_t* data,
                                           std::size_t size) {
  if (size == 0 || size % 16 != 0) return std::nullopt;
  const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_cbc()
                             : key.size() == 24 ? EVP_aes_192_cbc()
                             : key.size() == 32 ? EVP_aes_256_cbc()
                                                : nullptr;
  if (cipher == nullptr) return std::nullopt;
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, key.data(), iv) != 1) return std::nullopt;
  // One spare block, since OpenSSL may write up to a block more than its input.
  SecretBytes plain(size + 16);
  int written = 0;
  int tail = 0;
  if (EVP_DecryptUpdate(ctx.get(), plain.data(), &written, data, static_cast<int>(size)) != 1) return std::nullopt;
  if (EVP_DecryptFinal_ex(ctx.get(), plain.data() + written, &tail) != 1) return std::nullopt;
  // For 32 bytes ending in 5 pad bytes, the update writes 16 and the final step 11, leaving 27.
  plain.shrink_to(static_cast<std::size_t>(written + tail));
  return plain;
}

}  // namespace opc::userkey
