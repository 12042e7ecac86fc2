#pragma once
// The user's private key for a certificate login: the PEM blocks of a key file, their
// decryption (traditional DEK-Info and PKCS#8 PBES2) and the errors told to the user.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace opc {

enum class UserKeyErrorKind : std::uint8_t {
  Unreadable = 0,
  NoPemKey = 1,
  NeedsPassphrase = 2,
  WrongPassphrase = 3,
  Unsupported = 4,
  Damaged = 5,
};

struct UserKeyError {
  UserKeyErrorKind kind = UserKeyErrorKind::NoPemKey;
  std::string detail;  // only Unreadable, Unsupported and Damaged carry one
  // The text shown to the user, e.g. "the private key is not supported: the cipher DES-EDE3-CBC".
  std::string text() const;
  friend bool operator==(const UserKeyError&, const UserKeyError&) = default;
};

// Bytes of key material: overwritten with zeros when released.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::size_t size) : bytes_(size) {}
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {}
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  ~SecretBytes();

  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  // Shrinks without reallocating (the dropped tail is wiped).
  void shrink_to(std::size_t size);

 private:
  std::vector<std::uint8_t> bytes_;
};

struct DekInfo {
  std::string cipher;  // ASCII upper case
  std::string iv;      // as read
  friend bool operator==(const DekInfo&, const DekInfo&) = default;
};

struct PemBlock {
  std::size_t start = 0;  // offset of the BEGIN marker in the text
  std::string label;
  std::string block;  // BEGIN marker to END marker, exactly as in the text
  std::string body;   // the base64 lines joined
  std::optional<DekInfo> dek_info;
};

// Bounds on the work a key file may ask for; the defaults are the engine's.
struct UserKeyLimits {
  std::uint64_t max_pbkdf2_iterations = 10'000'000;
  std::uint64_t max_scrypt_bytes = 256ull << 20;
};

// The first block of `label` in the text, or nothing when its BEGIN or END marker is missing.
std::optional<PemBlock> find_pem_block(std::string_view text, std::string_view label);

// The bytes of a block's base64 body; Damaged "the base64 text is not valid" otherwise.
std::expected<SecretBytes, UserKeyError> decode_pem_body(std::string_view body);

// Two hexadecimal digits (either case) per byte; nothing at the first pair that is not hex.
std::optional<std::vector<std::uint8_t>> dek_iv_bytes(std::string_view iv);

// RFC 7468 text of DER bytes: BEGIN line, base64 in lines of 64, END line, each ended by "\n".
std::string pem_encode(std::string_view label, const SecretBytes& der);

// An "RSA PRIVATE KEY" block with a DEK-Info header, decrypted to its PKCS#1 PEM text.
std::expected<std::string, UserKeyError> decrypt_traditional(const PemBlock& block,
                                                             std::optional<std::string_view> passphrase);

// An "ENCRYPTED PRIVATE KEY" block (PBES2 with PBKDF2 or scrypt and AES-CBC), decrypted to its
// PKCS#8 PEM text.
std::expected<std::string, UserKeyError> decrypt_pbes2(const PemBlock& block,
                                                       std::optional<std::string_view> passphrase,
                                                       const UserKeyLimits& limits);

// The PEM text of the unencrypted key in a key file: "PRIVATE KEY" or "RSA PRIVATE KEY". A
// passphrase given for a plain key is ignored; an empty one is still a passphrase.
std::expected<std::string, UserKeyError> load_user_key(std::string_view text,
                                                       std::optional<std::string_view> passphrase,
                                                       const UserKeyLimits& limits = {});

}  // namespace opc
