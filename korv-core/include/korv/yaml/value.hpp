#pragma once
// The tree that the YAML-subset reader builds: every value carries the line where it starts.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korv::yaml {

struct YamlEntry;

// One value of the tree. Quoted and plain scalars give the same kind: "123" and 123 are both
// the text 123; typing is left to whoever reads a field.
struct YamlValue {
  enum class Kind { Null, Scalar, Mapping, Sequence };

  Kind kind = Kind::Null;
  std::size_t line = 1;           // 1-based; for a collection the line of its first entry
  std::string text;               // Scalar
  std::vector<YamlEntry> entries;  // Mapping, in file order, keys unique
  std::vector<YamlValue> items;    // Sequence, in file order

  static YamlValue null(std::size_t line);
  static YamlValue scalar(std::string text, std::size_t line);
  static YamlValue mapping(std::size_t line);
  static YamlValue sequence(std::size_t line);

  bool is_null() const { return kind == Kind::Null; }
  bool is_scalar() const { return kind == Kind::Scalar; }
  bool is_mapping() const { return kind == Kind::Mapping; }
  bool is_sequence() const { return kind == Kind::Sequence; }

  // The value of a key of a mapping, or nullptr (also for a value that is not a mapping).
  const YamlValue* find(std::string_view key) const;
};

// One key of a mapping with its value. The value's line is the key's line, unless the value is
// a block on the following lines: then it is that block's first line.
struct YamlEntry {
  std::string key;
  YamlValue value;
};

bool operator==(const YamlValue& a, const YamlValue& b);
inline bool operator==(const YamlEntry& a, const YamlEntry& b) { return a.key == b.key && a.value == b.value; }

}  // namespace korv::yaml
