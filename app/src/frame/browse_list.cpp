/*
 * Filters a fixed list of nodes by a query and draws the matches as tree rows. The search text
 * goes through browse_query first, since the matching lower-cases the labels but takes the query
 * as it is.
 */
#include "frame/browse_list.hpp"

#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/text.hpp"
#include "vantry/tree_view.hpp"

namespace korvel {
namespace {

std::string_view trim_blanks(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string browse_query(std::string_view search_text) {
  return korv::text::ascii_lower(trim_blanks(search_text));
}

// Returns indices into the full list, in its order. A match does not bring its parent nodes along.
std::vector<std::size_t> browse_list_rows(std::span<const BrowseNode> nodes, std::string_view query) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (query.empty() || korv::text::ascii_lower(nodes[i].label).find(query) != std::string::npos) out.push_back(i);
  return out;
}

void demo_browse_list(std::span<const BrowseNode> nodes, std::string_view query, korv::ProtocolKind kind,
                      std::vector<korv::WorkbenchRequest>& requests, std::string_view search_text) {
  const std::vector<std::size_t> rows = browse_list_rows(nodes, query);
  for (std::size_t i : rows) {
    const BrowseNode& node = nodes[i];
    vantry::TreeRow row;
    row.icon = node.glyph;
    row.label = node.label;
    row.mono = kind == korv::kind_mqtt;
    row.depth = node.depth;
    row.expander = node.expander;
    row.guides = true;
    row.filter = query;
    // The id comes from the node's own index, not its place among the matches, so a row keeps its
    // identity while the filter changes.
    vantry::TreeRowResponse r = vantry::tree_show(vantry::kit_id("demo-browse-row", static_cast<int>(i)), row);
    if (node.expander == vantry::Expander::leaf && r.row.double_clicked)
      requests.push_back(korv::request::Notice{node.label, std::string(browse_list_note),
                                               std::string(vantry::icon_glyph("info").view()), korv::ToastKind::by_glyph});
  }
  // Quotes the search text as typed, without its outer blanks, rather than the lower-cased query.
  if (rows.empty())
    vantry::kit_caption_line(fmt::format("Nothing matches \xE2\x80\x9C{}\xE2\x80\x9D.", trim_blanks(search_text)));
}

}  // namespace korvel
