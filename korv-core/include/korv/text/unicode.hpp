#pragma once
// Unicode helpers shared by every library: the White_Space property, trimming, and UTF-8
// decoding with positions and replacement of ill-formed sequences.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korv::text {

inline constexpr char32_t replacement_character = U'\uFFFD';

// Unicode's White_Space property (from ICU).
bool is_white_space(char32_t c);
// Unicode properties from ICU that parsers of typed text need.
bool is_alphabetic(char32_t c);
bool is_numeric(char32_t c);  // General_Category Nd, Nl or No

// One decoded character: its code point, where its bytes start and how many there are.
// An ill-formed sequence decodes to one `replacement` per maximal subpart (the practice the
// Unicode standard recommends), with `valid` false.
struct DecodedChar {
  char32_t code;
  std::size_t offset;  // byte offset in the input
  std::size_t length;  // bytes taken (1 to 4)
  bool valid;
};

// Decodes the next character at byte `offset` (which must be < text.size()).
DecodedChar decode_utf8_at(std::string_view text, std::size_t offset,
                           char32_t replacement = replacement_character);
// Decodes a whole text.
std::vector<DecodedChar> decode_utf8(std::string_view text, char32_t replacement = replacement_character);

// Whether the bytes are well-formed UTF-8 (no surrogates, no overlongs, at most U+10FFFF).
bool is_valid_utf8(std::string_view text);
// Byte offset of the first ill-formed sequence, or nullopt when the text is valid.
std::optional<std::size_t> first_invalid_utf8(std::string_view text);
// The text with every maximal ill-formed subpart replaced by `replacement`.
std::string sanitize_utf8(std::string_view text, char32_t replacement = replacement_character);

// Number of characters (decoded as above) in the text.
std::size_t count_chars(std::string_view text);
// Character index (0-based) of byte offset `offset`, counting characters as decoded above.
std::size_t char_index_of_offset(std::string_view text, std::size_t offset);
// The first `n` characters of a text (never cutting a sequence in half).
std::string_view first_chars(std::string_view text, std::size_t n);

// Appends the UTF-8 encoding of `c` (a surrogate or a value past U+10FFFF appends U+FFFD).
void append_utf8(std::string& out, char32_t c);
std::string to_utf8(char32_t c);

// The text without leading and trailing White_Space characters. Ill-formed bytes are not
// white space and stop the trim.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_start(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);

// ASCII-only case folding: 'A'..'Z' become 'a'..'z'; every other byte is kept.
std::string ascii_lower(std::string_view text);
bool ascii_iequals(std::string_view a, std::string_view b);

// Whether every byte lies in 0x01..0x7F: ASCII without U+0000, so the text is valid UTF-8
// and holds no zero byte. Scans eight bytes at a time; inline, as decoders call it for every
// short text they read.
inline bool is_ascii_without_nul(std::string_view text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  if (n < 8) {
    for (std::size_t i = 0; i < n; ++i) {
      const auto b = static_cast<unsigned char>(p[i]);
      if (b == 0 || b >= 0x80) return false;
    }
    return true;
  }
  // A word passes when no byte has its high bit set and none is zero: subtracting 1 from
  // every byte sets a high bit only where a byte was 0 (the bytes are all below 0x80).
  constexpr std::uint64_t low_bits = 0x0101010101010101ull;
  constexpr std::uint64_t high_bits = 0x8080808080808080ull;
  auto failing = [](const char* at) {
    std::uint64_t w;
    std::memcpy(&w, at, 8);
    return (w | (w - low_bits)) & high_bits;
  };
  std::uint64_t bad = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) bad |= failing(p + i);
  if (i < n) bad |= failing(p + n - 8);  // the last eight bytes, overlapping
  return bad == 0;
}

// Whether the text holds a zero byte (U+0000); texts of 16 bytes or more are scanned eight
// bytes at a time.
bool contains_nul(std::string_view text);

}  // namespace korv::text
