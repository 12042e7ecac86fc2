// An index of a tag list by id, for callers that look up many ids in one pass.
#pragma once

#include <string_view>
#include <unordered_map>
#include <vector>

#include "korv/records.hpp"

namespace korv {

// Finds what find_tag_by_id finds (the first tag with the id) in constant time. It points into
// the list it was built from, so it lives no longer than that list stays unchanged.
class TagIndex {
 public:
  explicit TagIndex(const std::vector<Tag>& tags);
  const Tag* find(std::string_view id) const;

 private:
  std::unordered_map<std::string_view, const Tag*> by_id_;
};

}  // namespace korv
