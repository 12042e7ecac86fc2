#pragma once
// The tree of a project file read one significant line at a time, so that it is never whole in
// memory: the root mapping's entries are handed on as they end, and a block sequence under a
// key (the project's sites, tags and pairs) item by item, each item's tree let go once taken.
// The problems and their lines are those of korv::yaml::parse_yaml_lines over the same lines;
// a root that is not a block mapping is kept whole and read by it.
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "korv/yaml/error.hpp"
#include "korv/yaml/lines.hpp"
#include "korv/yaml/value.hpp"

namespace korvel {

// What the entries are handed to, in file order.
class RootEntriesSink {
 public:
  virtual ~RootEntriesSink() = default;
  // The root is a block mapping whose first key stands on `line`.
  virtual void mapping(std::size_t line) = 0;
  // A key of the root mapping, before its value.
  virtual void key(std::string key) = 0;
  // The key's value; for a block sequence, a sequence without items (its line is its first
  // item's), whose items follow.
  virtual void value(korv::yaml::YamlValue value) = 0;
  // The next item of the block sequence of the last value.
  virtual void item(korv::yaml::YamlValue item) = 0;
  // The whole document, when its root is not a block mapping.
  virtual void root(korv::yaml::YamlValue root) = 0;
};

class RootEntries {
 public:
  explicit RootEntries(RootEntriesSink& sink) : sink_(sink) {}

  // The next significant line; nothing more is read once a problem is found.
  void add(korv::yaml::YamlLine line);
  // After the last line: the tree's first problem, if any.
  std::optional<korv::yaml::YamlError> finish();

 private:
  enum class State { start, mapping, whole, failed };
  enum class Pending { none, entry, block, sequence };

  // The line as a line of the root mapping.
  void root_line(korv::yaml::YamlLine line);
  // Ends the entry whose value is not yet known, now that `next` (none at the end of the text)
  // follows it; true when the value is a block that starts with `next`.
  bool end_entry(const korv::yaml::YamlLine* next);
  void end_block();
  void end_item();
  void fail(korv::yaml::YamlError error);

  RootEntriesSink& sink_;
  State state_ = State::start;
  std::optional<korv::yaml::YamlError> error_;
  std::size_t indent_ = 0;  // of the root mapping's keys
  std::unordered_set<std::string> keys_;
  Pending pending_ = Pending::none;
  // The entry whose value is not yet known: its key, line and the text after its ':'.
  std::string entry_key_, entry_text_;
  std::size_t entry_line_ = 0;
  std::size_t sequence_indent_ = 0;  // of the dashes of the block sequence under way
  // The lines of the block value or of the sequence's item under way, or the whole document.
  std::vector<korv::yaml::YamlLine> lines_;
};

}  // namespace korvel
