// AES-256-GCM through OpenSSL's EVP interface.
#include "platform/aes_gcm.hpp"

#include <algorithm>
#include <memory>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "openssl_error.hpp"
#include "platform/secure_random.hpp"

namespace platform {
namespace {

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }  // clears the state too
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// EVP takes lengths as int: long texts go through in pieces.
constexpr std::size_t piece = std::size_t{1} << 30;

const unsigned char* bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

AesGcmKey::AesGcmKey(const std::array<std::uint8_t, aes_gcm_key_size>& key) : key_(key) {}

// The key lives inside the object rather than on the heap, so wiping this one array clears the
// member.
AesGcmKey::~AesGcmKey() { cleanse(key_.data(), key_.size()); }

// Encrypts the plaintext and appends the tag in one buffer. The caller must never repeat a nonce
// under the same key, since GCM then loses both secrecy and authenticity; only the nonce's length
// is checked here.
std::expected<std::string, std::string> AesGcmKey::seal(std::string_view nonce, std::string_view plaintext) const {
  if (nonce.size() != aes_gcm_nonce_size) return std::unexpected(std::string("AES-GCM nonce must be 12 bytes"));
  if (plaintext.size() > aes_gcm_max_plaintext) {
    return std::unexpected(std::string("AES-GCM plaintext longer than 2^36 - 32 bytes"));
  }
  Ctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::unexpected(openssl_error_text("cannot make a cipher context"));
  // The order matters: the cipher is chosen first, then the nonce length is set, and only then are
  // key and nonce loaded, because the nonce is read at the length in force.
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(aes_gcm_nonce_size), nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key_.data(), bytes(nonce)) != 1) {
    return std::unexpected(openssl_error_text("AES-256-GCM setup failed"));
  }
  // Five bytes of plaintext give 21 bytes here: ciphertext at 0 to 4, tag from offset 5.
  std::string out(plaintext.size() + aes_gcm_tag_size, '\0');
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  std::size_t done = 0;
  // A 2.5 GiB text goes through as 1, 1 and 0.5 GiB. An empty one skips the loop, and the result
  // is the tag alone.
  while (done < plaintext.size()) {
    const std::size_t n = std::min(piece, plaintext.size() - done);
    int written = 0;
    if (EVP_EncryptUpdate(ctx.get(), dst + done, &written, bytes(plaintext) + done, static_cast<int>(n)) != 1) {
      return std::unexpected(openssl_error_text("AES-256-GCM encryption failed"));
    }
    done += static_cast<std::size_t>(written);
  }
  int tail = 0;
  // GCM has no padding, so the final call adds no bytes, but it completes the tag, which can be
  // fetched only afterwards.
  if (EVP_EncryptFinal_ex(ctx.get(), dst + done, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(aes_gcm_tag_size),
                          dst + plaintext.size()) != 1) {
    return std::unexpected(openssl_error_text("AES-256-GCM encryption failed"));
  }
  return out;
}

std::expected<std::optional<std::string>, std::string> AesGcmKey::open(std::string_view nonce,
                                                                       std::string_view sealed) const {
  // Input of an impossible length counts as failing verification, not as an error, whereas seal
  // reports a bad nonce length as an error text.
  if (nonce.size() != aes_gcm_nonce_size || sealed.size() < aes_gcm_tag_size) return std::optional<std::string>{};
  const std::string_view ciphertext = sealed.substr(0, sealed.size() - aes_gcm_tag_size);
  // A copy, because the control call below takes a non-const pointer.
  std::string tag(sealed.substr(ciphertext.size()));
  Ctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::unexpected(openssl_error_text("cannot make a cipher context"));
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(aes_gcm_nonce_size), nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key_.data(), bytes(nonce)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(aes_gcm_tag_size), tag.data()) != 1) {
    return std::unexpected(openssl_error_text("AES-256-GCM setup failed"));
  }
  // The plaintext stays in this buffer until the tag has verified.
  std::string plain(ciphertext.size(), '\0');
  auto* dst = reinterpret_cast<unsigned char*>(plain.data());
  std::size_t done = 0;
  while (done < ciphertext.size()) {
    const std::size_t n = std::min(piece, ciphertext.size() - done);
    int written = 0;
    if (EVP_DecryptUpdate(ctx.get(), dst + done, &written, bytes(ciphertext) + done, static_cast<int>(n)) != 1) {
      // Pieces already decrypted are unverified plaintext, so they are wiped before the error
      // returns.
      cleanse(plain);
      return std::unexpected(openssl_error_text("AES-256-GCM decryption failed"));
    }
    done += static_cast<std::size_t>(written);
  }
  int tail = 0;
  // The tag is compared here, after all the ciphertext has gone through; a mismatch gives nullopt.
  if (EVP_DecryptFinal_ex(ctx.get(), dst + done, &tail) != 1) {
    cleanse(plain);
    // A mismatch is an ordinary answer, so its entries must not linger in OpenSSL's per-thread
    // error queue for a later failure to pick up.
    ERR_clear_error();
    return std::optional<std::string>{};
  }
  return std::optional<std::string>{std::move(plain)};
}

}  // namespace platform
