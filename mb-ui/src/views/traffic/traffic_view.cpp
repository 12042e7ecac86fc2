// The traffic tab's drawing: toolbar, header line, frame table and inspector.
#include "views/traffic/traffic_view.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "views/device/banners.hpp"
#include "views/recordings/recordings.hpp"
#include "views/common/shared.hpp"
#include "views/traffic/export.hpp"
#include "views/traffic/fmt.hpp"
#include "views/traffic/timing.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/field_list.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/menu_panel.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/rich_grid.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"

namespace mb::ui {

using engine::ConnectionState;
using engine::FrameLogEntry;
using vantry::Role;

namespace {

// Copies the glyph's text into a string of its own, so it can be stored in a button or an
// OutcomeLook after the expression that looked it up has ended.
#define MB_ICON(name) std::string(::vantry::icon_glyph(name).view())

struct OutcomeLook {
  std::string glyph;
  Role role;
};

// An Ok exchange with unit 0 is a broadcast: it was sent but nobody confirmed it, so it gets a
// faint send glyph rather than the green check. Outcome kinds not named here fall to the red
// cross.
OutcomeLook outcome_look(const FrameLogEntry& e) {
  switch (e.outcome.kind) {
    case ExchangeOutcome::Kind::Ok:
      return e.unit == 0 ? OutcomeLook{MB_ICON("send"), Role::text_faint} : OutcomeLook{MB_ICON("check-circle-2"), Role::success};
    case ExchangeOutcome::Kind::Exception: return {MB_ICON("alert-triangle"), Role::warning};
    case ExchangeOutcome::Kind::NoReply: return {MB_ICON("timer"), Role::danger};
    default: return {MB_ICON("circle-x"), Role::danger};
  }
}

const std::vector<vantry::GridColumn>& frame_columns() {
  // Built once on first use. The order is a contract with paint_frame_cell, which switches on the
  // column's index: moving or inserting a column here means renumbering the cases there.
  static const std::vector<vantry::GridColumn> columns = [] {
    std::vector<vantry::GridColumn> c(9);
    c[0] = {std::nullopt, "time", 124, false, false};
    c[1] = {std::nullopt, "unit", 52, true, false};
    c[2] = {std::nullopt, "FC", 100, false, false};
    c[3] = {std::nullopt, "summary", 190, false, true};
    c[4] = {std::string("hex"), "request", 196, false, false};
    c[5] = {std::nullopt, "response", 196, false, false};
    c[6] = {std::nullopt, "bytes", 78, true, false};
    c[7] = {std::nullopt, "ms", 62, true, false};
    c[8] = {std::nullopt, "result", 220, false, false};
    return c;
  }();
  return columns;
}

// The hex cell: at most 14 bytes, a longer MBAP frame cut after 14, a longer RTU frame after
// 12 with its CRC kept. `crc_sections` gets the sections that hold the CRC's two bytes.
vantry::TextJob hex_cell_job(std::span<const std::uint8_t> bytes, bool mbap, const vantry::Palette& pal,
                             std::vector<std::size_t>& crc_sections) {
  // The classes are worked out over the whole frame before it is cut, so the last two bytes of a
  // long RTU frame are still known as its CRC.
  const auto classes = frame_byte_classes(bytes, mbap);
  vantry::TextJob job;
  const vantry::FontId font = vantry::monospace(12.5f);
  const auto add_byte = [&](std::size_t i, bool first) {
    const std::uint8_t cls = classes[i];
    // The class numbers are those of frame_byte_classes: 1 the MBAP header, 3 the unit, 4 the
    // function code, 7 the CRC, and 0 the rest, which is muted.
    const Role role = cls == 1 ? Role::value4 : cls == 4 ? Role::value3 : cls == 3 ? Role::purple : cls == 7 ? Role::text_faint : Role::text_muted;
    // Taken before the add, the section count is the index the byte's own section is about to get.
    // Taken after it, the underline would land one section too far.
    if (cls == 7) crc_sections.push_back(job.sections.size());
    job.add(fmt::format("{}{:02X}", first ? "" : " ", bytes[i]), font, pal[role]);
  };
  const std::size_t n = bytes.size();
  if (n <= 14) {
    for (std::size_t i = 0; i < n; ++i) add_byte(i, i == 0);
  } else if (mbap) {
    for (std::size_t i = 0; i < 14; ++i) add_byte(i, i == 0);
    job.add(" \u2026", font, pal[Role::text_faint]);
  } else {
    // A 20-byte RTU frame shows bytes 0 to 11, the ellipsis, then bytes 18 and 19. That makes 14
    // bytes again, the same as the longest uncut frame.
    for (std::size_t i = 0; i < 12; ++i) add_byte(i, i == 0);
    job.add(" \u2026", font, pal[Role::text_faint]);
    add_byte(n - 2, false);
    add_byte(n - 1, false);
  }
  return job;
}

// A 1-pt line in the border colour under the shown pieces of `sections`, each without the
// blank it starts with: the CRC's underline.
void underline_sections(const vantry::Painter& p, ImVec2 origin, const vantry::Galley& g,
                        std::span<const std::size_t> sections, vantry::Color colour) {
  for (const auto& row : g.rows) {
    for (const auto& piece : row.pieces) {
      // The layout may have cut the text to the cell's width. Walking the pieces that were laid
      // out, rather than the sections asked for, means a CRC byte that did not fit gets no line.
      if (std::find(sections.begin(), sections.end(), static_cast<std::size_t>(piece.section)) == sections.end()) continue;
      const std::size_t blanks = piece.text.find_first_not_of(' ');
      if (blanks == std::string::npos || piece.text.empty()) continue;
      // Monospace: every character is as wide as the next.
      const float skip = piece.width * static_cast<float>(blanks) / static_cast<float>(piece.text.size());
      // The half point centres a one-point line on a pixel row: a text bottom at 31.4 gives
      // floor(30.4) + 0.5 = 30.5.
      const float y = std::floor(origin.y + row.top + row.height - 1.0f) + 0.5f;
      p.hline(origin.x + piece.pos.x + skip, origin.x + piece.pos.x + piece.width, y, colour);
    }
  }
}

// The hex cell painted left in its cell, the CRC underlined.
void paint_hex_cell(const vantry::GridCellCtx& cell, std::span<const std::uint8_t> bytes, bool mbap, const vantry::Palette& pal) {
  std::vector<std::size_t> crc;
  const float left = cell.rect.Min.x + 10, right = cell.rect.Max.x - 10;
  // hex_cell_job fills `crc` while it builds the text, so the list can be used only after this
  // line. Its indices refer to the sections of this one job.
  const vantry::Galley g = vantry::kit_layout(vantry::kit_one_line(hex_cell_job(bytes, mbap, pal, crc), right - left));
  const ImVec2 origin{left, (cell.rect.Min.y + cell.rect.Max.y) / 2 - g.size.y / 2};
  vantry::paint_galley(cell.painter, origin, g);
  underline_sections(cell.painter, origin, g, crc, pal[Role::border]);
}

// Paints one cell, picked by column index. `scratch` is one buffer shared by the cells of a grid
// and cleared for each, so its text must be used up before the next cell is painted.
void paint_frame_cell(const vantry::GridCellCtx& cell, const ConnectionState& c, const FrameLogEntry& e,
                      const TrafficViewState& state, AddressNotation notation, const vantry::Palette& pal, std::string& scratch) {
  const bool mbap = frame_is_mbap(c.profile.transport.kind, e.request);
  const vantry::FontId mono = vantry::monospace(12.5f);
  scratch.clear();
  switch (cell.column) {
    case 0:
      if (e.outcome.kind != ExchangeOutcome::Kind::Ok) {
        // A two-point strip down the row's left edge marks a failed exchange. It is drawn in the
        // first column only, so it appears once per row.
        cell.painter.fill_rect(cell.rect.Min, {cell.rect.Min.x + 2, cell.rect.Max.y}, 0, pal[Role::danger]);
      }
      push_time_of_day(e.sent_us, state.clock_offset.value_or(0), scratch);
      vantry::grid_cell_text(cell, scratch, mono, pal[Role::value4]);
      break;
    case 1: vantry::grid_cell_text(cell, std::to_string(e.unit), mono, pal[Role::value2]); break;
    case 2: {
      // An exception reply sets the top bit of the function code. Clearing it shows 0x83 as 03,
      // the function that was asked for; the failure itself is told in the result column.
      const std::uint8_t code = e.function & 0x7F;
      vantry::grid_cell_text_pair(cell, fmt::format("{:02} ", code), pal[Role::value2], function_short_name(code),
                                  pal[Role::text_faint], mono);
      break;
    }
    case 3:
      if (e.request.empty() && e.reply) {
        // A reply without its request: late, or under an id no request has.
        scratch = e.late ? "Late reply" : "Reply to no request";
      } else {
        frame_summary(e.request, e.unit, mbap, notation, map_of_unit(c, e.unit), scratch);
      }
      vantry::grid_cell_text(cell, scratch, vantry::proportional(13), pal[Role::text]);
      break;
    case 4: paint_hex_cell(cell, e.request, mbap, pal); break;
    case 5:
      if (e.reply) {
        paint_hex_cell(cell, *e.reply, mbap, pal);
      } else {
        vantry::grid_cell_text(cell, e.unit == 0 ? "no reply expected" : "no reply", mono, pal[Role::text_faint]);
      }
      break;
    case 6: {
      vantry::TextJob job;
      job.add(std::to_string(e.request.size()), mono, pal[Role::value2]);
      job.add(" \u2192 ", mono, pal[Role::text_faint]);
      job.add(std::to_string(e.reply ? e.reply->size() : 0), mono, pal[Role::value2]);
      vantry::grid_cell_text_job(cell, std::move(job));
      break;
    }
    case 7: {
      // A done time that is not after the send time shows as 0.0 instead of a negative or wrapped
      // difference. Otherwise microseconds become milliseconds: 12345 gives 12.3.
      const double ms = e.done_us > e.sent_us ? static_cast<double>(e.done_us - e.sent_us) / 1000.0 : 0.0;
      vantry::grid_cell_text(cell, fmt::format("{:.1f}", ms), mono, pal[Role::value2]);
      break;
    }
    case 8: {
      const auto look = outcome_look(e);
      exception_text(e.outcome, e.unit, scratch);
      vantry::grid_cell_status(cell, look.glyph, pal[look.role], scratch, pal[Role::text]);
      break;
    }
    default: break;
  }
}

// Draws the line above the grid. The parts are all laid out first, because their widths decide
// which of them fit. It reads the matches and the error count, so update_matches has to run before
// it.
void header_line(const ModbusViewContext& ctx, const ConnectionState& c, std::optional<std::uint8_t> fixed_unit,
                 const TrafficViewState& state, bool mbap) {
  const vantry::Palette& pal = ctx.palette;
  const float width = ImGui::GetContentRegionAvail().x;
  const vantry::Response r = vantry::kit_allocate({std::max(width, 1.0f), 28}, ImGui::GetID("##traffic-head"), vantry::Sense::hover);
  vantry::Painter p = vantry::Painter::window();
  const vantry::FontId font = vantry::proportional(12);
  vantry::TextJob left;
  std::string count = fmt::format("{} frames", format_thousands(state.matches.size()));
  if (fixed_unit) fmt::format_to(std::back_inserter(count), " for unit {}", *fixed_unit);
  left.add(count, font, pal[Role::text]);
  const std::string ring = format_thousands(c.frame_log.size());
  vantry::TextJob middle;
  // The errors are counted over the log and not over the matches, which is why they are set
  // against the log's size and not against the frame count on their left.
  if (state.error_count > 0) {
    middle.add(fmt::format("  {} errors", state.error_count), font, pal[Role::warning]);
    middle.add(fmt::format(" in {}", ring), font, pal[Role::text_muted]);
  } else {
    middle.add(fmt::format("  {} kept", ring), font, pal[Role::text_muted]);
  }
  const auto first = vantry::kit_layout(std::move(left));
  const auto second = vantry::kit_layout(std::move(middle));
  const auto newest = vantry::kit_layout_plain(" \u00B7 newest first", font, pal[Role::text_muted]);
  const auto paused = vantry::kit_layout_plain(" paused", font, pal[Role::warning]);
  vantry::TextJob legend;
  const vantry::FontId small = vantry::proportional(11);
  if (mbap) {
    legend.add("MBAP", small, pal[Role::value4]);
    legend.add(" header", small, pal[Role::text_faint]);
  } else {
    legend.add("unit", small, pal[Role::purple]);
    legend.add(" \u00B7 ", small, pal[Role::text_faint]);
    legend.add("function", small, pal[Role::value3]);
    legend.add(" \u00B7 ", small, pal[Role::text_faint]);
    legend.add("CRC", small, pal[Role::text_faint]);
    legend.add(" low byte first", small, pal[Role::text_faint]);
  }
  const auto legend_galley = vantry::kit_layout(std::move(legend));
  const float room = width - 24;
  const float base = first.size.x + (state.paused ? 12 + paused.size.x : 0);
  bool show_second = true, show_newest = true, show_legend = true;
  // Parts are given up in a fixed order, each only when the one before was not enough. With a base
  // of 80, errors 60, newest 70, legend 150 and room 200, the legend goes (372), then "newest
  // first" (210), and the errors stay (140). The frame count and the paused mark are drawn in any
  // case.
  if (base + second.size.x + newest.size.x + 12 + legend_galley.size.x > room) show_legend = false;
  if (!show_legend && base + second.size.x + newest.size.x > room) show_newest = false;
  if (!show_newest && base + second.size.x > room) show_second = false;
  const float cy = (r.rect.Min.y + r.rect.Max.y) / 2;
  float x = r.rect.Min.x + 12;
  const auto put = [&](const vantry::Galley& g) {
    vantry::paint_galley(p, {x, std::round(cy - g.size.y / 2)}, g);
    x += g.size.x;
  };
  put(first);
  if (show_second) put(second);
  if (show_newest) put(newest);
  if (state.paused) {
    vantry::kit_paint_glyph(p, {x + 8, cy}, vantry::icon_glyph("pause").view(), 12, pal[Role::warning]);
    x += 14;
    put(paused);
  }
  if (show_legend) {
    const ImVec2 at{r.rect.Max.x - 12 - legend_galley.size.x, std::round(cy - legend_galley.size.y / 2)};
    vantry::paint_galley(p, at, legend_galley);
    // "CRC" is the fifth section of the RTU legend.
    if (!mbap) underline_sections(p, at, legend_galley, std::array<std::size_t, 1>{4}, pal[Role::border]);
  }
}

void section_header(std::string_view title, std::optional<std::string> note, const vantry::Palette& pal) {
  ImGui::Dummy({0, 6});
  const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  // The title is part of the id, so sections shown together need different titles to keep their
  // ids apart.
  const std::string key = fmt::format("{}##insp-section", title);
  const vantry::Response r = vantry::kit_allocate({w, 30}, ImGui::GetID(key.c_str()), vantry::Sense::hover);
  vantry::Painter p = vantry::Painter::window();
  p.hline(r.rect.Min.x, r.rect.Max.x, std::floor(r.rect.Min.y) + 0.5f, pal[Role::band]);
  const float cy = (r.rect.Min.y + r.rect.Max.y) / 2;
  const auto t = vantry::kit_layout_text(title, vantry::kit_font(11), pal[Role::text_muted], w - 24);
  vantry::paint_galley(p, {r.rect.Min.x + 12, std::round(cy - t.size.y / 2)}, t);
  if (note) {
    const auto n = vantry::kit_layout_plain(*note, vantry::proportional(11), pal[Role::text_faint]);
    vantry::paint_galley(p, {r.rect.Max.x - 10 - n.size.x, std::round(cy - n.size.y / 2)}, n);
  }
}

// Draws the inspector's body: outcome, request, response and timing. The field rows come ready
// from `state`, so update_inspector_rows must have run for this same entry; otherwise the rows
// would describe other bytes than the hex beside them.
void inspector_body(const ModbusViewContext& ctx, const ConnectionState& c, const FrameLogEntry& e, const TrafficViewState& state) {
  const vantry::Palette& pal = ctx.palette;
  const bool mbap = frame_is_mbap(c.profile.transport.kind, e.request);
  ImGui::Dummy({0, 4});
  {
    const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const vantry::Response r = vantry::kit_allocate({w, 28}, ImGui::GetID("##insp-status"), vantry::Sense::hover);
    vantry::Painter p = vantry::Painter::window();
    const auto look = outcome_look(e);
    const float cy = (r.rect.Min.y + r.rect.Max.y) / 2;
    vantry::kit_paint_glyph(p, {r.rect.Min.x + 18, cy}, look.glyph, 12, pal[look.role]);
    std::string text;
    exception_text(e.outcome, e.unit, text);
    const auto g = vantry::kit_layout_plain(text, vantry::proportional(12), pal[Role::text]);
    vantry::paint_galley(p, {r.rect.Min.x + 29, std::round(cy - g.size.y / 2)}, g);
  }
  // A frame that matches no request has no request to show; it reads as a reply.
  const bool unmatched = e.request.empty() && e.reply;
  // An unmatched frame has an empty request, which says nothing about its framing, so the reply's
  // own bytes are asked. update_inspector_rows does the same, and so the byte colours agree with
  // the rows.
  const bool reply_mbap = unmatched ? frame_is_mbap(c.profile.transport.kind, *e.reply) : mbap;
  if (!unmatched) {
    section_header("Request", fmt::format("{} bytes", e.request.size()), pal);
    frame_fields_pane("mb-fields-req", e.request, mbap, state.request_rows);
  }
  if (e.reply && !state.reply_rows.empty()) {
    section_header("Response", fmt::format("{} bytes", e.reply->size()), pal);
    frame_fields_pane("mb-fields-resp", *e.reply, reply_mbap, state.reply_rows);
  } else {
    section_header("Response", std::nullopt, pal);
    ImGui::Indent(12);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(ImGui::GetContentRegionAvail().x - 24, 40.0f));
    vantry::kit_paragraph(no_reply_note(e), vantry::proportional(12), pal[Role::text_muted]);
    ImGui::PopTextWrapPos();
    ImGui::Unindent(12);
  }
  section_header("Timing", std::nullopt, pal);
  std::optional<engine::LineSettings> line;
  // The framing picks the kind of timing: an MBAP frame passes no line settings and gets the rows
  // of a socket, while an RTU frame passes on what the profile holds for its line.
  if (!mbap) line = c.profile.transport.line;
  for (const auto& row : timing_rows(e, line, c.profile)) {
    const Role role = row.colour == TimingRow::Colour::Danger ? Role::danger
                      : row.colour == TimingRow::Colour::Faint ? Role::text_faint
                                                               : Role::value2;
    vantry::kit_param_row(0, row.name, row.value, pal[role],
                          row.note.empty() ? std::nullopt : std::optional<std::string_view>(row.note));
  }
  ImGui::Dummy({0, 16});
}

}  // namespace

// Draws a frame's hex and its field list as a linked pair. Both get the same id, bytes and field
// source, so a selection in one can be matched in the other. The salt must differ between panes
// drawn together, as it does for request and response, or they would share one selection.
void frame_fields_pane(const char* salt, std::span<const std::uint8_t> bytes, bool mbap, const std::vector<FrameFieldRow>& rows) {
  const FieldRowsSource source(rows);
  // The view holds a span of this vector and a pointer to `source`, so both locals have to outlive
  // the show calls below.
  const auto classes = frame_byte_classes(bytes, mbap);
  const ImGuiID id = ImGui::GetID(salt);
  ImGui::Indent(12);
  vantry::HexView view;
  view.id = id;
  view.data = bytes;
  view.colour_map = std::span<const std::uint8_t>(classes);
  view.fields = &source;
  view.compact = true;
  view.linked = true;
  vantry::HexViewResponse hex_out;
  vantry::hexview_show(hex_out, view);
  ImGui::Unindent(12);
  vantry::FieldList list;
  list.id = id;
  list.data = bytes;
  list.fields = &source;
  list.list_style = true;
  list.linked = true;
  vantry::FieldListResponse list_out;
  vantry::hexview_linked_selection(list_out, list);
}

// Draws the menu's buttons and reports clicks by setting a flag to true. It does not clear the
// flags, so the caller passes them in as false. The decoder button needs a reply, since
// decoder_request_of gives nothing without one.
void frame_context_menu(bool& copy_requested, const FrameLogEntry& entry, bool& open_requested) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {12, ImGui::GetStyle().ItemSpacing.y});
  const auto quiet_small = [](const char* label, std::string glyph) {
    vantry::KitButton b;
    b.label = label;
    b.glyph = std::move(glyph);
    b.kind = vantry::ButtonKind::quiet;
    b.small = true;
    return vantry::kit_button(b).clicked;
  };
  if (quiet_small("Copy frames", MB_ICON("copy"))) copy_requested = true;
  if (entry.reply) {
    ImGui::SameLine();
    if (quiet_small("Open in decoder", MB_ICON("binary"))) open_requested = true;
  }
  ImGui::PopStyleVar();
}

// Translates one row of the field list into what the linked hex view draws. The index is not
// checked here, so it has to be below the number of rows.
vantry::HexField FieldRowsSource::get(std::size_t index) const {
  const FrameFieldRow& r = rows_[index];
  vantry::HexField f;
  // A row whose end lies before its start stands for no bytes, so its range is left unset.
  if (r.end >= r.start) f.range = vantry::ByteRange{r.start, r.end};
  f.name = r.name;
  f.prefix = r.address;
  f.value = r.value;
  // Only a passed check gets the added words; a failed one is told by its cross and its own value.
  if (r.check == FieldCheck::Passed) f.extra = "matches computed, low byte first";
  f.mark = r.check == FieldCheck::Passed ? vantry::HexMark::check : r.check == FieldCheck::Failed ? vantry::HexMark::cross : vantry::HexMark::none;
  switch (r.text_colour) {
    case FieldColour::Normal: f.kind = vantry::HexFieldKind::normal; break;
    case FieldColour::Muted: f.kind = vantry::HexFieldKind::meta; break;
    case FieldColour::Good: f.kind = vantry::HexFieldKind::good; break;
    case FieldColour::Problem: f.kind = vantry::HexFieldKind::bad; break;
  }
  // The header, the slave address and the CRC take the same numbers that frame_byte_classes gives
  // their bytes, so a row and its bytes share a colour. Change one and the other must follow.
  switch (r.group) {
    case FieldGroup::MbapHeader: f.colour = 1; break;
    case FieldGroup::Function: f.colour = 0; break;
    case FieldGroup::SlaveAddress: f.colour = 3; break;
    case FieldGroup::Crc: f.colour = 7; break;
    case FieldGroup::Data: f.colour = 0; break;
  }
  return f;
}

// Gives each byte a colour class by position alone. A 12-byte TCP request becomes seven 1s, a 4
// and four 0s; an 8-byte RTU request becomes 3 4 0 0 0 0 7 7. An empty frame gives an empty
// vector.
std::vector<std::uint8_t> frame_byte_classes(std::span<const std::uint8_t> frame, bool mbap) {
  std::vector<std::uint8_t> out(frame.size(), 0);
  if (mbap) {
    for (std::size_t i = 0; i < out.size() && i < 7; ++i) out[i] = 1;
    if (out.size() > 7) out[7] = 4;
  } else {
    if (!out.empty()) out[0] = 3;
    if (out.size() > 1) out[1] = 4;
    // Below four bytes the last two would overlap the unit and the function code, so a three-byte
    // fragment is classed 3 4 0, without a CRC.
    if (out.size() >= 4) out[out.size() - 2] = out[out.size() - 1] = 7;
  }
  return out;
}

// Draws the header line, the inspector and the grid for the tab or, with a fixed unit, for one
// device. Clicks in the inspector and the context menu only set flags while drawing; one block at
// the end acts on them, so both routes copy and decode alike.
void traffic_view(ModbusViewContext& ctx, const ConnectionState& c, std::optional<std::uint8_t> fixed_unit,
                  TrafficViewState& state) {
  // A simulator's served requests repaint the traffic they land in while it is drawn.
  engine::requests_drawn(ctx.shared, c.profile.id);
  // Taken once and then kept, so the clock times of frames already listed do not move between one
  // drawing and the next.
  if (!state.clock_offset) state.clock_offset = local_now_us(ctx.now_us);
  update_matches(state, c, ctx.shared.version, fixed_unit);
  // The legend describes the view as a whole, so it goes by the profile and not by a frame: TCP,
  // and a simulator without a serial line, get the MBAP legend.
  const bool mbap_legend = c.profile.transport.kind == engine::TransportProfile::Kind::Tcp ||
                           (c.profile.transport.kind == engine::TransportProfile::Kind::Simulator && !c.profile.transport.sim_line);
  header_line(ctx, c, fixed_unit, state, mbap_legend);
  if (state.matches.empty()) {
    if (c.frame_log.empty()) {
      empty_state_with_icon(vantry::icon_glyph("arrow-left-right").view(), "No frames yet", "Frames appear here as the scheduler polls.");
    } else {
      empty_state_with_icon(vantry::icon_glyph("arrow-left-right").view(), "No frame matches", "Clear the filters or turn off Errors only.");
    }
    return;
  }
  const auto shown = shown_position(state, c);
  const vantry::Palette& pal = ctx.palette;
  bool copy_frames = false, open_decoder = false;
  if (shown) {
    const FrameLogEntry& e = c.frame_log[*shown];
    // Has to come before the panel is shown, because inspector_body reads the rows this call
    // builds.
    update_inspector_rows(state, c, e, ctx.notation);
    vantry::InspectorHeader header;
    header.title = "Frame";
    std::string second = fmt::format("#{} \u00B7 unit {} \u00B7 ", e.seq, e.unit);
    push_time_of_day(e.sent_us, *state.clock_offset, second);
    header.second = std::move(second);
    vantry::InspectorPanel::show(
        "traffic-insp", header, [&] { inspector_body(ctx, c, e, state); },
        [&] {
          vantry::KitButton copy;
          copy.label = "Copy frames";
          copy.glyph = MB_ICON("copy");
          if (vantry::kit_button(copy).clicked) copy_frames = true;
          if (e.reply) {
            ImGui::SameLine(0, 6);
            vantry::KitButton decode;
            decode.label = "Open in decoder";
            decode.glyph = MB_ICON("binary");
            if (vantry::kit_button(decode).clicked) open_decoder = true;
          }
        });
  }
  std::string scratch;
  vantry::RichGrid grid;
  // The id holds the connection and the unit, with -1 for no fixed unit. The traffic tab and a
  // device's view of the same connection thus keep separate grid state.
  grid.id = ImGui::GetID(fmt::format("mb-traffic-{}-{}", c.profile.id, fixed_unit ? int(*fixed_unit) : -1).c_str());
  grid.columns = frame_columns();
  grid.row_count = state.matches.size();
  grid.theme = pal;
  if (shown) {
    // The grid counts rows in the matches, not positions in the log: with matches 9, 7, 4 and
    // position 7 shown, row 1 is selected.
    const auto it = std::find(state.matches.begin(), state.matches.end(), *shown);
    if (it != state.matches.end()) grid.selected_row = static_cast<std::uint64_t>(it - state.matches.begin());
  }
  // The painter captures locals such as `scratch` and `pal` by reference, so it may be called only
  // while this function runs, as grid.show() does. Both bounds are checked before the log is
  // indexed.
  grid.cell_painter = [&](const vantry::GridCellCtx& cell) {
    if (cell.row >= state.matches.size()) return;
    const auto p = state.matches[cell.row];
    if (p >= c.frame_log.size()) return;
    paint_frame_cell(cell, c, c.frame_log[p], state, ctx.notation, pal, scratch);
  };
  const auto response = grid.show();
  if (response.clicked && *response.clicked < state.matches.size()) {
    const auto p = state.matches[*response.clicked];
    // The sequence number is stored because rows and positions shift as frames arrive and old ones
    // leave the log.
    if (p < c.frame_log.size()) state.selection = c.frame_log[p].seq;
  }
  // The context menu acts on the frame under the pointer, found again by its sequence number.
  const ImGuiID menu_popup = ImGui::GetID("##traffic-frame-menu");
  if (response.context_clicked && *response.context_clicked < state.matches.size()) {
    const auto p = state.matches[*response.context_clicked];
    if (p < c.frame_log.size()) {
      state.menu_frame = c.frame_log[p].seq;
      ImGui::OpenPopupEx(menu_popup);
    }
  }
  // Starts as the inspector's frame, for the buttons in its panel. A choice in the context menu
  // replaces it below, since the pointer may have been on another row.
  std::optional<std::uint32_t> acted = shown;
  if (state.menu_frame) {
    const auto at = std::find_if(c.frame_log.begin(), c.frame_log.end(),
                                 [&](const FrameLogEntry& e) { return e.seq == *state.menu_frame; });
    const bool open = ImGui::IsPopupOpen(menu_popup, 0);
    // The frame can leave the log while its menu is open, and then the menu is closed with it. A
    // menu dismissed by a click elsewhere is no longer open, and only the remembered frame needs
    // clearing.
    if (at == c.frame_log.end() || !open) {
      if (open) ImGui::ClosePopupToLevel(0, true);
      state.menu_frame.reset();
    } else if (vantry::kit_menu_panel_begin(menu_popup, 6, 8)) {
      bool copy = false, decode = false;
      frame_context_menu(copy, *at, decode);
      if (copy || decode) {
        copy_frames = copy;
        open_decoder = decode;
        // The position is taken from this drawing's search, so it is valid for the log as it
        // stands now and can be used to index it below.
        acted = static_cast<std::uint32_t>(at - c.frame_log.begin());
        ImGui::CloseCurrentPopup();
        state.menu_frame.reset();
      }
      vantry::kit_menu_panel_end();
    }
  }
  if (acted && (copy_frames || open_decoder)) {
    const FrameLogEntry& e = c.frame_log[*acted];
    if (copy_frames) {
      const std::string text = copied_frames_text(e);
      if (ctx.set_clipboard) {
        ctx.set_clipboard(text);
      } else {
        ImGui::SetClipboardText(text.c_str());
      }
      post_notice(ctx, "Frames copied", fmt::format("#{} \u00B7 unit {}", e.seq, e.unit), MB_ICON("copy"));
    }
    // Only leaves the request in the state, for whoever holds the tab to pick up. The framing is
    // needed to find the request's PDU, from which the start address comes.
    if (open_decoder) state.decoder_request = decoder_request_of(e, frame_is_mbap(c.profile.transport.kind, e.request));
  }
}

namespace {

enum class ToolbarClick : std::uint8_t { None, Csv, Text, Clear };

// Starts an export of the frames the filters let through. It is called before traffic_view in the
// same drawing, so it cannot lean on what that sets up: the clock offset may still be unset and
// the cached matches may predate the latest toolbar change. Both are therefore worked out here.
void start_export(ModbusViewContext& ctx, const ConnectionState& c, TrafficViewState& state, ExportFormat format) {
  if (!state.clock_offset) state.clock_offset = local_now_us(ctx.now_us);
  std::vector<std::uint32_t> positions;
  filter_frame_log(c.frame_log, traffic_filter(state, std::nullopt), positions);
  std::string text = export_frames(c, positions, format, *state.clock_offset, ctx.notation);
  // Both terms are microseconds, so an offset of 3,600,000,000 moves the file name's time one hour
  // ahead.
  const std::int64_t local_secs = (static_cast<std::int64_t>(ctx.now_us) + *state.clock_offset) / 1'000'000;
  const std::string name = export_file_name(c.profile.id, local_secs, format);
  const std::string path = (ctx.recordings_folder / name).string();
  const FileFilter filter = format == ExportFormat::Csv ? FileFilter{"CSV", {"csv"}} : FileFilter{"Text", {"txt"}};
  state.pending_export.reset();
  // The text is complete before the dialog opens, so frames logged while the user picks a path do
  // not get into the file.
  state.pending_export = start_export_dialog(ctx.repaint, ctx.dialogs, "Export the frame log", path, filter, std::move(text));
  // Kept beside the job for the notice in poll_export, as the log and the filters may have changed
  // by the time the file is written.
  state.exported_count = positions.size();
}

// Called on each drawing of the tab. Waiting keeps the job; the other results end it, and the
// reset comes after the notices. Until then apply_toolbar starts no second export.
void poll_export(ModbusViewContext& ctx, TrafficViewState& state) {
  if (!state.pending_export) return;
  const ExportPoll r = poll_export_dialog(*state.pending_export);
  switch (r.kind) {
    case ExportPoll::Kind::Waiting: return;
    case ExportPoll::Kind::Cancelled: break;
    case ExportPoll::Kind::Failed: post_notice(ctx, "Export failed", r.text, MB_ICON("circle-x")); break;
    case ExportPoll::Kind::Written:
      post_notice(ctx, fmt::format("Exported {} frames", format_thousands(state.exported_count)), r.text, MB_ICON("download"));
      break;
  }
  state.pending_export.reset();
}

// The unit chips: "All" and one per unit, as many as the control holds.
std::vector<vantry::SegItem<int>> unit_chips(const TrafficViewState& state) {
  std::vector<vantry::SegItem<int>> chips;
  // -1 stands for "All". Unit numbers fit in a byte, so 0 to 255 are taken, and 0 in particular
  // could not serve as the mark.
  chips.push_back({std::nullopt, std::nullopt, std::nullopt, std::nullopt, "All", -1, true});
  for (const auto& [unit, label] : state.unit_chips) {
    chips.push_back({std::nullopt, std::nullopt, std::nullopt, std::nullopt, label, unit, true});
  }
  // Units beyond the limit get no chip here; their frames are still listed under "All".
  if (chips.size() > vantry::kMaxSegments) chips.resize(vantry::kMaxSegments);
  return chips;
}

// The toolbar's mode for the width: 0 everything with labels, 1 glyph-only buttons, 2 a "More"
// menu, 3 the "More" menu on two rows.
int toolbar_mode(const vantry::Palette& pal, const std::vector<vantry::SegItem<int>>& chips, float avail) {
  // The "All" chip is always there, so the size is at least 1 and the subtraction cannot wrap.
  // Three chips give 4 + 2 * 2 = 8 before their own widths.
  float strip = 4 + 2.0f * static_cast<float>(chips.size() - 1);
  for (const auto& chip : chips) strip += vantry::SegControl<int>::item_layout(chip, false, pal[vantry::Role::text], pal[vantry::Role::text_faint]).width;
  const auto buttons_width = [&](bool icon_only) {
    float w = 0;
    for (const char* label : {"Errors only", "Pause", "Clear", ".txt", ".csv"}) {
      vantry::KitButton b;
      b.label = label;
      b.glyph = MB_ICON("download");
      b.icon_only = icon_only;
      w += vantry::kit_button_width(b) + 8;
    }
    return w;
  };
  // In the "More" modes the row keeps Errors only and Pause as glyphs beside the 28-pt menu button.
  const auto more_row_width = [&] {
    float w = 0;
    for (const char* label : {"Errors only", "Pause"}) {
      vantry::KitButton b;
      b.label = label;
      b.glyph = MB_ICON("pause");
      b.icon_only = true;
      w += vantry::kit_button_width(b) + 8;
    }
    return w + 28 + 6;
  };
  // The widths repeat those toolbar() draws with: a 220-wide function select here, 150 in mode 2.
  // With a strip of 120 the fixed part is 364; if the labelled buttons took 500 and the glyphs
  // 180, mode 0 would need 864 and mode 1 would need 544. Changing a width in toolbar() means
  // changing it here.
  const float fixed = strip + 8 + 220 + 16;
  return avail >= fixed + buttons_width(false)                ? 0
         : avail >= fixed + buttons_width(true)               ? 1
         : avail >= strip + 8 + 150 + 16 + more_row_width()   ? 2
                                                              : 3;
}

// What the toolbar's buttons asked for in this frame.
struct ToolbarClicks {
  bool errors = false;
  bool pause = false;
  ToolbarClick click = ToolbarClick::None;
};

// The "More" menu of the narrow modes: the exports and Clear.
void more_menu(ToolbarClick& click) {
  ImGui::SameLine(0, 6);
  const auto more = vantry::kit_icon_button(vantry::icon_glyph("ellipsis").view(), 28, "More");
  vantry::kit_hover_tooltip(more, "More");
  const ImGuiID popup = ImGui::GetID("##traffic-more");
  if (more.clicked) ImGui::OpenPopupEx(popup);
  // Nothing was begun when this returns false, so the closing call at the end must be skipped as
  // well.
  if (!vantry::kit_menu_panel_begin(popup, 6, 8)) return;
  if (vantry::kit_menu_item(vantry::icon_glyph("download").view(), "Export .csv", std::nullopt, false, true, vantry::MenuItemKind::command).clicked) {
    click = ToolbarClick::Csv;
    ImGui::CloseCurrentPopup();
  }
  if (vantry::kit_menu_item(vantry::icon_glyph("download").view(), "Export .txt", std::nullopt, false, true, vantry::MenuItemKind::command).clicked) {
    click = ToolbarClick::Text;
    ImGui::CloseCurrentPopup();
  }
  vantry::kit_separator();
  if (vantry::kit_menu_item(vantry::icon_glyph("trash-2").view(), "Clear", std::nullopt, false, true, vantry::MenuItemKind::command).clicked) {
    click = ToolbarClick::Clear;
    ImGui::CloseCurrentPopup();
  }
  vantry::kit_menu_panel_end();
}

// The right-hand group, against the row's end: Pause, and Clear and the exports (or the "More"
// menu in the narrow modes).
void right_group(const TrafficViewState& state, int mode, float row_end, ToolbarClicks& clicks) {
  const bool icons = mode >= 1;
  vantry::KitButton pause;
  pause.label = state.paused ? "Resume" : "Pause";
  pause.glyph = state.paused ? MB_ICON("play") : MB_ICON("pause");
  pause.selected = state.paused;
  pause.icon_only = icons;
  // The click and tooltip code below goes by index: 0 Pause, 1 Clear, 2 .txt, 3 .csv. From mode 2
  // on only Pause is in the list, and the others are reached through the menu.
  std::vector<vantry::KitButton> right{pause};
  const auto quiet = [&](std::string label, std::string glyph_text) {
    vantry::KitButton b;
    b.label = std::move(label);
    b.glyph = std::move(glyph_text);
    b.kind = vantry::ButtonKind::quiet;
    b.icon_only = icons;
    return b;
  };
  if (mode <= 1) {
    right.push_back(quiet("Clear", MB_ICON("trash-2")));
    right.push_back(quiet(".txt", MB_ICON("download")));
    right.push_back(quiet(".csv", MB_ICON("download")));
  }
  float group = 0;
  for (const auto& b : right) group += vantry::kit_button_width(b) + 6;
  // Room for the menu button and its gap, the same 28 and 6 that more_menu uses.
  if (mode >= 2) group += 28 + 6;
  ImGui::SameLine(0, 8);
  // The group is pushed right but not back over what is already drawn: with the row ending at 800
  // and a group of 300 it starts at 500, unless the cursor is already at 520, where it then stays.
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), row_end - group));
  for (std::size_t i = 0; i < right.size(); ++i) {
    if (i > 0) ImGui::SameLine(0, 6);
    const auto r = vantry::kit_button(right[i]);
    if (r.hovered) {
      const char* tip = i == 2 ? "Frame log, one line per frame" : i == 3 ? "Frame log as CSV" : nullptr;
      if (tip) vantry::kit_hover_tooltip(r, tip);
    }
    if (!r.clicked) continue;
    if (i == 0) clicks.pause = true;
    if (i == 1) clicks.click = ToolbarClick::Clear;
    if (i == 2) clicks.click = ToolbarClick::Text;
    if (i == 3) clicks.click = ToolbarClick::Csv;
  }
  if (mode >= 2) more_menu(clicks.click);
}

// The toolbar: the unit chips, the function select, Errors only and the right-hand group, on
// one row of 44 pt, or in the narrowest mode on two rows of 40 pt.
ToolbarClicks toolbar(TrafficViewState& state, const std::vector<vantry::SegItem<int>>& chips, int mode) {
  ToolbarClicks clicks;
  const float pad = mode == 3 ? 6 : 8;
  const float row_end = ImGui::GetWindowContentRegionMax().x - 12;
  ImGui::PushID("mb-traffic-toolbar");
  ImGui::Dummy({0, pad});
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
  int current = state.unit_filter ? *state.unit_filter : -1;
  if (vantry::SegControl<int>::show(current, chips)) {
    state.unit_filter = current < 0 ? std::nullopt : std::optional<std::uint8_t>(static_cast<std::uint8_t>(current));
  }
  ImGui::SameLine(0, 8);
  // The select works on a copy clamped to the list, and an empty list gives 0 instead of a wrapped
  // size. The state changes only when the user picks something.
  std::size_t choice = std::min(state.function_choice, state.function_options.empty() ? 0 : state.function_options.size() - 1);
  // In the narrowest mode the select takes what the chips leave on its row, but at least 96 and at
  // most 220.
  const float select_width = mode <= 1 ? 220 : mode == 2 ? 150 : std::clamp(row_end - ImGui::GetCursorPosX(), 96.0f, 220.0f);
  if (vantry::kit_select("function", state.function_options, choice, select_width)) state.function_choice = choice;
  if (mode == 3) {
    // Without SameLine the next item starts a new row. The two pads are the bottom of the first
    // row and the top of the second.
    ImGui::Dummy({0, pad});
    ImGui::Dummy({0, pad});
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
  } else {
    ImGui::SameLine(0, 8);
  }
  vantry::KitButton errors;
  errors.label = "Errors only";
  errors.glyph = MB_ICON("alert-triangle");
  errors.kind = state.errors_only ? vantry::ButtonKind::primary : vantry::ButtonKind::secondary;
  errors.icon_only = mode >= 1;
  clicks.errors = vantry::kit_button(errors).clicked;
  right_group(state, mode, row_end, clicks);
  ImGui::Dummy({0, pad});
  ImGui::PopID();
  return clicks;
}

// Carries out the toolbar's clicks: the filter, the pause, Clear and the exports.
void apply_toolbar(ModbusViewContext& ctx, const ConnectionState& c, TrafficViewState& state, const ToolbarClicks& clicks) {
  if (clicks.errors) state.errors_only = !state.errors_only;
  if (clicks.pause) toggle_pause(state, c);
  if (clicks.click == ToolbarClick::Clear) {
    // Clearing is only queued here, so the frames are still in `c` for the rest of this drawing.
    ctx.commands.push_back(engine::cmd::ClearFrameLog{c.profile.id});
    // A pause left on would go on hiding frames newer than its mark, and with the old ones gone
    // the tab would stay empty.
    state.paused = false;
    state.selection.reset();
  }
  if ((clicks.click == ToolbarClick::Csv || clicks.click == ToolbarClick::Text) && !state.pending_export) {
    start_export(ctx, c, state, clicks.click == ToolbarClick::Csv ? ExportFormat::Csv : ExportFormat::Text);
  }
}

}  // namespace

void traffic_tab(ModbusViewContext& ctx, TrafficViewState& state) {
  // A link that failed keeps the frames from before the loss in view, which explain it: its
  // failure stands above them as a banner with Retry and Edit connection. Without frames the
  // tab is the offline panel.
  const ConnectionState* c = engine::find_connection_state(ctx.shared.connections, state.connection);
  if (c && c->status.kind == engine::ConnectionStatus::Kind::Failed && !c->frame_log.empty()) {
    // The banner call wants a device, but this tab is about a connection, so it is given a blank
    // one.
    if (const auto banner = connection_banner(*c, engine::DeviceEntry{}, ctx.now_us, local_now_secs())) {
      const BannerClicks clicks = draw_device_banners({*banner}, ctx.palette);
      if (clicks.connect) ctx.commands.push_back(engine::cmd::ConnectConnection{c->profile.id});
      if (clicks.edit_connection) state.edit_connection_request = true;
    }
  } else {
    c = connection_checks(ctx, state.connection, state.edit_connection_request);
  }
  // With no connection to show there is nothing to filter or draw, and the later calls all
  // dereference it.
  if (!c) return;
  // The order matters from here on. The lists come first, as the chips and the select are drawn
  // from them; then the clicks are applied; traffic_view comes last, so its matches already
  // reflect a filter changed in this same drawing.
  rebuild_lists(state, *c, ctx.shared.version);
  const auto chips = unit_chips(state);
  // The 24 is the 12-point margin that toolbar() leaves on either side. The same chips are
  // measured here and drawn there, so the mode fits what appears.
  const int mode = toolbar_mode(ctx.palette, chips, ImGui::GetContentRegionAvail().x - 24);
  const ToolbarClicks clicks = toolbar(state, chips, mode);
  apply_toolbar(ctx, *c, state, clicks);
  poll_export(ctx, state);
  traffic_view(ctx, *c, std::nullopt, state);
}

}  // namespace mb::ui
