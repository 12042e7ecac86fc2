/*
 * Writes one text as a YAML scalar, plain where that reads back as the same string and
 * double-quoted otherwise. The decision is made by a character scan followed by checks for words,
 * numbers and dates that a reader would turn into another type. A doubtful text is quoted, since
 * needless quotes do no harm while a missing pair changes the value. Output is appended to the
 * caller's string.
 */
#include "korv/yaml/writer.hpp"

#include <array>

#include "korv/text/unicode.hpp"
#include "korv/yaml/number.hpp"

namespace korv::yaml {
namespace {

bool is_ascii_alnum(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

bool is_alnum(char32_t c) {
  if (c < 0x80) return is_ascii_alnum(c);
  return text::is_alphabetic(c) || text::is_numeric(c);
}

// Symbols such as @, !, &, * and ? are allowed here because can_write_plain refuses them as the
// first character, where YAML gives them a meaning. Characters left out, such as #, quotes,
// brackets and braces, force quoting anywhere.
bool is_plain_symbol(char32_t c) {
  constexpr std::u32string_view symbols = U"._-/()+=;%:,@!&*~$^?";
  return symbols.find(c) != std::u32string_view::npos;
}

// Matches in any ASCII case, so "No" and "NULL" are quoted too.
bool is_reserved_word(std::string_view text) {
  constexpr std::array<std::string_view, 12> words = {"null", "true", "false", "yes", "no", "on",
                                                      "off",  "y",    "n",     "~",   "nan", "inf"};
  for (auto w : words) {
    if (text::ascii_iequals(text, w)) return true;
  }
  return false;
}

// Deliberately broad: a leading digit followed only by hex digits and number punctuation. "12:30",
// "0x1F" and even "1abc" match, while "10 bar" does not because of its blank.
bool looks_like_number(std::string_view text) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  for (char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && std::string_view("+-.:OX_ox").find(c) == std::string_view::npos) return false;
  }
  return true;
}

// YAML 1.1's timestamp: "yyyy-mm-dd", or "yyyy-m-d" then "T", "t" or blanks, "h:mm:ss", an
// optional fraction and an optional zone ("Z" or "+h", "-hh:mm", blanks allowed before it).
// Readers of YAML 1.1 turn such a plain scalar into a date, and refuse one that is no real date.
bool looks_like_timestamp(std::string_view t) {
  std::size_t i = 0;
  // Consumes up to `most` digits and reports whether there were at least `least`. With (1, 2),
  // "123" gives up "12" and the "3" makes the next take fail.
  const auto digits = [&](std::size_t least, std::size_t most) {
    std::size_t n = 0;
    while (i < t.size() && n < most && t[i] >= '0' && t[i] <= '9') ++i, ++n;
    return n >= least;
  };
  // Moves on only when it matches, so alternatives can be tried one after another.
  const auto take = [&](char c) {
    if (i < t.size() && t[i] == c) return ++i, true;
    return false;
  };
  const auto blanks = [&] {
    std::size_t n = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i, ++n;
    return n;
  };
  if (!digits(4, 4) || !take('-') || !digits(1, 2) || !take('-') || !digits(1, 2)) return false;
  if (i == t.size()) return true;  // a date alone; quoting "2001-1-1" as well does no harm
  if (!take('T') && !take('t') && blanks() == 0) return false;
  if (!digits(1, 2) || !take(':') || !digits(2, 2) || !take(':') || !digits(2, 2)) return false;
  if (take('.')) digits(0, t.size());
  blanks();
  // Blanks may precede the zone or end the text. After "Z" nothing more may follow.
  if (i == t.size() || take('Z')) return i == t.size();
  if (!take('+') && !take('-')) return false;
  if (!digits(1, 2)) return false;
  if (take(':') && !digits(2, 2)) return false;
  return i == t.size();
}

}  // namespace

// Empty text is refused because a plain empty scalar reads as null.
bool can_write_plain(std::string_view text) {
  if (text.empty()) return false;
  // A reader drops a trailing blank and takes a trailing colon for the end of a key. ": " inside
  // the text would likewise split it into key and value, while "a:b" stays whole.
  if (text.back() == ' ' || text.back() == ':') return false;
  if (text.find(": ") != std::string_view::npos || text.find("  ") != std::string_view::npos) return false;
  bool first = true;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto ch = text::decode_utf8_at(text, pos);
    pos += ch.length;
    if (!ch.valid) return false;
    const char32_t c = ch.code;
    // The stricter first-character rule also refuses leading blanks, "-" and ".", so "-5" and ".5"
    // end up quoted.
    if (first) {
      if (!is_alnum(c) && c != U'_' && c != U'/') return false;
      first = false;
    }
    if (!is_alnum(c) && c != U' ' && !is_plain_symbol(c)) return false;
  }
  if (is_reserved_word(text)) return false;
  if (is_float_text(text)) return false;
  if (looks_like_number(text)) return false;
  if (looks_like_timestamp(text)) return false;
  return true;
}

void write_double_quoted(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  out.push_back('"');
  for (std::size_t pos = 0; pos < text.size();) {
    const auto ch = text::decode_utf8_at(text, pos);
    const std::string_view bytes = text.substr(pos, ch.length);
    pos += ch.length;
    if (!ch.valid) {
      out.append(bytes);  // kept as it came; the reader passes such bytes through unchanged
      continue;
    }
    const char32_t c = ch.code;
    switch (c) {
      case U'\0': out.append("\\0"); continue;
      case U'\t': out.append("\\t"); continue;
      case U'\n': out.append("\\n"); continue;
      case U'\r': out.append("\\r"); continue;
      case U'"': out.append("\\\""); continue;
      case U'\\': out.append("\\\\"); continue;
      default: break;
    }
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFEFF ||
        c == 0xFFFE || c == 0xFFFF) {
      out.append("\\u");
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex[(c >> shift) & 0xF]);
      continue;
    }
    out.append(bytes);
  }
  out.push_back('"');
}

// With quote_comma set, a text such as "a,b" is quoted although it could otherwise stand plain.
void write_yaml_scalar(std::string& out, std::string_view text, bool quote_comma) {
  if (can_write_plain(text) && !(quote_comma && text.find(',') != std::string_view::npos)) {
    out.append(text);
  } else {
    write_double_quoted(out, text);
  }
}

}  // namespace korv::yaml
