/*
 * Decodes one quoted scalar at the start of a text. parse_quoted_scalar picks the reader by the
 * opening quote, and both readers return the decoded text with `end`, the offset just after the
 * closing quote. What follows that offset is left to the caller.
 */
#include <fmt/format.h>

#include "korv/hex.hpp"
#include "korv/text/unicode.hpp"
#include "korv/yaml/reader.hpp"

namespace korv::yaml {
namespace {

// Expects the opening quote at offset 0. `'it''s'` gives `it's` with `end` 7; a backslash is an
// ordinary character here.
std::expected<QuotedScalar, YamlError> single_quoted(std::string_view text, std::size_t line) {
  QuotedScalar out;
  std::size_t pos = 1;
  while (pos < text.size()) {
    if (text[pos] == '\'') {
      if (pos + 1 < text.size() && text[pos + 1] == '\'') {
        out.text.push_back('\'');
        pos += 2;
        continue;
      }
      out.end = pos + 1;
      return out;
    }
    // Copying byte by byte keeps UTF-8 intact, since no byte of a multi-byte character equals a
    // quote.
    out.text.push_back(text[pos]);
    ++pos;
  }
  return std::unexpected(YamlError::syntax(line, "a single-quoted scalar is not closed"));
}

std::expected<QuotedScalar, YamlError> double_quoted(std::string_view text, std::size_t line) {
  QuotedScalar out;
  std::size_t pos = 1;
  const auto not_closed = [&] {
    return std::unexpected(YamlError::syntax(line, "a double-quoted scalar is not closed"));
  };
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '"') {
      out.end = pos + 1;
      return out;
    }
    if (c != '\\') {
      out.text.push_back(c);
      ++pos;
      continue;
    }
    if (pos + 1 >= text.size()) return not_closed();
    const char e = text[pos + 1];
    // Moves past the backslash and the escape letter, so the numeric escapes find their first
    // digit at pos.
    pos += 2;
    switch (e) {
      case '0': out.text.push_back('\0'); continue;
      case 'a': out.text.push_back('\a'); continue;
      case 'b': out.text.push_back('\b'); continue;
      case 't':
      case '\t': out.text.push_back('\t'); continue;
      case 'n': out.text.push_back('\n'); continue;
      case 'v': out.text.push_back('\v'); continue;
      case 'f': out.text.push_back('\f'); continue;
      case 'r': out.text.push_back('\r'); continue;
      case 'e': out.text.push_back('\x1B'); continue;
      case ' ': out.text.push_back(' '); continue;
      case '"': out.text.push_back('"'); continue;
      case '/': out.text.push_back('/'); continue;
      case '\\': out.text.push_back('\\'); continue;
      case 'N': text::append_utf8(out.text, U'\u0085'); continue;
      case '_': text::append_utf8(out.text, U'\u00A0'); continue;
      case 'L': text::append_utf8(out.text, U'\u2028'); continue;
      case 'P': text::append_utf8(out.text, U'\u2029'); continue;
      case 'x':
      case 'u':
      case 'U': {
        const std::size_t digits = e == 'x' ? 2 : e == 'u' ? 4 : 8;
        std::uint32_t code = 0;
        for (std::size_t i = 0; i < digits; ++i) {
          // A digit beyond the end counts as -1, so text that stops early fails in the same way as
          // a wrong digit.
          const int h = pos + i < text.size() ? hex_digit_value(text[pos + i]) : -1;
          if (h < 0) return std::unexpected(YamlError::syntax(line, fmt::format("`\\{}` needs {} hex digits", e, digits)));
          // Eight hex digits just fill 32 bits, so code cannot overflow.
          code = code * 16 + static_cast<std::uint32_t>(h);
        }
        pos += digits;
        if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
          return std::unexpected(YamlError::syntax(line, fmt::format("`\\{}` is not a Unicode scalar", e)));
        }
        // The number is a code point, not a byte: `\xE9` appends the two bytes C3 A9.
        text::append_utf8(out.text, static_cast<char32_t>(code));
        continue;
      }
      default: {
        // Name the whole character after the backslash, also outside ASCII.
        const auto ch = text::decode_utf8_at(text, pos - 1);
        return std::unexpected(
            YamlError::syntax(line, fmt::format("unknown escape `\\{}`", text.substr(pos - 1, ch.length))));
      }
    }
  }
  return not_closed();
}

}  // namespace

std::expected<QuotedScalar, YamlError> parse_quoted_scalar(std::string_view text, std::size_t line) {
  if (text.empty() || (text[0] != '\'' && text[0] != '"')) {
    return std::unexpected(YamlError::syntax(line, "a quoted scalar was expected"));
  }
  return text[0] == '\'' ? single_quoted(text, line) : double_quoted(text, line);
}

}  // namespace korv::yaml
