// The explorer children of an MQTT connection: the rows drawn with the kit's tree, the gateway
// findings on Sparkplug rows, the search, the edge-node menu and the payload notation.
#include "explorer/explorer_children.hpp"

#include <fmt/format.h>

#include <array>

#include "imgui.h"
#include "imgui_internal.h"
#include "explorer/explorer_rows.hpp"
#include "explorer/row_menu.hpp"
#include "mqtt/engine/queries.hpp"
#include "mqtt/sparkplug/topic.hpp"
#include "views/common/glyph.hpp"
#include "vantry/rows.hpp"
#include "vantry/theme.hpp"
#include "vantry/tree_view.hpp"

namespace mqtt::ui {
namespace {

// Draws a connection's explorer rows and turns clicks into requests appended to a list, which the
// caller carries out. The rows are rebuilt from the session on each draw, marked with the pair
// findings, then filtered by the search, in that order. The remaining functions answer whether
// there are rows to show or match, and translate the payload view to and from the shell's option
// values.
vantry::TrailKind badge_style(RowCell::Kind kind) {
  using vantry::TrailKind;
  switch (kind) {
    case RowCell::Kind::plain: return TrailKind::mono_text;
    case RowCell::Kind::quiet: return TrailKind::faint_text;
    case RowCell::Kind::warn: return TrailKind::warning_glyph_label;
    case RowCell::Kind::alert: return TrailKind::warning_text;
    case RowCell::Kind::mismatch: return TrailKind::danger_glyph_label;
  }
  // Fallback for a kind without a case above; it is drawn like a plain one.
  return TrailKind::mono_text;
}

struct PayloadNotation {
  PayloadView view;
  const char* value;
  const char* label;
};
// The order matters: options are offered in it, and the first entry is the default choice. The
// value strings are the keys choose_payload_notation matches against.
constexpr std::array<PayloadNotation, 3> notations = {
    {{PayloadView::decoded, "decoded", "Decoded"}, {PayloadView::text, "text", "Text"}, {PayloadView::hex, "hex", "Hex"}}};

}  // namespace

// Relies on tree order: a Sparkplug row at depth 3 is an edge node, and item rows at other depths
// are devices of the last node passed. Device rows met before a node are skipped.
void add_pair_cells(std::vector<ExplorerRow>& rows, const std::vector<PairResult>& findings, std::string_view connection) {
  std::optional<std::string> node;
  for (auto& row : rows) {
    if (row.page != PageKind::sparkplug || !row.item) continue;
    std::optional<std::string> device;
    if (row.depth == 3) node = row.item;
    else device = row.item;
    if (!node) continue;
    for (const auto& f : findings) {
      if (f.connection != connection) continue;
      const auto t = mqtt::sparkplug::parse_sparkplug_topic(f.topic);
      if (!t || t->shape == mqtt::sparkplug::SparkplugTopic::Shape::State) continue;
      // For a node row device is empty, so only node-level topics match it. A finding on
      // spBv1.0/G/DDATA/N1/D1 marks D1's row and not N1's.
      if (t->edge_node != *node || t->device != device) continue;
      row.cells.push_back(RowCell{RowCell::Kind::mismatch, f.metric.value_or(""), MQ_GLYPH("equal-not")});
      // A row gets at most one mismatch cell, named after the first matching finding.
      break;
    }
  }
}

// Needs just a session, whatever its phase, so a closed session still counts.
bool has_session_rows(const ConnectionsContext& c, std::string_view id) {
  if (!c.find(id)) return false;
  return c.model.read([&](const mqtt::engine::MqttSharedModel& m) { return mqtt::engine::find_session_by_id(m.sessions, id) != nullptr; });
}

void draw_explorer_children(const ConnectionsContext& c, const std::vector<PairResult>& findings,
                            const korv::ConnectionEntry& entry, std::string_view search,
                            const std::optional<korv::TabRef>& active_tab, std::vector<MqttUiRequest>& list) {
  const MqttProfile* profile = c.find(entry.id);
  if (!profile) return;
  const bool read_only = profile->safety == SafetyLevel::read_only;
  const std::string id = profile->id;
  auto rows = c.explorer_rows_of(id);
  // Must run before the filter: device rows find their node through the row above them, and a
  // filtered list might no longer hold it.
  add_pair_cells(rows, findings, id);
  rows = filter_rows(std::move(rows), search);
  const vantry::Palette pal = vantry::kit_theme();
  std::vector<vantry::TreeTrailItem> trail;
  std::vector<std::string> spaced;  // the texts beside a glyph, a blank away from it
  // Rows are identified by index, so the connection's id keeps row 0 of one connection apart from
  // row 0 of another.
  ImGui::PushID(id.c_str());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ExplorerRow& r = rows[i];
    trail.clear();
    spaced.clear();
    // Reserving up front keeps the strings from moving as more are added, so the text already
    // handed to a trail item stays in place until the row is drawn.
    spaced.reserve(r.cells.size());
    for (const auto& c : r.cells) {
      vantry::TreeTrailItem t;
      t.kind = badge_style(c.kind);
      t.colour = pal[vantry::Role::text_faint];
      if (c.kind == RowCell::Kind::warn || c.kind == RowCell::Kind::mismatch) {
        t.text = c.glyph;
        t.text2 = spaced.emplace_back(c.text + " ");
      } else {
        t.text = c.text;
      }
      trail.push_back(t);
    }
    vantry::TreeRow row;
    row.icon = r.icon;
    row.label = r.title;
    row.depth = r.depth;
    row.trail = trail;
    row.mono = r.mono;
    row.more = r.menu;
    row.filter = search;
    // Only page rows can show as selected. A node or device row opens the same page as its parent,
    // so it is left unmarked.
    row.selected = !r.item && korv::TabRef::same_tab(active_tab, mqtt_page_key(r.page, id));
    const vantry::TreeRowResponse response = vantry::tree_show(vantry::kit_id("mqtt-child", static_cast<int>(i)), row);
    const std::optional<PagePreset> preset =
        r.item ? std::optional<PagePreset>(PagePreset{PageKind::sparkplug, *r.item}) : std::nullopt;
    if (response.row.clicked) list.push_back(ui_request::OpenPage{preset, id, r.page});
    if (!r.menu) continue;
    ImGui::PushID(static_cast<int>(i));
    // The first pass ties the menu to the row itself, the second to its "more" button, which may
    // be absent. Each has its own popup id, so the two do not share open state.
    for (int from_more = 0; from_more < 2; ++from_more) {
      const vantry::Response* anchor = from_more ? (response.more ? &*response.more : nullptr) : &response.row;
      if (!anchor) continue;
      if (!begin_row_menu(from_more ? "mqtt-node-more" : "mqtt-node-menu", *anchor, from_more != 0)) continue;
      vantry::kit_menu_heading(r.title);
      bool chosen = false;
      if (vantry::kit_menu_item(MQ_GLYPH("radio-tower"), "Open in Sparkplug", std::nullopt, false, true,
                                vantry::MenuItemKind::command)
              .clicked) {
        list.push_back(ui_request::OpenPage{preset, id, r.page});
        chosen = true;
      }
      // The safety test comes first, so on a read-only connection the item is not drawn at all: a
      // rebirth is requested by publishing a command to the node.
      if (!read_only && vantry::kit_menu_item(MQ_GLYPH("repeat"), "Rebirth\xE2\x80\xA6", std::nullopt, false, true,
                                              vantry::MenuItemKind::command)
                            .clicked) {
        list.push_back(ui_request::OpenRebirthDialog{id, *r.item, std::nullopt});
        chosen = true;
      }
      end_row_menu(chosen);
    }
    ImGui::PopID();
  }
  ImGui::PopID();
}

bool rows_match_search(const ConnectionsContext& c, const korv::ConnectionEntry& entry, std::string_view search) {
  // An empty search matches nothing here, although it is no restriction on what is drawn.
  if (search.empty()) return false;
  const auto rows = c.explorer_rows_of(entry.id);
  return std::any_of(rows.begin(), rows.end(), [&](const ExplorerRow& r) { return row_title_matches(r, search); });
}

std::optional<korv::NotationChoice> payload_notation_choice(PayloadView notation) {
  korv::NotationChoice c;
  // Preselects the first notation, so current is a listed value even if the view matches no entry.
  c.current = notations[0].value;
  for (const auto& n : notations) {
    c.options.emplace_back(n.value, n.label);
    if (n.view == notation) c.current = n.value;
  }
  c.title = "Payload view";
  return c;
}

// A value that matches no entry leaves the notation as it was.
void choose_payload_notation(PayloadView& notation, std::string_view value) {
  for (const auto& n : notations)
    if (value == n.value) notation = n.view;
}

}  // namespace mqtt::ui
