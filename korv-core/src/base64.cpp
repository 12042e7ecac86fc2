// Base64 coding. The decoder refuses every text that the encoder would not produce, so an
// entry has exactly one spelling.
#include "korv/base64.hpp"

#include <array>
#include <cstdint>

#include <fmt/format.h>

namespace korv {
namespace {

// The index of a character here is its 6-bit value, so encoding reads the array directly and
// make_table builds the reverse map from the same order.
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t invalid = 0xff;

// Reverse map, indexed by the byte value 0 to 255. Bytes outside the alphabet, '=' among them,
// keep 0xff, which cannot be mistaken for a decoded value because those end at 63.
constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& v : table) v = invalid;
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
  return table;
}
constexpr std::array<std::uint8_t, 256> table = make_table();

// Shows a printable ASCII symbol as itself and in hex; a space, control byte or byte from 0x7f up
// appears in hex only, so a lone piece of a multi-byte character never gets into the message.
std::string describe_symbol(unsigned char c) {
  if (c >= 0x21 && c < 0x7f) return fmt::format("'{}' (0x{:02x})", static_cast<char>(c), c);
  return fmt::format("0x{:02x}", c);
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups of three: 4 input bytes give (4 + 2) / 3 * 4 = 8 symbols.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes form one 24-bit number that is cut into four 6-bit indexes: "Man" is 0x4d616e,
    // giving 19, 22, 5, 46 and so "TWFu". The cast to unsigned char keeps bytes from 0x80 up from
    // being sign-extended over their neighbours.
    const std::uint32_t v = (std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16) |
                            (std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8) |
                            std::uint32_t{static_cast<unsigned char>(bytes[i + 2])};
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // One byte fills the first symbol and two bits of the second, whose other four bits stay zero:
  // "M" gives 19 and 16, "TQ==". The decoder insists on those zero bits.
  if (rest == 1) {
    const std::uint32_t v = std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const std::uint32_t v = (std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16) |
                            (std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::expected<std::string, std::string> base64_decode(std::string_view text) {
  // The empty text passes this check, skips every step below and decodes to an empty string.
  if (text.size() % 4 != 0) {
    return std::unexpected(fmt::format("invalid base64 length {}: not a multiple of 4", text.size()));
  }
  // Padding: at most two "=", only at the end of the last group; a third one ("A===") is
  // caught below as padding inside the data.
  std::size_t pad = 0;
  // The length is now a multiple of 4, so a non-empty text has at least four characters and size()
  // - 2 is in range.
  if (!text.empty() && text.back() == '=') pad = (text[text.size() - 2] == '=') ? 2 : 1;
  const std::size_t data_end = text.size() - pad;
  // Checks the symbols before any decoding, so the table lookups further down yield only 0 to 63
  // and need no check of their own.
  for (std::size_t i = 0; i < data_end; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '=') {
      return std::unexpected(fmt::format("invalid base64 padding at offset {}", i));
    }
    if (table[c] == invalid) {
      return std::unexpected(fmt::format("invalid base64 symbol {} at offset {}", describe_symbol(c), i));
    }
  }

  std::string out;
  out.reserve(data_end / 4 * 3 + 2);
  std::size_t i = 0;
  for (; i + 4 <= data_end; i += 4) {
    const std::uint32_t v = (std::uint32_t{table[static_cast<unsigned char>(text[i])]} << 18) |
                            (std::uint32_t{table[static_cast<unsigned char>(text[i + 1])]} << 12) |
                            (std::uint32_t{table[static_cast<unsigned char>(text[i + 2])]} << 6) |
                            std::uint32_t{table[static_cast<unsigned char>(text[i + 3])]};
    out += static_cast<char>((v >> 16) & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
    out += static_cast<char>(v & 0xff);
  }
  // With padding, data_end is 2 or 3 past a multiple of 4, so the loop has stopped with i at the
  // start of the last, incomplete group.
  if (pad == 2) {
    const std::uint32_t a = table[static_cast<unsigned char>(text[i])];
    const std::uint32_t b = table[static_cast<unsigned char>(text[i + 1])];
    // The second symbol adds only its top two bits to the single byte. "TQ==" has 16 here, low
    // four bits zero, and decodes to (19 << 2) | (16 >> 4) = 77, "M"; "TR==" has 17 and is
    // refused, since it would be a second spelling of the same byte.
    if ((b & 0x0f) != 0) {
      return std::unexpected(fmt::format("invalid base64 last symbol {} at offset {}: set bits after the last full byte",
                                         describe_symbol(static_cast<unsigned char>(text[i + 1])), i + 1));
    }
    out += static_cast<char>((a << 2) | (b >> 4));
  } else if (pad == 1) {
    const std::uint32_t a = table[static_cast<unsigned char>(text[i])];
    const std::uint32_t b = table[static_cast<unsigned char>(text[i + 1])];
    const std::uint32_t c = table[static_cast<unsigned char>(text[i + 2])];
    // Two bytes use 16 of the 18 bits, so the third symbol's low two must be zero: "TWE=" (E is 4)
    // is "Ma", while "TWF=" (F is 5) is refused.
    if ((c & 0x03) != 0) {
      return std::unexpected(fmt::format("invalid base64 last symbol {} at offset {}: set bits after the last full byte",
                                         describe_symbol(static_cast<unsigned char>(text[i + 2])), i + 2));
    }
    out += static_cast<char>((a << 2) | (b >> 4));
    out += static_cast<char>(((b & 0x0f) << 4) | (c >> 2));
  }
  return out;
}

}  // namespace korv
