#pragma once
// A browse list: a fixed tree of nodes (an address space, a topic tree) shown as tree rows and
// filtered by a search text into a flat list of the nodes whose label matches.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantry/tree_view.hpp"

namespace vantry {

struct BrowseNode {
  std::string glyph;
  std::uint64_t depth = 0;
  Expander expander = Expander::leaf;  // shown closed or open, or a leaf
  std::string label;
};

// The query a search text gives: white space (in the Unicode sense) at both ends removed,
// then case-folded (`korv::fold_case`).
std::string browse_query(std::string_view search_text);

// The indices of the nodes shown for a query (a browse_query; empty shows all): those whose
// folded label contains it.
std::vector<std::size_t> browse_list_rows(std::span<const BrowseNode> nodes, std::string_view query);

// Draws the rows the query keeps at the cursor, with the query emphasised in each label, in
// the monospace face when `mono`; "Nothing matches “…”." when none is kept. Gives the index
// of a leaf that was double-clicked this frame.
std::optional<std::size_t> kit_browse_list(const char* id, std::span<const BrowseNode> nodes,
                                           std::string_view query, bool mono, std::string_view search_text);

}  // namespace vantry
