// The Browse panel's model: flattening, search with its memo, row fields and the search line.
#include "views/browse/browse_panel.hpp"

#include <algorithm>
#include <tuple>

#include <fmt/format.h>

#include "model/texts.hpp"
#include "actions/node_texts.hpp"
#include "korv/text/fold_case.hpp"
#include "korv/text/unicode.hpp"
#include "opc/nodeid/namespace_table.hpp"
#include "model/text/value_text.hpp"
#include "views/items/items_model.hpp"

namespace opc::ui {
namespace {

// Root of the browse tree: i=85 in namespace 0 is the standard Objects folder. address_rows starts
// its walk here, and address_row_fields compares against it to label the root before the index
// holds it.
const NodeId objects_folder = NodeId::numeric(0, 85);

bool contains_lower(std::string_view text, std::string_view query) { return korv::folded_contains(text, query); }

// Tries the label, the browse name and the short NodeId text first, then the nsu= form, which
// takes a conversion. That last form needs an index inside the namespace table: with three
// entries, indexes 1 and 2 are converted, while 0 and 3 end the test with no match.
bool node_matches(const NodeId& id, const IndexedNode& node, std::string_view query,
                  const std::vector<std::string>& namespaces) {
  if (contains_lower(node.label, query) || contains_lower(node.browse_name, query)) return true;
  if (contains_lower(browse_node_text(id), query)) return true;
  if (id.namespace_index == 0 || id.namespace_index >= namespaces.size()) return false;
  const auto portable = to_nsu_form(namespaces, id);
  return portable && contains_lower(expanded_node_id_text(*portable), query);
}

}  // namespace

// Flattens the open part of the tree into rows, parents before children, with an explicit stack
// instead of recursion. The root row is present even with a null index, so the result is never
// empty. A node that is collapsed, or that the index does not hold, keeps its own row but adds no
// children.
std::vector<AddressRow> address_rows(const NodeIndex* index, const std::function<bool(const NodeId&)>& expanded) {
  std::vector<AddressRow> rows;
  std::vector<AddressRow> stack{{objects_folder, 0}};
  while (!stack.empty()) {
    AddressRow row = std::move(stack.back());
    stack.pop_back();
    const IndexedNode* node = nullptr;
    if (index != nullptr && expanded(row.node)) {
      const auto it = index->nodes.find(row.node);
      if (it != index->nodes.end()) node = &it->second;
    }
    // Children go on the stack last to first, so the first one is popped next and its whole
    // subtree comes out before its sibling. For children B and C, C is pushed, then B; the rows
    // read B, B's open descendants, C.
    if (node != nullptr)
      for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
        stack.push_back({*child, row.depth + 1});
    rows.push_back(std::move(row));
  }
  return rows;
}

// No query after filtering means that nothing is being searched: browse_panel_draw then shows the
// tree, and browse_matches returns an empty list instead of matching each node.
std::optional<std::string> browse_query(std::string_view text) {
  std::string query = views::filter_needle(text);
  if (query.empty()) return std::nullopt;
  return query;
}

// Namespace 0 is left out, so the Objects folder reads "i=85" while a node of namespace 2 starts
// with "ns=2;". The same text goes into row IDs, NodePage and ToggleNode, so changing its form
// changes how those identify a node.
std::string browse_node_text(const NodeId& node) {
  if (node.namespace_index == 0) return identifier_text(node.identifier);
  return fmt::format("ns={};{}", node.namespace_index, identifier_text(node.identifier));
}

// Scans the whole index, which is why the panel goes through browse_search_results instead of
// calling this on each frame. `query` is a view into `folded`, so that optional has to outlive the
// loop.
std::vector<NodeId> browse_matches(const NodeIndex& index, std::string_view text,
                                   const std::vector<std::string>& namespaces) {
  const std::optional<std::string> folded = browse_query(text);
  if (!folded) return {};
  const std::string_view query = *folded;
  // A NodeId typed whole finds its node in any of its spellings ("ns=0;i=85", the nsu= form).
  const auto exact = resolve_node_id_text(korv::text::trim_white_space(text), namespaces);
  struct Match {
    std::string path, label, text;
    std::size_t position;
    NodeId node;
  };
  std::vector<Match> found;
  std::size_t position = 0;
  for (const auto& [id, node] : index.nodes) {
    // The exact test is needed beside the substring tests: "ns=0;i=85" is not contained in the row
    // text "i=85", yet it names that node.
    if ((exact && id == *exact) || node_matches(id, node, query, namespaces))
      found.push_back({node.path ? browse_path_text(*node.path) : std::string{}, node.label, browse_node_text(id),
                       position, id});
    ++position;
  }
  // Orders by path, then label, then NodeId text. Nodes without a path carry an empty string and
  // so come first. The position in the index settles remaining ties, because std::sort does not
  // keep equal elements in order.
  std::sort(found.begin(), found.end(), [](const Match& a, const Match& b) {
    return std::tie(a.path, a.label, a.text, a.position) < std::tie(b.path, b.label, b.text, b.position);
  });
  std::vector<NodeId> out;
  out.reserve(found.size());
  for (Match& m : found) out.push_back(std::move(m.node));
  return out;
}

// Reruns the search only when the connection, the index build, the number of namespaces or the raw
// text differs from the last key. The returned reference points into the memo, so its contents
// last until a call with another key replaces them.
const std::vector<NodeId>& browse_search_results(BrowseSearchMemo& memo, const LiveConnection& connection,
                                                 std::string_view text) {
  BrowseSearchMemo::Key key{.connection = connection.id,
                            .revision = connection.node_index ? connection.node_index->build : 0,
                            .namespaces = connection.namespaces ? connection.namespaces->size() : 0,
                            .text = std::string(text)};
  if (memo.key == key) return memo.results;
  memo.results.clear();
  // Without an index the cleared list stands, and that empty answer is stored under the key as
  // well. Revision 0 is used for that case.
  if (connection.node_index) {
    static const std::vector<std::string> none;
    memo.results = browse_matches(*connection.node_index, text, connection.namespaces ? *connection.namespaces : none);
  }
  memo.key = std::move(key);
  ++memo.computed;
  return memo.results;
}

// Counts the results the index still holds, but keeps rows only up to browse_results_shown. The
// rows are positions in `results`, not NodeIds, so they must be read against the same vector.
ShownResults shown_results(const NodeIndex* index, const std::vector<NodeId>& results) {
  ShownResults out;
  if (index == nullptr) return out;
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (!index->nodes.contains(results[i])) continue;
    ++out.matches;
    if (out.rows.size() < browse_results_shown) out.rows.push_back(i);
  }
  return out;
}

// Gives a node only when the text parses as a NodeId and the index does not hold it. With a null
// index, whatever NodeId parses counts as unbrowsed. This lets the panel offer a page for a node
// that no browse has reached.
std::optional<NodeId> unbrowsed_typed_node(const NodeIndex* index, std::string_view text,
                                           const std::vector<std::string>& namespaces) {
  auto typed = resolve_node_id_text(korv::text::trim_white_space(text), namespaces);
  if (!typed || (index != nullptr && index->nodes.contains(*typed))) return std::nullopt;
  return *typed;
}

std::string browse_count_text(std::size_t matches) {
  if (matches == 0) return "No browsed node matches";
  if (matches == 1) return "1 match";
  if (matches <= browse_results_shown) return fmt::format("{} matches", matches);
  return fmt::format("{} matches, the first {} shown", matches, browse_results_shown);
}

// The names returned here are looked up again in glyph_text, which falls back to the box for a
// name it does not list. A new glyph therefore has to be added in both functions.
std::string_view node_class_glyph(const IndexedNode* node) {
  if (node == nullptr) return "box";
  switch (node->node_class) {
    case NodeClass::Object:
      return node->type_name == "FolderType" ? "folder" : "box";
    case NodeClass::Variable:
      return "tag";
    case NodeClass::Method:
      return "function-square";
    case NodeClass::ObjectType:
    case NodeClass::VariableType:
    case NodeClass::ReferenceType:
      return "layers-3";
    case NodeClass::DataType:
      return "braces";
    case NodeClass::View:
      return "eye";
    default:
      return "box";
  }
}

AddressRowFields address_row_fields(const NodeId& id, const IndexedNode* node, bool expanded, bool show_properties) {
  AddressRowFields f;
  f.glyph = std::string(node_class_glyph(node));
  // A parent can list a child before the index has an entry for it. Such a row shows "..." and
  // stays expandable, since nothing yet says that it has no children.
  if (node == nullptr) {
    f.label = id == objects_folder ? "Objects" : "...";
    if (expanded) f.chip_note = "loading";
    f.expandable = true;
    return f;
  }
  f.label = node->label;
  if (node->browse_name != node->label) f.chip_name = node->browse_name;
  // "loading" takes precedence over the type name while an open node waits for its browse.
  // Variables get no type note here.
  if (expanded && !node->browsed) f.chip_note = "loading";
  else if (node->type_name && node->node_class != NodeClass::Variable) f.chip_note = *node->type_name;
  // An unbrowsed node counts as open because its children are unknown; once browsed with none, it
  // becomes a leaf. Methods are leaves regardless, and variables can open only while properties
  // are shown.
  const bool open = !node->browsed || !node->children.empty();
  if (node->node_class == NodeClass::Method) f.expandable = false;
  else if (node->node_class == NodeClass::Variable) f.expandable = show_properties && open;
  else f.expandable = open;
  return f;
}

// `stops` decides what a press does: search_bar sends StopSearch when it is true and SearchServer
// otherwise. Running is the one state that sets it. No state means no search has been recorded, so
// the text says "so far" and the button does not say "again".
ServerSearchLine server_search_line(std::optional<SearchState> state, std::uint64_t entries, std::uint64_t visited,
                                    std::uint64_t depth) {
  const std::string n = number_text(static_cast<double>(entries), 0);
  const std::string done = fmt::format("Searches the {} nodes browsed", n);
  if (!state) {
    return {.text = fmt::format("Searches the {} nodes browsed so far", n), .button = "Search the server",
            .stops = false};
  }
  switch (*state) {
    case SearchState::Running:
      return {.text = fmt::format("Searched {} nodes · depth {}", number_text(static_cast<double>(visited), 0), depth),
              .button = "Stop", .stops = true};
    case SearchState::Complete: return {.text = done, .button = "Search again", .stops = false};
    case SearchState::Truncated:
      return {.text = done + " (the server search stopped at its limit)", .button = "Search again", .stops = false};
    case SearchState::Cancelled:
      return {.text = done + " (the server search was stopped)", .button = "Search again", .stops = false};
    case SearchState::Disconnected:
      return {.text = done + " (the session ended the server search)", .button = "Search again", .stops = false};
  }
  return {.text = done, .button = "Search again", .stops = false};
}

// A null result means that the panel can browse, and it also guarantees a non-null connection,
// which browse_panel_draw relies on when it dereferences the pointer afterwards. The null check
// must stay first, since the later tests read the connection.
std::optional<std::string> browse_hint_text(const LiveConnection* c) {
  if (c == nullptr) return "Pick a server in the explorer to browse its address space.";
  if (c->state != StateCode::Connected) return "Browsing needs an active session. The tree appears when the connection is up.";
  const bool live = std::any_of(c->subscriptions.begin(), c->subscriptions.end(),
                                [](const SubscriptionModel& s) { return s.live; });
  // A session of the engine is browsable before it has a subscription; only the fixture's
  // connections, never connected through the engine, have nothing to browse.
  if (!live && !c->connected)
    return "This server is the fixture's: there is no session to browse. Run Korvel without its capture fixture to "
           "browse the OPC UA simulator.";
  return std::nullopt;
}

}  // namespace opc::ui

// ---- drawing ----
#include <imgui.h>

#include "actions/pages.hpp"
#include "views/browse/node_menu.hpp"
#include "vantry/buttons.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/inputs.hpp"
#include "vantry/paint.hpp"
#include "vantry/text.hpp"
#include "vantry/tree_view.hpp"

namespace opc::ui {
namespace {

// A faint text `indent` pt in from the left, wrapped at `wrap` pt, through the kit's painter.
void faint_line(std::string_view text, float indent, float wrap, float size) {
  const vantry::Palette theme = vantry::kit_theme();
  const vantry::Galley g =
      vantry::kit_layout_wrapped(text, vantry::proportional(size), theme[vantry::Role::text_faint], std::max(1.0f, wrap));
  const vantry::Response area =
      vantry::kit_allocate({indent + g.size.x, g.size.y}, ImGui::GetID(text.data(), text.data() + text.size()),
                           vantry::Sense::hover);
  vantry::paint_galley(vantry::Painter::window(), {area.rect.Min.x + indent, area.rect.Min.y}, g);
}

std::string_view glyph_text(std::string_view name) {
  static constexpr auto folder = vantry::icon_glyph("folder"), box = vantry::icon_glyph("box"),
                        tag = vantry::icon_glyph("tag"), function = vantry::icon_glyph("function-square"),
                        layers = vantry::icon_glyph("layers-3"), braces = vantry::icon_glyph("braces"),
                        eye = vantry::icon_glyph("eye");
  if (name == "folder") return folder.view();
  if (name == "tag") return tag.view();
  if (name == "function-square") return function.view();
  if (name == "layers-3") return layers.view();
  if (name == "braces") return braces.view();
  if (name == "eye") return eye.view();
  return box.view();
}

void search_bar(const LiveConnection& c, std::vector<OpcUiAction>& out) {
  const std::uint64_t entries = c.node_index ? c.node_index->nodes.size() : 0;
  const ServerSearchLine line = server_search_line(c.search_state, entries, c.search_visited, c.search_deepest);
  const vantry::Palette theme = vantry::kit_theme();
  vantry::KitButton button;
  button.label = line.button;
  button.kind = vantry::ButtonKind::quiet;
  button.small = true;
  // One line 30 pt high, ruled off above: the status 12 pt in, cut to one row short of the
  // button, and the button ending 8 pt from the right, centred on the line.
  const vantry::ButtonMeasure measure = vantry::kit_button_layout(button);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const float mid = origin.y + 15;
  // In a 300 pt panel with a 90 pt button, the button starts at 202. The status may then be 182
  // wide and, starting at 12, ends at 194, leaving 8 pt before the button.
  const float button_left = origin.x + width - 8 - measure.width;
  const vantry::Painter painter = vantry::Painter::window();
  painter.hline(origin.x, origin.x + width, origin.y + 0.5f, theme[vantry::Role::separator]);
  vantry::TextJob status;
  status.add(line.text, vantry::proportional(11), theme[vantry::Role::text_faint]);
  const vantry::Galley text =
      vantry::kit_layout(vantry::kit_one_line(std::move(status), std::max(1.0f, button_left - origin.x - 20)));
  vantry::paint_galley(painter, {origin.x + 12, mid - text.size.y / 2}, text);
  ImGui::SetCursorScreenPos({button_left, mid - measure.height / 2});
  if (vantry::kit_button(button).clicked)
    out.push_back(line.stops ? OpcUiAction(action::StopSearch{c.id}) : OpcUiAction(action::SearchServer{c.id}));
  // The cursor was moved freely to place the button, so it is set back to the left edge 30 pt
  // down. The empty item makes ImGui count the full line in the layout whatever the button's
  // height.
  ImGui::SetCursorScreenPos({origin.x, origin.y + 30});
  ImGui::Dummy({width, 0});
}

// Draws one row for either list. With `tree` false the row is a search result: flat, never
// expandable, and noted with its parent's name instead of its type. The connection must not be
// null.
void node_row(const BrowsePanelInput& in, const NodeId& id, std::uint32_t depth, bool tree,
              const std::string& query, std::vector<OpcUiAction>& out) {
  const LiveConnection& c = *in.connection;
  const IndexedNode* node = nullptr;
  if (c.node_index) {
    const auto it = c.node_index->nodes.find(id);
    if (it != c.node_index->nodes.end()) node = &it->second;
  }
  const bool expanded = tree && in.expanded(id);
  const std::string text = browse_node_text(id);
  AddressRowFields f = address_row_fields(id, node, expanded, in.show_properties);
  // A NodeId typed whole that no browse has reached yet is its own row, named by its text.
  if (!tree && node == nullptr) f.label = text;
  if (!tree) {
    f.expandable = false;
    f.chip_note.reset();
    // The parent is the last step but one of the path: for Objects, Server, ServerStatus the size
    // is 3 and index 1 gives Server. The size test comes first because the subtraction is unsigned
    // and would wrap on a shorter path.
    if (node != nullptr && node->path && node->path->size() >= 2 && (*node->path)[node->path->size() - 2].name)
      f.chip_note = *(*node->path)[node->path->size() - 2].name;
  }
  std::vector<vantry::TreeTrailItem> trail;
  if (f.chip_name) trail.push_back({.kind = vantry::TrailKind::mono_text, .colour = {}, .text = *f.chip_name, .text2 = {}});
  if (f.chip_note) trail.push_back({.kind = vantry::TrailKind::faint_text, .colour = {}, .text = *f.chip_note, .text2 = {}});
  const Page page = NodePage{c.id, text};
  vantry::TreeRow row;
  row.icon = glyph_text(f.glyph);
  row.label = f.label;
  row.trail = trail;
  row.filter = query;
  row.depth = depth;
  row.selected = page_row_selected(in.active, page);
  row.more = true;
  row.expander = !f.expandable ? vantry::Expander::leaf : expanded ? vantry::Expander::expanded : vantry::Expander::collapsed;
  // Built from the connection and NodeId instead of the row number, so the ImGui ID stays with the
  // node when rows above it open or close.
  const std::string row_id = "browse:" + c.id + ":" + text;
  const vantry::TreeRowResponse r = vantry::tree_show(ImGui::GetID(row_id.c_str()), row);
  // A row with an expander toggles on click and a leaf opens its page. Results had `expandable`
  // cleared above, so a click on one opens the page.
  if (r.row.clicked) {
    if (f.expandable) {
      out.push_back(action::ToggleNode{c.id, text});
    } else {
      out.push_back(action::OpenPage{page});
    }
  }
  // The path goes through "%s" because it holds names from the server, and a percent sign in one
  // would otherwise be read as a format directive.
  if (!tree && r.row.hovered && node != nullptr && node->path && !node->path->empty())
    ImGui::SetTooltip("%s", browse_path_text(*node->path).c_str());
  const std::vector<MenuEntry> entries = node_menu_entries(c, id, node);
  draw_row_menu(entries, r.row, false, out);
  if (r.more) draw_row_menu(entries, *r.more, true, out);
}

// Calls `draw` only for the rows in view, which keeps long lists cheap. The clipper works out
// positions from one fixed height, so each index must draw exactly one tree row of that height
// plus the item spacing. A `max_height` of 0 lets the child take the remaining space.
template <class Draw>
void clipped(const char* id, std::size_t count, float max_height, Draw&& draw) {
  const float row = vantry::kTreeRowHeight + ImGui::GetStyle().ItemSpacing.y;
  ImGui::BeginChild(id, {0, max_height}, false);
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(count), row);
  while (clipper.Step())
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) draw(static_cast<std::size_t>(i));
  clipper.End();
  ImGui::EndChild();
}

}  // namespace

// Draws from the input and reports changes as actions. An edit in the field is sent as
// SetSpaceSearch, while the rest of this frame still works from `in.search`, so list, count and
// Enter agree on one text.
void browse_panel_draw(const BrowsePanelInput& in, std::vector<OpcUiAction>& out) {
  if (const auto hint = browse_hint_text(in.connection)) {
    ImGui::Dummy({0, 10});
    faint_line(*hint, 12, ImGui::GetContentRegionAvail().x - 24, 12);
    return;
  }
  const LiveConnection& c = *in.connection;
  std::string typed = in.search;
  const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                     ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
  const vantry::Response field =
      vantry::kit_lookup_field(typed, "Browse name, NodeId", ImGui::GetContentRegionAvail().x);
  // Enter may end the editing and take the focus away in the same frame, so a field that has just
  // lost focus counts too.
  const bool entered = enter && (field.focused || field.lost_focus);
  if (typed != in.search) {
    out.push_back(action::SetSpaceSearch{typed});
  }
  const float limited = std::max(24.0f, ImGui::GetContentRegionAvail().y - 30);
  const auto query = browse_query(in.search);
  if (!query) {
    const std::vector<AddressRow> rows = address_rows(c.node_index.get(), in.expanded);
    // In the tree view the search line appears only while a server search runs, so that it can be
    // stopped. Its 30 pt are then held back from the tree; otherwise the tree fills the panel.
    const bool running = c.search_state == SearchState::Running;
    clipped("browse-tree", rows.size(), running ? limited : 0.0f,
            [&](std::size_t i) { node_row(in, rows[i].node, rows[i].depth, true, {}, out); });
    if (running) search_bar(c, out);
    return;
  }
  const std::vector<NodeId>& results = browse_search_results(in.memo, c, in.search);
  const ShownResults shown = shown_results(c.node_index.get(), results);
  static const std::vector<std::string> no_namespaces;
  const std::optional<NodeId> unbrowsed =
      unbrowsed_typed_node(c.node_index.get(), in.search, c.namespaces ? *c.namespaces : no_namespaces);
  // A typed but unbrowsed node takes row 0 and shifts the matches down by one. With no other
  // match, the count becomes 0 + 1, the line says "1 match" and Enter opens that node.
  const std::size_t first = unbrowsed ? 1 : 0;
  faint_line(browse_count_text(shown.matches + first), 0, ImGui::GetContentRegionAvail().x - 24, 11);
  // The list leaves the server-search line its 30 pt under what the count line took.
  const float results_height = std::max(24.0f, ImGui::GetContentRegionAvail().y - 30);
  // Enter opens the one node found.
  if (entered && shown.matches + first == 1)
    out.push_back(action::OpenPage{NodePage{c.id, browse_node_text(unbrowsed ? *unbrowsed : results[shown.rows[0]])}});
  clipped("browse-results", shown.rows.size() + first, results_height, [&](std::size_t i) {
    if (i < first) node_row(in, *unbrowsed, 0, false, *query, out);
    else node_row(in, results[shown.rows[i - first]], 0, false, *query, out);
  });
  search_bar(c, out);
}

}  // namespace opc::ui
