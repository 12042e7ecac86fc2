#pragma once
// The YAML subset that Korvel's own files use: block mappings and block sequences by
// indentation, one-line flow mappings and flow sequences, plain, single-quoted and
// double-quoted one-line scalars, and comments. Tags, anchors, aliases, block scalars,
// multi-line scalars and second documents are refused with the line they stand on.
//
// parse_yaml_document runs the line pass over the whole text first and builds the tree after,
// so a problem of the line pass (a tab on line 40) is reported before a structural problem
// found later (on line 3). Only the first problem is reported.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv/yaml/error.hpp"
#include "korv/yaml/lines.hpp"
#include "korv/yaml/progress.hpp"
#include "korv/yaml/value.hpp"

namespace korv::yaml {

// The whole document. No significant line gives Null on line 1. With `progress`, both passes
// report the bytes they have passed and stop with reading_stopped once asked to.
std::expected<YamlValue, YamlError> parse_yaml_document(std::string_view text, ReadProgress* progress = nullptr);

// The tree of lines already split by split_yaml_lines (which must not be empty).
std::expected<YamlValue, YamlError> parse_yaml_lines(std::vector<YamlLine> lines);

// The block that starts at lines[cursor] and whose lines sit at `indent` (a mapping, a block
// sequence or a single value); `cursor` moves past the lines it used. `depth` counts the
// collections around the block. Items of a block sequence are read in place: their line's text
// and indent are rewritten to the part after the dash. A cursor at the end gives Null.
std::expected<YamlValue, YamlError> parse_yaml_block(std::vector<YamlLine>& lines, std::size_t& cursor,
                                                     std::size_t indent, std::size_t depth = 0);

// The block sequence whose "-" items start at lines[cursor] and sit at `indent`; `cursor` moves
// past it. The first line that is not an item at `indent` ends it.
std::expected<YamlValue, YamlError> parse_yaml_sequence(std::vector<YamlLine>& lines, std::size_t& cursor,
                                                        std::size_t indent, std::size_t depth = 0);

// ---- the pieces, exposed for the readers' tests ----

// "-" alone or a text starting with "- ".
bool is_sequence_item(std::string_view text);

// A line's key and the value text after the ':' (trimmed at its start, possibly empty).
struct KeyValue {
  std::string key;
  std::string value;
};
// nullopt when the line holds no key; an error for a bad quoted key, an empty key or a key
// that starts with a tag, anchor, alias or block-scalar indicator.
std::expected<std::optional<KeyValue>, YamlError> split_key_value(std::string_view text, std::size_t line);

// The value written after a key or a dash on one line: a quoted scalar, a flow collection,
// null ("null", "~") or a plain scalar. `depth` counts the collections around it.
std::expected<YamlValue, YamlError> parse_inline_value(std::string_view text, std::size_t line,
                                                       std::size_t depth = 0);

// A quoted scalar at the start of `text` (which starts with ' or "): its text and the byte
// position right after the closing quote.
struct QuotedScalar {
  std::string text;
  std::size_t end = 0;
};
std::expected<QuotedScalar, YamlError> parse_quoted_scalar(std::string_view text, std::size_t line);

// One flow value starting at byte `pos` of a line's text (white space before it skipped);
// `pos` moves past it. `depth` counts the collections around it.
std::expected<YamlValue, YamlError> parse_flow_value(std::string_view text, std::size_t& pos,
                                                     std::size_t line, std::size_t depth = 0);

// A plain scalar inside a flow collection, from `pos` (moved past it), trimmed. In value mode it
// runs to the next ',', ']' or '}'; in key mode it also stops at a ':' followed by White_Space,
// ',', ']', '}' or the end. An empty text gives "a value was expected".
std::expected<std::string, YamlError> read_flow_plain(std::string_view text, std::size_t& pos,
                                                      std::size_t line, bool key_mode);

// The Unsupported "what" for a text starting with '!', '&', '*', '>' or '|', else nullptr.
const char* indicator_refusal(std::string_view text);

}  // namespace korv::yaml
