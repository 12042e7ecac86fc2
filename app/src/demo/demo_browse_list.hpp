#pragma once
// The sample browse list of a demo front end: a fixed address space or topic tree shown as the
// kit's browse list; a double-click on a leaf explains that browsing needs the protocol's own
// front end.
#include <span>
#include <string_view>
#include <vector>

#include "korv/records.hpp"
#include "vantry/browse_list.hpp"

namespace korvel {

// The note of the notice a double-clicked leaf gives.
inline constexpr std::string_view browse_list_note = "Demo protocol: browsing needs the real front end.";

// Draws the list at the cursor; a double-click on a leaf queues a notice on `requests`.
void demo_browse_list(std::span<const vantry::BrowseNode> nodes, std::string_view query, korv::ProtocolKind kind,
                      std::vector<korv::WorkbenchRequest>& requests, std::string_view search_text);

}  // namespace korvel
