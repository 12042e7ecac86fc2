/*
 * Paints the body of the inspector for one subscription from top to bottom, using inputs prepared
 * beforehand. Wording, runs and byte spans come from the details model; the code here gives them
 * fonts, palette colours and positions. Clicks are only noted in the InspectorOutcome, which
 * append_inspector_actions later turns into requests. Nothing here clears that outcome, so the
 * caller has to pass a fresh one for each frame. The footer is a separate function with its own
 * spacing.
 */
#include "views/subscriptions/subscription_details.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"
#include "views/common/compact_table.hpp"
#include "views/common/draw.hpp"
#include "model/text/value_cells.hpp"
#include "views/subscriptions/subscriptions_model.hpp"

namespace mqtt::ui {
namespace {

// Plain mono leaves the switch for the final return, which also serves as the fallback.
vantry::FontId run_font(RunFont f, float size) {
  switch (f) {
    case RunFont::mono_medium: return vantry::kit_font_mono_medium(size);
    case RunFont::prop: return vantry::proportional(size);
    case RunFont::semibold: return vantry::kit_font(size);
    case RunFont::mono: break;
  }
  return vantry::monospace(size);
}

// All runs go into one job, so they are laid out as a single text although font and colour change
// between them.
vantry::TextJob runs_job(const std::vector<InspectorRun>& runs, vantry::Palette pal) {
  vantry::TextJob job;
  for (const auto& r : runs) job.add(r.text, run_font(r.font, 12), pal[r.role]);
  return job;
}

// Shows the rows of option_rows for reading only: the row predicate answers false throughout and
// the table's result is dropped.
void options_table(const mqtt::SubOptions& options, vantry::Palette pal) {
  static const std::vector<TableColumn> columns{{"bits", 60, 0}, {"option", 0, 0}, {"value", 60, 1}};
  std::vector<std::vector<vantry::TextJob>> rows;
  for (const auto& r : option_rows(options)) {
    // One cell for each of the three columns, filled by index in the same order as the columns
    // above.
    std::vector<vantry::TextJob> cells(3);
    cells[0].add(r[0], vantry::monospace(12), pal[vantry::Role::text_faint]);
    cells[1].add(r[1], vantry::proportional(12), pal[vantry::Role::text]);
    cells[2].add(r[2], vantry::monospace(12), pal[vantry::Role::text]);
    rows.push_back(std::move(cells));
  }
  (void)compact_table(columns, rows, [](std::size_t) { return false; }, false);
}

// The sentence is split only where the font or colour changes. The pieces carry their own spaces,
// since nothing is put between them.
void shared_note(std::string_view group, vantry::Palette pal) {
  static constexpr auto split = vantry::icon_glyph("split");
  vantry::TextJob job;
  job.add("Shared subscription, group ", vantry::kit_font(12), pal[vantry::Role::text]);
  job.add(group, vantry::kit_font_mono_medium(12), pal[vantry::Role::text]);
  job.add(".", vantry::kit_font(12), pal[vantry::Role::text]);
  job.add(" The broker hands each message to one session of the group, so this client sees only its share. "
          "Retained messages are never sent to shared subscriptions.",
          vantry::proportional(12), pal[vantry::Role::text_muted]);
  mqtt_icon_note(split.view(), std::move(job), false);
}

// Explains the MQTT rule that a leading wildcard does not match topics beginning with "$". The
// literal parts are separate monospace pieces, so the spaces around them belong to the muted
// pieces.
void sys_note(vantry::Palette pal) {
  static constexpr auto info = vantry::icon_glyph("info");
  const vantry::Color muted = pal[vantry::Role::text_muted], text = pal[vantry::Role::text];
  vantry::TextJob job;
  job.add("Topics starting with ", vantry::proportional(12), muted);
  job.add("$", vantry::monospace(12), text);
  job.add(" never match a filter that starts with a wildcard: ", vantry::proportional(12), muted);
  job.add("#", vantry::monospace(12), text);
  job.add(" alone does not see ", vantry::proportional(12), muted);
  job.add("$SYS", vantry::monospace(12), text);
  job.add(".", vantry::proportional(12), muted);
  mqtt_icon_note(info.view(), std::move(job), false);
}

// One clickable topic line; true when clicked.
bool topic_link(const std::string& topic, vantry::Palette pal) {
  // Laid out before anything is placed, because the clickable area takes exactly the size of the
  // text.
  const vantry::Galley g = vantry::kit_layout_plain(topic, vantry::monospace(12), pal[vantry::Role::link]);
  // An item 12 wide and of no height, followed by SameLine, indents the line; the spacing of 0
  // keeps the indent at exactly 12.
  ImGui::Dummy({12, 0});
  ImGui::SameLine(0, 0);
  // The id comes from the topic's name, which appears once in the list, so each line reacts to its
  // own click.
  const vantry::Response r = vantry::kit_allocate(g.size, ImGui::GetID(topic.c_str()), vantry::Sense::click);
  vantry::paint_galley(vantry::Painter::window(), r.rect.Min, g);
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return r.clicked;
}

void faint_line(std::string_view text, vantry::Palette pal) {
  vantry::TextJob job;
  job.add(text, vantry::proportional(12), pal[vantry::Role::text_faint]);
  wrapped_job(std::move(job));
}

}  // namespace

// Item spacing is set to zero for the whole body, so each gap is an explicit Dummy. There is one
// way out, which pops it; an early return added here would have to pop it as well.
void subscription_inspector(const SubscriptionInspectorInputs& in, InspectorOutcome& out) {
  static constexpr auto info = vantry::icon_glyph("info");
  const vantry::Palette pal = vantry::kit_theme();
  const auto& row = in.row;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  ImGui::Dummy({0, 4});
  if (!in.note.empty()) {
    vantry::TextJob note;
    note.add(in.note, vantry::proportional(12), pal[vantry::Role::text_muted]);
    wrapped_job(std::move(note));
  }
  vantry::TextJob subscribed;
  // A row that has no request time shows a dash.
  subscribed.add(row.requested_ms ? date_time_minutes_ms(static_cast<std::int64_t>(*row.requested_ms)) : "\u2014",
                 vantry::monospace(12), pal[vantry::Role::text]);
  field_row("Subscribed", std::move(subscribed));
  field_row("QoS", runs_job(qos_row_runs(row, in.is_v5), pal));
  vantry::TextJob byte;
  byte.add(fmt::format("0x{:02X}", options_byte(row.options)), vantry::monospace(12), pal[vantry::Role::text]);
  field_row("Options byte", std::move(byte));
  options_table(row.options, pal);

  vantry::TextJob retain;
  retain.add(retain_note(row.options), vantry::proportional(12), pal[vantry::Role::text_muted]);
  mqtt_icon_note(info.view(), std::move(retain), false);
  // The group both decides whether the note appears and is named in it: "$share/g1/a/#" gives
  // "g1".
  if (const auto group = share_group(row.filter)) shared_note(*group, pal);
  // The whole filter is tested here, so "$share/g1/$SYS/#" gets the shared note but not this one.
  if (shows_sys_note(row.filter)) sys_note(pal);

  // The bar counts all matching topics, while the list below stops at matching_topics_shown.
  const std::string count = fmt::format("{}", in.matching.size());
  vantry::kit_section_bar("Matching topics", count, false);
  if (in.matching.empty()) {
    faint_line("Nothing arrived on this filter yet.", pal);
  } else {
    // The names belong to this local value; a clicked one is copied into the outcome and so
    // outlives it.
    const MatchingLines lines = matching_lines(in.matching);
    for (const auto& topic : lines.topics)
      if (topic_link(topic, pal)) out.open_topic = topic;
    if (lines.more) faint_line(*lines.more, pal);
  }

  vantry::kit_section_bar("SUBSCRIBE", subscribe_section_note(in.subscribe), false);
  // The hex view refers to this list by pointer and to the colours by span, so both must stay
  // alive until hexview_show has returned. After a failed decode the list is empty and the bytes
  // still show.
  const vantry::HexFieldList list(in.subscribe.spans);
  const std::vector<std::uint8_t> colours = vantry::hexview_field_map(in.subscribe.bytes.size(), list);
  vantry::HexView hex;
  // The filter is part of the id, so the hex views of two subscriptions are kept apart.
  hex.id = ImGui::GetID(fmt::format("mq-sub-hex{}", row.filter).c_str());
  hex.data = in.subscribe.bytes;
  hex.colour_map = std::span<const std::uint8_t>(colours);
  hex.fields = &list;
  const float height = vantry::hexview_standard_height(in.subscribe.bytes.size(), 220) + 14;
  ImGui::Dummy({12, 0});
  ImGui::SameLine(0, 0);
  // Measured after the left indent, so subtracting 12 leaves an equal margin on the right: 300
  // gives 288. The floor of 40 keeps the width positive in a very narrow panel.
  const float width = std::max(ImGui::GetContentRegionAvail().x - 12, 40.0f);
  if (vantry::kit_panel_frame_begin("mq-sub-frame", {width, height})) {
    vantry::HexViewResponse response;
    vantry::hexview_show(response, hex);
  }
  // Stands outside the condition, as the frame is ended whether or not its content was drawn.
  vantry::kit_panel_frame_end();

  // Without the button out.unsubscribe keeps the value it came in with.
  if (!in.read_only) {
    ImGui::Dummy({0, 6});
    ImGui::Dummy({12, 0});
    ImGui::SameLine(0, 0);
    unsubscribe_button(out.unsubscribe);
  }
  ImGui::Dummy({0, 16});
  ImGui::PopStyleVar();
}

// Only ever sets the flag and never clears it, so a click already noted in the same frame is not
// lost.
void unsubscribe_button(bool& clicked) {
  static constexpr auto x = vantry::icon_glyph("x");
  vantry::KitButton b;
  b.glyph = std::string(x.view());
  b.label = "Unsubscribe";
  b.kind = vantry::ButtonKind::quiet;
  b.small = true;
  if (vantry::kit_button(b).clicked) clicked = true;
}

void unsubscribe_footer(vantry::Palette palette) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {12, 4});
  ImGui::Dummy({0, 2});
  // SameLine continues the line of the last item. This empty item starts a new line, so the text
  // is indented by 12 there and not set beside the gap above.
  ImGui::Dummy({0, 0});
  ImGui::SameLine(0, 12);
  painted_text("Unsubscribe sends UNSUBSCRIBE with the same filter", vantry::proportional(11),
               palette[vantry::Role::text_faint]);
  ImGui::Dummy({0, 2});
  ImGui::PopStyleVar();
}

}  // namespace mqtt::ui
