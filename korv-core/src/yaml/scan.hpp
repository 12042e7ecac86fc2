#pragma once
// Small scanning helpers of the YAML-subset reader.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "korv/text/unicode.hpp"
#include "korv/yaml/lines.hpp"
#include "korv/yaml/progress.hpp"

namespace korv::yaml::detail {

// split_yaml_lines, also noting in `line_starts` (when given) the byte where every
// progress_every-th line of the text starts, from line 1 on, for the tree's reports.
std::expected<std::vector<YamlLine>, YamlError> split_lines(std::string_view text, ReadProgress* progress,
                                                            std::vector<std::uint64_t>* line_starts);

// Moves `pos` past White_Space characters.
inline void skip_white_space(std::string_view text, std::size_t& pos) {
  while (pos < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      if (b == ' ' || (b >= 0x09 && b <= 0x0D)) {
        ++pos;
        continue;
      }
      return;
    }
    const auto ch = text::decode_utf8_at(text, pos);
    if (!ch.valid || !text::is_white_space(ch.code)) return;
    pos += ch.length;
  }
}

// Whether only White_Space follows `pos`.
inline bool only_white_space_after(std::string_view text, std::size_t pos) {
  skip_white_space(text, pos);
  return pos >= text.size();
}

}  // namespace korv::yaml::detail

#include <string>
#include <unordered_set>
#include <vector>

#include "korv/yaml/value.hpp"

namespace korv::yaml::detail {

// The keys of one mapping being built: a linear search while the mapping is small, a hash set
// once it grows, so that a mapping of many keys stays linear to read.
class KeySet {
 public:
  bool contains(const std::vector<YamlEntry>& entries, const std::string& key) {
    if (entries.size() < 16) {
      for (const auto& e : entries) {
        if (e.key == key) return true;
      }
      return false;
    }
    while (indexed_ < entries.size()) set_.insert(entries[indexed_++].key);
    return set_.contains(key);
  }

 private:
  std::unordered_set<std::string> set_;
  std::size_t indexed_ = 0;
};

}  // namespace korv::yaml::detail
