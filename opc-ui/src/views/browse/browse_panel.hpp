#pragma once
// The Browse side panel's model: the browsed address space flattened from Objects, the search
// over the browsed nodes with its cached result list, the row fields and the server-search line.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.hpp"

namespace opc::ui {

inline constexpr std::size_t browse_results_shown = 300;

struct AddressRow {
  NodeId node;
  std::uint32_t depth = 0;
};
// The tree in pre-order from Objects (depth 0); an expanded node the index holds is descended
// into, its children in the server's order.
std::vector<AddressRow> address_rows(const NodeIndex* index, const std::function<bool(const NodeId&)>& expanded);

// The query of a search text: trimmed of White_Space and case-folded; none for tree mode.
std::optional<std::string> browse_query(std::string_view text);

// "ns=2;s=Intake" for namespace 2, "i=85" for namespace 0.
std::string browse_node_text(const NodeId& node);

// The browsed nodes matching the search text, caseless (display name, browse name, NodeId
// text, nsu= form), or whose NodeId the whole text spells; sorted by browse path, display name
// and NodeId text. Nothing for a text of white space.
std::vector<NodeId> browse_matches(const NodeIndex& index, std::string_view text,
                                   const std::vector<std::string>& namespaces);

// The result list kept for a key of connection, index revision, namespace count and typed text.
struct BrowseSearchMemo {
  struct Key {
    std::string connection;
    std::uint64_t revision = 0;
    std::size_t namespaces = 0;
    std::string text;
    friend bool operator==(const Key&, const Key&) = default;
  };
  std::optional<Key> key;
  std::vector<NodeId> results;
  std::uint64_t computed = 0;  // how many times the list was made
};
const std::vector<NodeId>& browse_search_results(BrowseSearchMemo& memo, const LiveConnection& connection,
                                                 std::string_view text);

// The positions in a cached result list whose nodes the index still holds (the list is kept
// while its key stands, and a node may leave the index meanwhile): how many remain, and the
// first `browse_results_shown` of them, in order.
struct ShownResults {
  std::size_t matches = 0;
  std::vector<std::size_t> rows;
};
ShownResults shown_results(const NodeIndex* index, const std::vector<NodeId>& results);

// A whole NodeId typed ("ns=2;s=Pump", the nsu= form) that the index does not hold: a node no
// browse has reached yet, which the search still offers to open.
std::optional<NodeId> unbrowsed_typed_node(const NodeIndex* index, std::string_view text,
                                           const std::vector<std::string>& namespaces);

// "No browsed node matches", "1 match", "12 matches", "301 matches, the first 300 shown".
std::string browse_count_text(std::size_t matches);

struct AddressRowFields {
  std::string label;
  std::string glyph;
  std::optional<std::string> chip_name;  // kind 1: the browse name when it differs
  std::optional<std::string> chip_note;  // kind 0: "loading" or the type name
  bool expandable = false;
};
// A tree row's fields; `node` is none when the index does not hold the row's node.
AddressRowFields address_row_fields(const NodeId& id, const IndexedNode* node, bool expanded, bool show_properties);
// The glyph name of a node class (and type name): folder, box, tag, function-square, ...
std::string_view node_class_glyph(const IndexedNode* node);

struct ServerSearchLine {
  std::string text;
  std::string button;
  bool stops = false;  // the button stops a running search, else it starts one
};
// The line by the search state (none: no search yet), the index's entry count, and the running
// search's visited count and depth.
ServerSearchLine server_search_line(std::optional<SearchState> state, std::uint64_t entries, std::uint64_t visited,
                                    std::uint64_t depth);

// The hint shown instead of the tree, when the connection cannot be browsed.
std::optional<std::string> browse_hint_text(const LiveConnection* connection);

}  // namespace opc::ui

#include "korv/records.hpp"
#include "actions/ui_action.hpp"

namespace opc::ui {

struct BrowsePanelInput {
  const LiveConnection* connection = nullptr;
  const std::string& search;
  const std::function<bool(const NodeId&)>& expanded;
  bool show_properties = false;
  const std::optional<korv::TabRef>& active;
  BrowseSearchMemo& memo;
};
// Draws the panel for one frame: the hint, or the search field, the tree or the results, and
// the server-search line; every click becomes an action appended to `out`.
void browse_panel_draw(const BrowsePanelInput& in, std::vector<OpcUiAction>& out);

}  // namespace opc::ui
