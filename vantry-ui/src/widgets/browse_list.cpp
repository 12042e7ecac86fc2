/*
 * Shows tree nodes filtered by a search text and returns the leaf that was double-clicked, if
 * there is one. browse_query prepares the text, and its result is what the row filter and the
 * highlighting expect as query.
 */
#include "vantry/browse_list.hpp"

#include <fmt/format.h>

#include "korv/text/fold_case.hpp"
#include "korv/text/unicode.hpp"
#include "vantry/text.hpp"

namespace vantry {

std::string browse_query(std::string_view search_text) {
  return korv::fold_case(korv::text::trim_white_space(search_text));
}

// Returns indices into nodes in their original order. Each label is tested by itself, so a
// matching child can appear without its parent.
std::vector<std::size_t> browse_list_rows(std::span<const BrowseNode> nodes, std::string_view query) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (korv::folded_contains(nodes[i].label, query)) out.push_back(i);
  return out;
}

std::optional<std::size_t> kit_browse_list(const char* id, std::span<const BrowseNode> nodes,
                                           std::string_view query, bool mono, std::string_view search_text) {
  std::optional<std::size_t> opened;
  const std::vector<std::size_t> rows = browse_list_rows(nodes, query);
  for (std::size_t i : rows) {
    const BrowseNode& node = nodes[i];
    TreeRow row;
    row.icon = node.glyph;
    row.label = node.label;
    row.mono = mono;
    row.depth = node.depth;
    row.expander = node.expander;
    row.guides = true;
    row.filter = query;
    // The ID uses the node's own index, not its place among the filtered rows, so it stays the
    // same while the user types.
    TreeRowResponse r = tree_show(kit_id(id, static_cast<int>(i)), row);
    if (node.expander == Expander::leaf && r.row.double_clicked) opened = i;
  }
  if (rows.empty())
    kit_caption_line(fmt::format("Nothing matches \xE2\x80\x9C{}\xE2\x80\x9D.", korv::text::trim_white_space(search_text)));
  return opened;
}

}  // namespace vantry
