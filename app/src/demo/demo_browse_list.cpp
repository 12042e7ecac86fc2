/*
 * Draws the demo's browse list and answers an opened row with a notice carrying its label and a
 * fixed note, queued as a workbench request for the caller to handle.
 */
#include "demo/demo_browse_list.hpp"

#include <string>

#include "vantry/kit_fonts.hpp"

namespace korvel {

void demo_browse_list(std::span<const vantry::BrowseNode> nodes, std::string_view query, korv::ProtocolKind kind,
                      std::vector<korv::WorkbenchRequest>& requests, std::string_view search_text) {
  const auto opened = vantry::kit_browse_list("demo-browse-row", nodes, query, kind == korv::kind_mqtt, search_text);
  if (!opened) return;
  // The result is an index into the nodes passed in.
  requests.push_back(korv::request::Notice{nodes[*opened].label, std::string(browse_list_note),
                                           std::string(vantry::icon_glyph("info").view()), korv::ToastKind::by_glyph});
}

}  // namespace korvel
