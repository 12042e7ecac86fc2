#pragma once
// AES-256-GCM with a 96-bit nonce, empty associated data and a 128-bit tag.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::size_t aes_gcm_key_size = 32;
inline constexpr std::size_t aes_gcm_nonce_size = 12;
inline constexpr std::size_t aes_gcm_tag_size = 16;
// The mode's limit on the plaintext of one message: 2^36 - 32 bytes.
inline constexpr std::uint64_t aes_gcm_max_plaintext = (std::uint64_t{1} << 36) - 32;

// A key and the operations under it. The key bytes are wiped when the object goes; every
// operation uses a cipher context of its own, so one key serves many threads at once.
class AesGcmKey {
 public:
  explicit AesGcmKey(const std::array<std::uint8_t, aes_gcm_key_size>& key);
  ~AesGcmKey();
  AesGcmKey(const AesGcmKey&) = delete;
  AesGcmKey& operator=(const AesGcmKey&) = delete;

  // The ciphertext followed by the tag, or the cipher facility's error text.
  std::expected<std::string, std::string> seal(std::string_view nonce, std::string_view plaintext) const;
  // The plaintext of ciphertext-and-tag; nullopt when the tag does not verify (no plaintext
  // byte is released then); an error text when the cipher facility fails otherwise.
  std::expected<std::optional<std::string>, std::string> open(std::string_view nonce,
                                                              std::string_view sealed) const;

 private:
  std::array<std::uint8_t, aes_gcm_key_size> key_;
};

}  // namespace platform
