/*
 * Maps tag ids to pointers into the caller's vector, which must stay alive and unmoved while the
 * index is used.
 */
#include "korv/tag_index.hpp"

namespace korv {

TagIndex::TagIndex(const std::vector<Tag>& tags) {
  by_id_.reserve(tags.size());
  // For a duplicate id the first tag wins.
  for (const Tag& tag : tags) by_id_.try_emplace(tag.id, &tag);
}

const Tag* TagIndex::find(std::string_view id) const {
  auto it = by_id_.find(id);
  return it == by_id_.end() ? nullptr : it->second;
}

}  // namespace korv
