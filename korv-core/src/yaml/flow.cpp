/*
 * Reads flow collections and the scalars in them from one line of text by recursive descent.
 * parse_flow_value picks the kind of value by its first character and calls flow_sequence or
 * flow_mapping, which call it back for their items. The parsing functions share one position by
 * reference and move it past what they have read, so after a success the caller goes on at the
 * next delimiter or behind the closing bracket.
 */
#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "korv/yaml/reader.hpp"
#include "scan.hpp"

namespace korv::yaml {

using detail::skip_white_space;

// Names the YAML feature that the first character would start, or gives nullptr if there is none.
// It is meant for unquoted text, as it would also refuse the decoded content of a quoted `*a`.
const char* indicator_refusal(std::string_view text) {
  if (text.empty()) return nullptr;
  switch (text[0]) {
    case '!': return "a tag";
    case '&': return "an anchor";
    case '*': return "an alias";
    case '>':
    case '|': return "a block scalar";
    default: return nullptr;
  }
}

std::expected<std::string, YamlError> read_flow_plain(std::string_view text, std::size_t& pos, std::size_t line,
                                                      bool key_mode) {
  const std::size_t start = pos;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == ',' || c == ']' || c == '}') break;
    if (key_mode && c == ':') {
      const std::size_t after = pos + 1;
      if (after >= text.size()) break;
      const char n = text[after];
      if (n == ',' || n == ']' || n == '}') break;
      const auto ch = text::decode_utf8_at(text, after);
      if (ch.valid && text::is_white_space(ch.code)) break;
    }
    ++pos;
  }
  std::string_view plain = text::trim_white_space(text.substr(start, pos - start));
  // This refuses the gap in `[a,,b]` and the missing value in `{a:}`.
  if (plain.empty()) return std::unexpected(YamlError::syntax(line, "a value was expected"));
  return std::string(plain);
}

namespace {

// What follows an item of a flow collection: a `,` (false, the next item comes) or the
// collection's closing `close` (true).
std::expected<bool, YamlError> item_end(std::string_view text, std::size_t& pos, std::size_t line, char close) {
  skip_white_space(text, pos);
  if (pos >= text.size() || (text[pos] != ',' && text[pos] != close))
    return std::unexpected(YamlError::syntax(line, fmt::format("`,` or `{}` was expected", close)));
  return text[pos++] == close;
}

std::expected<YamlValue, YamlError> flow_sequence(std::string_view text, std::size_t& pos, std::size_t line,
                                                  std::size_t depth) {
  YamlValue seq = YamlValue::sequence(line);
  ++pos;  // '['
  for (;;) {
    skip_white_space(text, pos);
    if (pos >= text.size()) return std::unexpected(YamlError::syntax(line, "a flow sequence is not closed"));
    // Tested before each item, so `[]` and a trailing comma as in `[a, ]` are both accepted.
    if (text[pos] == ']') {
      ++pos;
      return seq;
    }
    auto item = parse_flow_value(text, pos, line, depth);
    if (!item) return std::unexpected(std::move(item.error()));
    seq.items.push_back(std::move(*item));
    auto closed = item_end(text, pos, line, ']');
    if (!closed) return std::unexpected(std::move(closed.error()));
    if (*closed) return seq;
  }
}

std::expected<YamlValue, YamlError> flow_mapping(std::string_view text, std::size_t& pos, std::size_t line,
                                                 std::size_t depth) {
  YamlValue map = YamlValue::mapping(line);
  detail::KeySet keys;
  ++pos;  // '{'
  for (;;) {
    skip_white_space(text, pos);
    if (pos >= text.size()) return std::unexpected(YamlError::syntax(line, "a flow mapping is not closed"));
    if (text[pos] == '}') {
      ++pos;
      return map;
    }
    std::string key;
    if (text[pos] == '"' || text[pos] == '\'') {
      auto quoted = parse_quoted_scalar(text.substr(pos), line);
      if (!quoted) return std::unexpected(std::move(quoted.error()));
      // `end` counts from the start of the substring, so it is added to the position and not
      // assigned.
      pos += quoted->end;
      key = std::move(quoted->text);
    } else {
      auto plain = read_flow_plain(text, pos, line, true);
      if (!plain) return std::unexpected(std::move(plain.error()));
      if (const char* what = indicator_refusal(*plain)) return std::unexpected(YamlError::unsupported(line, what));
      key = std::move(*plain);
    }
    if (keys.contains(map.entries, key)) {
      return std::unexpected(YamlError::syntax(line, fmt::format("the key `{}` appears twice", key)));
    }
    skip_white_space(text, pos);
    // No space is required after this colon, so `{"a":1}` is accepted with its quoted key.
    if (pos >= text.size() || text[pos] != ':') {
      return std::unexpected(YamlError::syntax(line, "`:` was expected after a key"));
    }
    ++pos;
    auto value = parse_flow_value(text, pos, line, depth);
    if (!value) return std::unexpected(std::move(value.error()));
    map.entries.push_back(YamlEntry{std::move(key), std::move(*value)});
    auto closed = item_end(text, pos, line, '}');
    if (!closed) return std::unexpected(std::move(closed.error()));
    if (*closed) return map;
  }
}

}  // namespace

std::expected<YamlValue, YamlError> parse_flow_value(std::string_view text, std::size_t& pos, std::size_t line,
                                                     std::size_t depth) {
  skip_white_space(text, pos);
  if (pos >= text.size()) return std::unexpected(YamlError::syntax(line, "a value was expected"));
  const char c = text[pos];
  if (c == '"' || c == '\'') {
    auto quoted = parse_quoted_scalar(text.substr(pos), line);
    if (!quoted) return std::unexpected(std::move(quoted.error()));
    pos += quoted->end;
    return YamlValue::scalar(std::move(quoted->text), line);
  }
  if (c == '[' || c == '{') {
    // Only an opening bracket costs a level; collections hand their own depth to their items, so
    // the limit counts nesting and not length.
    if (depth + 1 > max_nesting_depth) return std::unexpected(YamlError::unsupported(line, too_deep_what));
    return c == '[' ? flow_sequence(text, pos, line, depth + 1) : flow_mapping(text, pos, line, depth + 1);
  }
  auto plain = read_flow_plain(text, pos, line, false);
  if (!plain) return std::unexpected(std::move(plain.error()));
  if (const char* what = indicator_refusal(*plain)) return std::unexpected(YamlError::unsupported(line, what));
  // Quoted text has returned above, so a quoted `null` stays a scalar.
  if (*plain == "null" || *plain == "~") return YamlValue::null(line);
  return YamlValue::scalar(std::move(*plain), line);
}

}  // namespace korv::yaml
