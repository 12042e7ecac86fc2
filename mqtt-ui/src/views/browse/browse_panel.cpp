// The Browse panel of an MQTT connection: the "Topic level" filter, the topic tree drawn with
// the kit's tree rows, each topic's context menu, and the caption along the bottom.
#include "views/browse/browse_panel.hpp"

#include <fmt/format.h>

#include "imgui.h"
#include "imgui_internal.h"
#include "korv/text/fold_case.hpp"
#include "korv/text/unicode.hpp"
#include "views/browse/browse.hpp"
#include "explorer/row_menu.hpp"
#include "mqtt/engine/queries.hpp"
#include "vantry/inputs.hpp"
#include "vantry/paint.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"
#include "vantry/tree_view.hpp"

namespace mqtt::ui {
namespace {

// The row must have a topic, as its record is dereferenced for the entries. Requests are only
// queued in `list`, not carried out here.
void topic_menu(const BrowseRow& row, const vantry::Response& anchor, bool from_more, std::string_view connection,
                bool read_only, std::vector<MqttUiRequest>& list) {
  // The two ways in use different popup names, so the menu of the row and that of its "more"
  // button do not share a state. end_row_menu is reached only after a successful begin.
  if (!begin_row_menu(from_more ? "mq-topic-more" : "mq-topic-menu", anchor, from_more)) return;
  vantry::kit_menu_heading(row.level);
  bool chosen = false;
  for (auto& e : topic_menu_entries(row.path, connection, read_only, *row.topic)) {
    if (e.label.empty()) {
      vantry::kit_separator();
      continue;
    }
    if (!vantry::kit_menu_item(e.glyph, e.label, std::nullopt, e.danger, true, vantry::MenuItemKind::command).clicked) continue;
    chosen = true;
    if (e.copy) ImGui::SetClipboardText(row.path.c_str());
    else if (e.request) list.push_back(std::move(*e.request));
  }
  end_row_menu(chosen);
}

}  // namespace

void draw_browse_panel(const BrowsePanelContext& c, std::vector<MqttUiRequest>& list) {
  const std::string id = c.profile.id;
  const bool read_only = c.profile.safety == SafetyLevel::read_only;
  // A first, short read settles whether there is anything to draw, so that the search box does not
  // appear without a session.
  const bool has_session = c.model.read([&](const mqtt::engine::MqttSharedModel& m) {
    return mqtt::engine::find_session_by_id(m.sessions, id) != nullptr;
  });
  if (!has_session) return;
  vantry::kit_search_box(c.filter, "Topic level");
  const std::string trimmed(korv::text::trim_white_space(c.filter));
  const std::string needle = korv::fold_case(trimmed);
  const vantry::Palette pal = vantry::kit_theme();
  const char* caption = "Only what this session's subscriptions brought in. Pinned: retained on the broker.";
  const float width = ImGui::GetContentRegionAvail().x;
  // The caption is measured before the tree is drawn, because its height decides how much room the
  // tree gets. The 24 is an inset of 12 on both sides, matching the offset used when the caption
  // is drawn.
  const auto small = vantry::kit_small_text_job(pal.dark(), caption, std::max(width - 24.0f, 40.0f));
  // 9 above the text and 9 below: a caption 26 high reserves 44.
  const float strip = small.height + 18;
  ImGui::BeginChild("mq-browse", ImVec2(0, std::max(ImGui::GetContentRegionAvail().y - strip, 40.0f)), false);
  std::size_t shown = 0;
  // Rows hold pointers into the session, so they are built and drawn inside one read. The session
  // is looked up again because it may have gone since the first read.
  c.model.read([&](const mqtt::engine::MqttSharedModel& m) {
    const auto* s = mqtt::engine::find_session_by_id(m.sessions, id);
    if (!s) return 0;
    const auto rows = browse_rows(*s, id, needle, c.state, c.selected);
    shown = rows.size();
    // Declared outside the loop to reuse its memory, and cleared for each row. Its items view the
    // badge texts in `rows`, so `rows` has to outlive the drawing.
    std::vector<vantry::TreeTrailItem> trail;
    // The trail items view their glyphs' bytes, so the glyphs outlive the rows.
    static constexpr auto pin = vantry::icon_glyph("pin");
    static constexpr auto skull = vantry::icon_glyph("skull");
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const BrowseRow& r = rows[i];
      trail.clear();
      for (const auto& b : r.badges) {
        vantry::TreeTrailItem t;
        switch (b.kind) {
          case BrowseBadge::Kind::count_quiet: t.kind = vantry::TrailKind::faint_text, t.text = b.text; break;
          case BrowseBadge::Kind::text: t.kind = vantry::TrailKind::mono_text, t.text = b.text; break;
          case BrowseBadge::Kind::pin:
            t.kind = vantry::TrailKind::glyph, t.text = pin.view();
            t.colour = pal[b.danger ? vantry::Role::danger : vantry::Role::text_faint];
            break;
          case BrowseBadge::Kind::skull_text: t.kind = vantry::TrailKind::warning_glyph_label, t.text = skull.view(), t.text2 = b.text; break;
          case BrowseBadge::Kind::pin_text: t.kind = vantry::TrailKind::danger_glyph_label, t.text = pin.view(), t.text2 = b.text; break;
        }
        trail.push_back(t);
      }
      vantry::TreeRow row;
      row.icon = r.glyph;
      row.label = r.level;
      row.depth = r.depth;
      row.trail = trail;
      row.filter = needle;
      row.selected = r.selected;
      row.more = r.topic != nullptr;
      row.expander = !r.branch ? vantry::Expander::leaf : r.open ? vantry::Expander::expanded : vantry::Expander::collapsed;
      // The ID comes from the row's key and not its index, so it stays with the topic when rows
      // appear or vanish above it.
      const auto response = vantry::tree_show(ImGui::GetID(r.key.c_str()), row);
      if (response.row.clicked) {
        // Changes the state only; `rows` is already built, so the branch opens or closes on the
        // next draw.
        if (r.branch) toggle_branch(c.state, r);
        else list.push_back(ui_request::OpenPage{PagePreset{PageKind::topics, r.path}, id, PageKind::topics});
      }
      if (r.topic) {
        // The popup names are the same for each row, so the key is pushed to keep one row's menu
        // apart from another's.
        ImGui::PushID(r.key.c_str());
        topic_menu(r, response.row, false, id, read_only, list);
        if (response.more) topic_menu(r, *response.more, true, id, read_only, list);
        ImGui::PopID();
      }
    }
    return 0;
  });
  // Shows the trimmed filter and not the needle, so the user sees the letters as typed.
  if (shown == 0) vantry::kit_caption_line(fmt::format("Nothing matches \xE2\x80\x9C{}\xE2\x80\x9D.", trimmed));
  // Dear ImGui wants EndChild after each BeginChild, whatever that returned.
  ImGui::EndChild();
  // The cursor now stands below the tree, at the top of the reserved strip: the line goes there
  // across the full width, and the caption 12 in and 9 down.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  vantry::Painter::window().hline(at.x, at.x + width, at.y, pal[vantry::Role::separator]);
  ImGui::SetCursorScreenPos(ImVec2(at.x + 12, at.y + 9));
  vantry::kit_paragraph(caption, vantry::proportional(11), pal[vantry::Role::text_faint]);
}

}  // namespace mqtt::ui
