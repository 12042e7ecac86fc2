/*
 * Adapts the korv YAML reader to the watch-list error type and adds typed access to the nodes it
 * returns. The parsing wrappers pass their arguments straight on and turn a YamlError into a
 * WatchListError, so callers handle one error type throughout. Text goes through split_yaml_lines
 * first, and the resulting lines go to parse_yaml_document. On the nodes that come back, one group
 * of helpers finds a key in a mapping and another converts a single scalar; their errors carry a
 * line and the key.
 */
#include "opc/watchlist/yaml.hpp"

#include <cmath>

#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "korv/yaml/number.hpp"
#include "korv/yaml/reader.hpp"

namespace opc {

// Unsupported constructs stay a separate alternative because text() builds a fixed sentence around
// them. Every other reader error kind becomes Syntax, whose message is shown as it stands.
WatchListError WatchListError::from_yaml(const korv::yaml::YamlError& e) {
  if (e.kind == korv::yaml::YamlError::Kind::Unsupported) return unsupported(e.text, e.line);
  return syntax(e.text, e.line);
}

std::size_t WatchListError::line() const {
  // The generic lambda compiles only while each alternative of the variant has a `line` member, so
  // a new error alternative needs one too.
  return std::visit([](const auto& e) { return e.line; }, error);
}

std::string WatchListError::text() const {
  // One overload per error alternative. std::visit refuses to compile if an alternative matches
  // none of them, so a new error kind can't go without a text.
  struct Render {
    std::string operator()(const Syntax& e) const { return fmt::format("line {}: {}", e.line, e.message); }
    std::string operator()(const Unsupported& e) const {
      return fmt::format("line {}: {} is not supported in a watch list", e.line, e.what);
    }
    std::string operator()(const Missing& e) const { return fmt::format("line {}: `{}` is missing", e.line, e.key); }
    std::string operator()(const Field& e) const {
      return fmt::format("line {}: `{}`: {}", e.line, e.key, e.message);
    }
    std::string operator()(const Version& e) const {
      return fmt::format("line {}: watch-list version {} is not supported (this reader reads version 1)", e.line,
                         e.version);
    }
  };
  return std::visit(Render{}, error);
}

std::expected<std::vector<YamlLine>, WatchListError> split_yaml_lines(std::string_view text) {
  auto lines = korv::yaml::split_yaml_lines(text);
  if (!lines) return std::unexpected(WatchListError::from_yaml(lines.error()));
  // The returned expected has a different error type, so the value has to be moved across by hand;
  // returning `*lines` would copy the whole vector.
  return std::move(*lines);
}

std::expected<YamlNode, WatchListError> parse_yaml_document(std::vector<YamlLine> lines) {
  auto root = korv::yaml::parse_yaml_lines(std::move(lines));
  if (!root) return std::unexpected(WatchListError::from_yaml(root.error()));
  return std::move(*root);
}

// Hands the caller's own lines and cursor through by reference, so whatever the reader does to
// them stays visible to the caller, on failure too.
std::expected<YamlNode, WatchListError> parse_yaml_block(std::vector<YamlLine>& lines, std::size_t& cursor,
                                                         std::size_t indent) {
  auto block = korv::yaml::parse_yaml_block(lines, cursor, indent);
  if (!block) return std::unexpected(WatchListError::from_yaml(block.error()));
  return std::move(*block);
}

std::expected<YamlNode, WatchListError> parse_yaml_sequence(std::vector<YamlLine>& lines, std::size_t& cursor,
                                                            std::size_t indent) {
  auto seq = korv::yaml::parse_yaml_sequence(lines, cursor, indent);
  if (!seq) return std::unexpected(WatchListError::from_yaml(seq.error()));
  return std::move(*seq);
}

// Treats a key with a null value, such as a bare `name:`, like an absent key; both give nullptr.
const YamlNode* yaml_lookup(const YamlNode& mapping, std::string_view key) {
  const YamlNode* value = mapping.find(key);
  if (value == nullptr || value->is_null()) return nullptr;
  return value;
}

std::expected<const YamlNode*, WatchListError> yaml_get_required(const YamlNode& mapping, std::string_view key) {
  const YamlNode* value = yaml_lookup(mapping, key);
  // The line reported is that of the enclosing mapping, since an absent key has no line of its
  // own.
  if (value == nullptr) return std::unexpected(WatchListError::missing(std::string(key), mapping.line));
  return value;
}

std::expected<const YamlNode*, WatchListError> yaml_get_mapping(const YamlNode& mapping, std::string_view key) {
  auto value = yaml_get_required(mapping, key);
  if (!value) return value;
  // Here a value exists, so a wrong kind is reported at the value's own line and not at the
  // mapping's.
  if (!(*value)->is_mapping()) {
    return std::unexpected(WatchListError::field("expected a mapping", std::string(key), (*value)->line));
  }
  return value;
}

std::expected<const YamlNode*, WatchListError> yaml_items_node(const YamlNode& mapping) {
  // Uses find directly and not yaml_lookup, so a present but null `items` comes back as a node.
  // Callers have to deal with a null node themselves.
  const YamlNode* value = mapping.find("items");
  if (value == nullptr) return std::unexpected(WatchListError::missing("items", mapping.line));
  return value;
}

std::expected<std::string, WatchListError> yaml_text_value(const YamlNode& node, std::string_view key) {
  if (!node.is_scalar()) return std::unexpected(WatchListError::field("expected text", std::string(key), node.line));
  return node.text;
}

// Accepts 0 to 4294967295 in decimal with at most one leading plus. `+5` gives 5 and `007` gives
// 7, while `-1`, `1.0` and text with spaces are refused.
std::expected<std::uint32_t, WatchListError> yaml_uint_value(const YamlNode& node, std::string_view key) {
  if (!node.is_scalar()) return std::unexpected(WatchListError::field("expected text", std::string(key), node.line));
  const std::string_view text = node.text;
  const auto not_whole = [&] {
    return std::unexpected(
        WatchListError::field(fmt::format("`{}` is not a whole number", text), std::string(key), node.line));
  };
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  // Catches both empty text and a lone `+`, which would otherwise pass the loop untouched and read
  // as 0.
  if (digits.empty()) return not_whole();
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return not_whole();
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after each digit keeps the 64-bit sum from wrapping: before a step it is at most
    // 4294967295, so after it at most 42949672959. 4294967296 is refused at its last digit.
    if (value > 0xFFFFFFFFull) return not_whole();
  }
  return static_cast<std::uint32_t>(value);
}

std::expected<double, WatchListError> yaml_duration_ms(const YamlNode& node, std::string_view key) {
  if (!node.is_scalar()) return std::unexpected(WatchListError::field("expected text", std::string(key), node.line));
  const std::string_view text = node.text;
  std::string_view number;
  double factor = 1;
  // `ms` has to be tested before `s`, because `500ms` ends in both; the other order would leave
  // `500m` as the number.
  if (text.ends_with("ms")) {
    number = text.substr(0, text.size() - 2);
  } else if (text.ends_with('s')) {
    number = text.substr(0, text.size() - 1);
    factor = 1000;
  } else {
    return std::unexpected(WatchListError::field(
        fmt::format("`{}` needs a unit: `ms` or `s` (for example `500ms`)", text), std::string(key), node.line));
  }
  // Trimming lets a gap stand between number and unit, as in `2 s`, which gives 2000.
  const auto value = korv::yaml::parse_float_text(korv::text::trim_white_space(number));
  // The product is checked too: a finite number of seconds can overflow as milliseconds.
  const double ms = value ? *value * factor : 0;
  // Zero is accepted, negative numbers are not. 1e306 seconds is finite, but 1e309 milliseconds is
  // beyond a double, so it fails on the last test.
  if (!value || !std::isfinite(*value) || *value < 0 || !std::isfinite(ms)) {
    return std::unexpected(WatchListError::field(
        fmt::format("`{}` is not a duration such as `500ms` or `2s`", text), std::string(key), node.line));
  }
  return ms;
}

}  // namespace opc
