/*
 * Classifies code points, converts between them and UTF-8, and validates, repairs, counts and
 * trims text. Most of it steps through decode_utf8_at, which reports a length of at least 1 even
 * for bad input, so loops that add the length always advance. Bad input comes back with `valid`
 * false, and each caller decides whether to replace it, stop there or count it. Offsets are in
 * bytes, while character counts are in decoded units, with each bad run as one. The ASCII helpers
 * and contains_nul work on plain bytes.
 */
#include "korv/text/unicode.hpp"

#include <cstring>
#include <unicode/uchar.h>

namespace korv::text {

bool is_white_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0; }

bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0; }

// Wider than decimal digits: the Roman numeral Ⅷ and the fraction ½ count too.
bool is_numeric(char32_t c) {
  auto cat = u_charType(static_cast<UChar32>(c));
  return cat == U_DECIMAL_DIGIT_NUMBER || cat == U_LETTER_NUMBER || cat == U_OTHER_NUMBER;
}

namespace {

inline bool is_cont(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

// `offset` must be below text.size(), as the first byte is read without a check.
DecodedChar decode_utf8_at(std::string_view text, std::size_t offset, char32_t replacement) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  unsigned char b0 = s[offset];
  if (b0 < 0x80) return {b0, offset, 1, true};

  // Expected length and the allowed range of the second byte (Unicode table 3-7).
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t cp = 0;
  // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they fall through to the invalid
  // case.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    // A lower second byte would be an overlong form of a code point below U+0800.
    if (b0 == 0xE0) lo = 0xA0;
    // A higher second byte would encode a surrogate, U+D800 to U+DFFF.
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    // A lower second byte would be an overlong form of a code point below U+10000.
    if (b0 == 0xF0) lo = 0x90;
    // A higher second byte would pass U+10FFFF.
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {replacement, offset, 1, false};
  }

  std::size_t i = 1;
  for (; i <= need; ++i) {
    if (offset + i >= n) return {replacement, offset, i, false};
    unsigned char b = s[offset + i];
    // The length covers only the bytes accepted so far, so the offending byte is decoded afresh:
    // E2 82 41 gives one bad unit of length 2, then "A".
    if (i == 1 ? (b < lo || b > hi) : !is_cont(b)) return {replacement, offset, i, false};
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro
    // sign.
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, offset, need + 1, true};
}

std::vector<DecodedChar> decode_utf8(std::string_view text, char32_t replacement) {
  std::vector<DecodedChar> out;
  // No character takes less than one byte, so this is enough for any text.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto d = decode_utf8_at(text, i, replacement);
    out.push_back(d);
    i += d.length;
  }
  return out;
}

namespace {

constexpr std::uint64_t high_bits = 0x8080808080808080ull;

inline std::uint64_t load8(const char* p) {
  std::uint64_t w;
  // memcpy allows a load from any alignment.
  std::memcpy(&w, p, 8);
  return w;
}

}  // namespace

std::optional<std::size_t> first_invalid_utf8(std::string_view text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    // Runs of ASCII are skipped eight bytes at a time.
    while (i + 8 <= n && (load8(p + i) & high_bits) == 0) i += 8;
    if (i >= n) break;
    // Handles ASCII that shares its eight bytes with other characters or sits in a tail shorter
    // than eight.
    if (static_cast<unsigned char>(p[i]) < 0x80) {
      ++i;
      continue;
    }
    auto d = decode_utf8_at(text, i);
    if (!d.valid) return i;
    i += d.length;
  }
  return std::nullopt;
}

bool is_valid_utf8(std::string_view text) { return !first_invalid_utf8(text).has_value(); }

void append_utf8(std::string& out, char32_t c) {
  // Surrogates and values past U+10FFFF have no valid UTF-8 form.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = replacement_character;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string to_utf8(char32_t c) {
  std::string s;
  append_utf8(s, c);
  return s;
}

std::string sanitize_utf8(std::string_view text, char32_t replacement) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto d = decode_utf8_at(text, i, replacement);
    // Valid bytes are copied as they stand; each bad run becomes one replacement, however many
    // bytes it covers.
    if (d.valid)
      out.append(text.substr(i, d.length));
    else
      append_utf8(out, replacement);
    i += d.length;
  }
  return out;
}

std::size_t count_chars(std::string_view text) { return char_index_of_offset(text, text.size()); }

std::size_t char_index_of_offset(std::string_view text, std::size_t offset) {
  std::size_t chars = 0;
  // An offset inside a character counts that character: offset 1 in the two-byte "é" gives 1.
  for (std::size_t i = 0; i < text.size() && i < offset; ++chars)
    i += decode_utf8_at(text, i).length;
  return chars;
}

std::string_view first_chars(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  // Advances by whole decoded units, so a valid character is never cut; a short text is returned
  // whole.
  for (std::size_t c = 0; c < n && i < text.size(); ++c) i += decode_utf8_at(text, i).length;
  return text.substr(0, i);
}

std::string_view trim_white_space_start(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto d = decode_utf8_at(text, i);
    // Bad bytes are not white space and end the trimming.
    if (!d.valid || !is_white_space(d.code)) break;
    i += d.length;
  }
  return text.substr(i);
}

std::string_view trim_white_space_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // Step back to the start of the last sequence (at most 3 continuation bytes).
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && is_cont(static_cast<unsigned char>(text[start]))) --start;
    auto d = decode_utf8_at(text, start);
    // The sequence must end exactly at `end`; a stray continuation byte after a space fails this
    // and stays in the text.
    if (!d.valid || start + d.length != end || !is_white_space(d.code)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) { return trim_white_space_end(trim_white_space_start(text)); }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  // Bytes of 0x80 and above are left alone, so UTF-8 sequences survive.
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool contains_nul(std::string_view text) {
  const char* p = text.data();
  std::size_t n = text.size();
  std::size_t i = 0;
  if (n >= 16) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      // Subtracting 1 from a zero byte sets its top bit, and ~w rules out bytes that already had
      // it set. A borrow can mark a byte wrongly only above a real zero, so the yes-or-no answer
      // holds.
      if (((w - ones) & ~w & highs) != 0) return true;
    }
  }
  // Takes texts under 16 bytes whole, and the last bytes of longer ones.
  for (; i < n; ++i)
    if (p[i] == 0) return true;
  return false;
}

}  // namespace korv::text
