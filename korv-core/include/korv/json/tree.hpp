#pragma once
// A JSON text read whole into a tree whose every value knows the bytes it came from, for the
// stores that must name the line and column of the first fault in a file.
//
// Usage:
//   auto tree = korv::json::parse_tree(text, {.max_depth = 64});
//   if (!tree) return tree.error().text(text);        // "... at line L column C"
//   ... read tree->... with the typed helpers of korv/json/record.hpp ...
//
// The reader is nlohmann-json's SAX parser (no JSON grammar of our own). On top of it the tree
// refuses a key given twice in one object ("duplicate field `k`"), a nesting deeper than the
// caller's limit, and a byte-order mark; any unexpected end is "EOF while parsing a value",
// text after the top value "trailing characters", and every other syntax fault keeps
// nlohmann's own words without its prefix and position.
//
// Positions count bytes. A fault's position is the count of bytes up to and including the
// byte where it was found: the last byte of a scalar, the opening bracket of a value of the
// wrong kind, the closing bracket of a record with a missing field, the closing quote of a
// duplicated key. Values converted from an nlohmann value carry no position; their faults are
// bare messages.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace korv::json {

// A fault in a JSON text or in a value read from one.
struct Error {
  std::string message;
  // Bytes up to and including the fault's byte; 0 when nothing was read; none for a value
  // that did not come from a text.
  std::optional<std::size_t> at;

  // The message, then " at line L column C" when the fault has a position: L counts the line
  // feeds before it from 1, C the bytes after the last of them (so the fault's byte itself is
  // column C, and an empty text gives column 0).
  std::string text(std::string_view source) const;
  bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;

struct Member;

struct Value {
  enum class Kind : std::uint8_t { Null, Bool, Integer, Unsigned, Float, String, Object, Array };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t integer = 0;    // Integer: a negative whole number (or -0)
  std::uint64_t unsigned_ = 0;  // Unsigned
  double number = 0;           // Float
  std::string string;
  std::vector<Member> members;  // Object, in text order
  std::vector<Value> elements;  // Array
  // Byte offsets in the source text: the first byte (containers only) and the last byte.
  std::optional<std::size_t> first;
  std::optional<std::size_t> last;

  bool is_container() const { return kind == Kind::Object || kind == Kind::Array; }
  // The first member with this key, nullptr when none.
  const Value* find(std::string_view key) const;
  // Where a fault found in this value points: its opening bracket, or its last byte.
  std::optional<std::size_t> fault_at() const;
  // Where a fault found at this container's end points: its closing bracket.
  std::optional<std::size_t> end_at() const;
};

struct Member {
  std::string key;
  std::optional<std::size_t> key_last;  // the key's closing quote
  Value value;
};

struct ParseOptions {
  std::size_t max_depth = 128;  // containers inside each other, the top one counting as 1
  // The fault at the first container past the limit.
  std::string_view depth_message = "recursion limit exceeded";
  // A key given twice in one object is kept, both members in text order, for the record
  // reader to refuse where it maps that key and to skip where it does not.
  bool keys_repeat = false;
};

// Reads the whole text; the first syntax fault, duplicate key (unless `keys_repeat`) or nesting
// past the limit fails it.
Result<Value> parse_tree(std::string_view text, const ParseOptions& options = {});

// The same tree from an nlohmann value, without positions; a nesting past the limit fails.
Result<Value> from_nlohmann(const nlohmann::json& value, const ParseOptions& options = {});

}  // namespace korv::json
