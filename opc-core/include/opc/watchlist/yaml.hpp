#pragma once
// The YAML subset of watch lists, on the shared reader of korv-core: the line pass, the tree,
// the accessors that read fields out of it, and the one error value of every watch-list reader
// and of the writer.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "korv/yaml/error.hpp"
#include "korv/yaml/lines.hpp"
#include "korv/yaml/value.hpp"

namespace opc {

using YamlLine = korv::yaml::YamlLine;
using YamlNode = korv::yaml::YamlValue;
using YamlEntry = korv::yaml::YamlEntry;

// The first problem found in a watch list. Its text always starts with "line " and the line.
struct WatchListError {
  struct Syntax {  // "line {line}: {message}"
    std::string message;
    std::size_t line = 0;
    friend bool operator==(const Syntax&, const Syntax&) = default;
  };
  struct Unsupported {  // "line {line}: {what} is not supported in a watch list"
    std::string what;
    std::size_t line = 0;
    friend bool operator==(const Unsupported&, const Unsupported&) = default;
  };
  struct Missing {  // "line {line}: `{key}` is missing"
    std::string key;
    std::size_t line = 0;
    friend bool operator==(const Missing&, const Missing&) = default;
  };
  struct Field {  // "line {line}: `{key}`: {message}"
    std::string message;
    std::string key;
    std::size_t line = 0;
    friend bool operator==(const Field&, const Field&) = default;
  };
  struct Version {  // "line {line}: watch-list version {version} is not supported (...)"
    std::uint32_t version = 0;
    std::size_t line = 0;
    friend bool operator==(const Version&, const Version&) = default;
  };

  std::variant<Syntax, Unsupported, Missing, Field, Version> error;

  static WatchListError syntax(std::string message, std::size_t line) { return {Syntax{std::move(message), line}}; }
  static WatchListError unsupported(std::string what, std::size_t line) {
    return {Unsupported{std::move(what), line}};
  }
  static WatchListError missing(std::string key, std::size_t line) { return {Missing{std::move(key), line}}; }
  static WatchListError field(std::string message, std::string key, std::size_t line) {
    return {Field{std::move(message), std::move(key), line}};
  }
  static WatchListError version_not_supported(std::uint32_t version, std::size_t line) {
    return {Version{version, line}};
  }
  // The shared reader's error in watch-list words.
  static WatchListError from_yaml(const korv::yaml::YamlError& e);

  std::size_t line() const;
  std::string text() const;
  friend bool operator==(const WatchListError&, const WatchListError&) = default;
};

// The significant lines of a watch list's text (see korv::yaml::split_yaml_lines).
std::expected<std::vector<YamlLine>, WatchListError> split_yaml_lines(std::string_view text);

// The tree of the lines: Null on line 1 when there are none; a line left after the root block
// is "unexpected indentation or text after the document".
std::expected<YamlNode, WatchListError> parse_yaml_document(std::vector<YamlLine> lines);

// The block starting at lines[cursor] whose lines sit at `indent`, and the block sequence
// there; both move `cursor` past what they read.
std::expected<YamlNode, WatchListError> parse_yaml_block(std::vector<YamlLine>& lines, std::size_t& cursor,
                                                         std::size_t indent);
std::expected<YamlNode, WatchListError> parse_yaml_sequence(std::vector<YamlLine>& lines, std::size_t& cursor,
                                                            std::size_t indent);

// ---- accessors; `key` names the field being read and goes into the error ----

// The value of the key, or nullptr when the key is absent or its value is Null.
const YamlNode* yaml_lookup(const YamlNode& mapping, std::string_view key);
// The value, or Missing (key, the mapping's line) when absent or Null.
std::expected<const YamlNode*, WatchListError> yaml_get_required(const YamlNode& mapping, std::string_view key);
// The value when it is a Mapping; Missing when absent or Null; "expected a mapping" otherwise.
std::expected<const YamlNode*, WatchListError> yaml_get_mapping(const YamlNode& mapping, std::string_view key);
// The value of "items" of whatever kind, Null included; Missing only when the key is absent.
std::expected<const YamlNode*, WatchListError> yaml_items_node(const YamlNode& mapping);

// A scalar's text; "expected text" for any other kind.
std::expected<std::string, WatchListError> yaml_text_value(const YamlNode& node, std::string_view key);
// A scalar of ASCII digits (a "+" allowed in front) below 2^32.
std::expected<std::uint32_t, WatchListError> yaml_uint_value(const YamlNode& node, std::string_view key);
// A scalar "<number>ms" or "<number>s" in milliseconds; the number is finite and not negative.
std::expected<double, WatchListError> yaml_duration_ms(const YamlNode& node, std::string_view key);

}  // namespace opc
