#pragma once
// Unicode helpers shared by every library: the White_Space property, trimming, and UTF-8
// decoding with positions and replacement of ill-formed sequences.
#include <cstddef>
#include <cstdint>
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

// Whether the text holds a zero byte (U+0000); texts of 16 bytes or more are scanned eight
// bytes at a time.
bool contains_nul(std::string_view text);

}  // namespace korv::text
