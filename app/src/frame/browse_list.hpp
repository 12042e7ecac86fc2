#pragma once
// The sample browse list of a demo front end: a fixed address space or topic tree shown as tree
// rows, filtered by the search text into a flat list; a double-click on a leaf explains that
// browsing needs the protocol's own front end.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korv/records.hpp"
#include "vantry/tree_view.hpp"

namespace korvel {

struct BrowseNode {
  std::string glyph;
  std::uint64_t depth = 0;
  vantry::Expander expander = vantry::Expander::leaf;  // shown closed or open, or a leaf
  std::string label;
};

// The note of the notice a double-clicked leaf gives.
inline constexpr std::string_view browse_list_note = "Demo protocol: browsing needs the real front end.";

// The indices of the nodes shown for a query (trimmed, ASCII lower-cased; empty shows all).
std::vector<std::size_t> browse_list_rows(std::span<const BrowseNode> nodes, std::string_view query);

// The query a search text gives: blanks at both ends removed, ASCII letters lower-cased.
std::string browse_query(std::string_view search_text);

// Draws the list at the cursor; a double-click on a leaf queues a notice on `requests`.
void demo_browse_list(std::span<const BrowseNode> nodes, std::string_view query, korv::ProtocolKind kind,
                      std::vector<korv::WorkbenchRequest>& requests, std::string_view search_text);

}  // namespace korvel
