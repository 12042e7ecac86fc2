// PEM blocks of a key file: finding a block by its label, its headers and body, decoding the
// body, and encoding decrypted DER anew; the key buffers that wipe themselves.
#include <openssl/crypto.h>

#include <korv/base64.hpp>
#include <korv/hex.hpp>

#include "opc/userkey/user_key.hpp"

namespace opc {

// Turns the text of a key file into parts and back again. find_pem_block cuts out one labelled
// block and gathers its base64 lines and its DEK-Info header; decode_pem_body then turns the
// gathered base64 into bytes held by a SecretBytes, and dek_iv_bytes does the same for the hex IV.
// pem_encode goes the other way and wraps DER in a new block. A body that does not decode comes
// back as a UserKeyError, whose kind selects the sentence that text() returns, with the detail
// added for three of the kinds.
std::string UserKeyError::text() const {
  switch (kind) {
    case UserKeyErrorKind::Unreadable: return "the private key file cannot be read: " + detail;
    case UserKeyErrorKind::NoPemKey: return "the file holds no PEM private key";
    case UserKeyErrorKind::NeedsPassphrase: return "the private key is encrypted and needs its passphrase";
    case UserKeyErrorKind::WrongPassphrase: return "the key passphrase is wrong";
    case UserKeyErrorKind::Unsupported: return "the private key is not supported: " + detail;
    case UserKeyErrorKind::Damaged: return "the private key file is damaged: " + detail;
  }
  // Reached only when kind holds a value that has no case above.
  return "the file holds no PEM private key";
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  // Without this check a self-move would wipe the very bytes it is meant to keep.
  if (this != &other) {
    // The old key must be wiped first, as the move releases its buffer without clearing it.
    if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
    bytes_ = std::move(other.bytes_);
  }
  return *this;
}

SecretBytes::~SecretBytes() {
  if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

// Only shortens; a size at or above the present one changes nothing. The tail is wiped before the
// resize because the destructor clears just size() bytes and would no longer reach it: going from
// 48 to 35 wipes 13 bytes here.
void SecretBytes::shrink_to(std::size_t size) {
  if (size >= bytes_.size()) return;
  OPENSSL_cleanse(bytes_.data() + size, bytes_.size() - size);
  bytes_.resize(size);
}

namespace {

std::string_view trim(std::string_view text) {
  constexpr std::string_view space = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && upper(a) == upper(b);
}

}  // namespace

// The dashes are part of the search, so the label "PRIVATE KEY" does not match an "RSA PRIVATE
// KEY" block. The first matching BEGIN counts, and a missing END after it gives nullopt.
std::optional<PemBlock> find_pem_block(std::string_view text, std::string_view label) {
  const std::string begin = "-----BEGIN " + std::string(label) + "-----";
  const std::string end = "-----END " + std::string(label) + "-----";
  const auto start = text.find(begin);
  if (start == std::string_view::npos) return std::nullopt;
  const auto stop = text.find(end, start);
  if (stop == std::string_view::npos) return std::nullopt;
  PemBlock block;
  block.start = start;
  block.label = std::string(label);
  block.block = std::string(text.substr(start, stop + end.size() - start));
  const auto inner_start = start + begin.size();
  // The END marker may share its dashes with BEGIN, as in "-----BEGIN X-----END X-----": the BEGIN
  // text is 17 long but stop is 12, and the unsigned subtraction would wrap round to a huge
  // length.
  std::string_view inner = stop >= inner_start ? text.substr(inner_start, stop - inner_start) : std::string_view{};
  while (true) {
    const auto newline = inner.find('\n');
    std::string_view line = inner.substr(0, newline);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim(line);
    if (!line.empty()) {
      const auto colon = line.find(':');
      // Base64 has no colon, so a line with one is a header. Headers other than DEK-Info are
      // dropped and stay out of the body.
      if (colon == std::string_view::npos) {
        block.body += line;
      } else if (equal_ignoring_case(trim(line.substr(0, colon)), "DEK-Info")) {
        const std::string_view value = trim(line.substr(colon + 1));
        const auto comma = value.find(',');
        // "aes-128-cbc,0A1B" gives the cipher "AES-128-CBC" and the iv "0A1B"; decrypt_traditional
        // compares the cipher name exactly and relies on the upper case.
        if (comma != std::string_view::npos)
          block.dek_info = DekInfo{upper(trim(value.substr(0, comma))), std::string(trim(value.substr(comma + 1)))};
      }
    }
    if (newline == std::string_view::npos) break;
    inner.remove_prefix(newline + 1);
  }
  return block;
}

std::expected<SecretBytes, UserKeyError> decode_pem_body(std::string_view body) {
  const UserKeyError damaged{UserKeyErrorKind::Damaged, "the base64 text is not valid"};
  if (body.empty()) return std::unexpected(damaged);
  auto decoded = korv::base64_decode(body);
  if (!decoded) return std::unexpected(damaged);
  SecretBytes bytes(decoded->size());
  std::copy(decoded->begin(), decoded->end(), bytes.data());
  // The decoder's own buffer holds the key bytes too and does not wipe itself.
  OPENSSL_cleanse(decoded->data(), decoded->size());
  return bytes;
}

// Reads two digits a byte, so "3F" becomes 3 * 16 + 15 = 63. A lone last digit is not looked at,
// which is why decrypt_traditional checks for an even length first.
std::optional<std::vector<std::uint8_t>> dek_iv_bytes(std::string_view iv) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < iv.size(); i += 2) {
    const int high = korv::hex_digit_value(iv[i]);
    const int low = korv::hex_digit_value(iv[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return bytes;
}

std::string pem_encode(std::string_view label, const SecretBytes& der) {
  std::string base64 =
      korv::base64_encode(std::string_view(reinterpret_cast<const char*>(der.data()), der.size()));
  std::string out;
  // The fixed text takes 32 characters and a short last line one more break, so 40 is enough. With
  // the room reserved, out does not move while growing and leaves no partial copies of the key
  // text in freed memory.
  out.reserve(base64.size() + base64.size() / 64 + 2 * label.size() + 40);
  out += "-----BEGIN ";
  out += label;
  out += "-----\n";
  for (std::size_t i = 0; i < base64.size(); i += 64) {
    out.append(base64, i, 64);
    out += '\n';
  }
  out += "-----END ";
  out += label;
  out += "-----\n";
  OPENSSL_cleanse(base64.data(), base64.size());
  return out;
}

}  // namespace opc
