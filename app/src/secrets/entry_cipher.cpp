// One secret's entry text: base64 of nonce, ciphertext and tag.
#include "app/secrets_file.hpp"
#include "korv/base64.hpp"
#include "platform/secure_random.hpp"

namespace korvel {

// Each call draws a fresh random nonce, because AES-GCM loses its protection when one nonce is
// used twice under the same key. The nonce goes first in the text so that decrypt_entry can cut it
// off by its fixed size.
std::expected<std::string, std::string> encrypt_entry(const platform::AesGcmKey& key, std::string_view value) {
  auto nonce = platform::random_bytes(platform::aes_gcm_nonce_size);
  if (!nonce) return std::unexpected(nonce.error());
  auto sealed = key.seal(*nonce, value);
  if (!sealed) return std::unexpected(sealed.error());
  std::string bytes = std::move(*nonce);
  bytes += *sealed;
  return korv::base64_encode(bytes);
}

std::expected<std::string, std::string> decrypt_entry(const platform::AesGcmKey& key, std::string_view entry) {
  auto bytes = korv::base64_decode(entry);
  if (!bytes) return std::unexpected(bytes.error());
  // Without this check the second substr below would throw on a shorter entry.
  if (bytes->size() < platform::aes_gcm_nonce_size) return std::unexpected(std::string("corrupt secret entry"));
  const std::string_view all(*bytes);
  auto opened = key.open(all.substr(0, platform::aes_gcm_nonce_size), all.substr(platform::aes_gcm_nonce_size));
  if (!opened) return std::unexpected(opened.error());
  // There are two layers of failure: the outer one is an error from the call itself, the inner
  // empty optional means the entry did not open with this key.
  if (!*opened) return std::unexpected(std::string("a secret entry does not decrypt with this key"));
  std::string value = std::move(**opened);
  if (auto utf8 = check_utf8(value); !utf8) {
    platform::cleanse(value);
    return std::unexpected(utf8.error());
  }
  return value;
}

}  // namespace korvel
