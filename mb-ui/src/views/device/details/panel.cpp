// The inspector panel of the register tables: its frame with Copy, the bit inspector with the
// FC05 switch, and the blocks the decode panel shares (notations, notices, session writes).
#include "views/device/details/panel.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>

#include "explorer/labels.hpp"
#include "views/common/shared.hpp"
#include "views/common/glyph.hpp"
#include "views/device/text/galley_memo.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/repaint.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"

namespace mb::ui {

using vantry::Role;

void inspector_text(std::string_view text, vantry::FontId font, vantry::Color colour) {
  const vantry::Galley& g = memo_layout_plain(text, font, colour);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  vantry::paint_galley(vantry::Painter::window(), at, g);
  ImGui::Dummy({g.size.x, std::max(g.size.y, 16.0f)});
}

void inspector_indent() { ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12); }

void paint_spinner(const vantry::Painter& painter, ImVec2 centre, float radius, vantry::Color colour) {
  const float t = static_cast<float>(ImGui::GetTime()) * 6.0f;
  for (int i = 0; i < 8; ++i) {
    const float a = t + static_cast<float>(i) * 0.785f;
    painter.circle({centre.x + std::cos(a) * radius, centre.y + std::sin(a) * radius}, 1.2f + 0.15f * static_cast<float>(i),
                   colour);
  }
}

namespace {

// A notice under a "Write" bar: a rounded panel-coloured box 12 pt inside the panel's sides
// holding the glyph in a 14-pt box and the wrapped text, and under them the button if any.
bool notice_frame(InspectorFrame& f, std::string_view glyph, vantry::TextJob job,
                  std::optional<std::pair<std::string_view, std::string>> button_of = std::nullopt) {
  std::optional<vantry::KitButton> button;
  if (button_of) {
    button.emplace();
    std::tie(button->label, button->glyph) = *button_of;
    button->small = true;
  }
  vantry::kit_section_bar("Write", std::nullopt, false);
  const vantry::Palette& pal = f.ctx.palette;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 box_min{at.x + 12, at.y + 4};
  const float inner_left = box_min.x + 10, inner_right = at.x + width - 12 - 10, inner_top = box_min.y + 8;
  const float text_x = inner_left + 14 + 8;
  job.wrap_width = std::max(40.0f, inner_right - text_x);
  const vantry::Galley& text = memo_layout(job);
  const float row = std::max(14.0f, text.size.y);
  const float button_height = button ? 8 + vantry::kit_button_layout(*button).height : 0;
  const ImVec2 box_max{std::max(at.x + width - 12, box_min.x), inner_top + row + button_height + 8};
  const vantry::Painter painter = vantry::Painter::window();
  painter.fill_rect(box_min, box_max, 6, pal[Role::panel]);
  const vantry::Galley& g = memo_layout_plain(glyph, vantry::kit_font_icons(14), pal[Role::text_faint]);
  vantry::paint_galley(painter, {inner_left + 7 - g.size.x / 2, inner_top + 7 - g.size.y / 2}, g);
  vantry::paint_galley(painter, {text_x, inner_top}, text);
  bool clicked = false;
  if (button) {
    ImGui::SetCursorScreenPos({inner_left, inner_top + row + 8});
    clicked = vantry::kit_button(*button).clicked;
  }
  ImGui::SetCursorScreenPos(at);
  ImGui::Dummy({width, box_max.y + 10 - at.y});
  return clicked;
}

vantry::TextJob strong_then_muted(const vantry::Palette& pal, std::string_view strong, std::string_view rest) {
  vantry::TextJob job;
  job.sections.push_back({std::string(strong), vantry::kit_font_medium(12), pal[Role::text]});
  job.sections.push_back({std::string(rest), vantry::proportional(12), pal[Role::text_muted]});
  return job;
}

}  // namespace

void open_map_at_register(InspectorFrame& f) {
  korv::TabRef tab = ModbusView::map(f.device.map_file).tab_key(std::nullopt);
  tab.extra = fmt::format("reg:{}", f.index);
  korv::push_open_tab(f.ctx.requests, std::move(tab));
}

void register_address_notations(InspectorFrame& f, std::size_t count) {
  vantry::kit_section_bar("Address", std::string_view("same register, three notations"), false);
  const vantry::Palette& pal = f.ctx.palette;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x;
  const float part = w / 3.3f;
  ImGui::Dummy({w, 88});  // four rows of 22 pt
  if (!ImGui::IsRectVisible(origin, {origin.x + w, origin.y + 88})) return;
  // The rows and their laid-out texts change with the register, the notation, the width and
  // the fonts only. Each text wraps inside its column, 10 pt in from both sides, and stands
  // centred on its row.
  using Of = std::tuple<std::uint16_t, RegisterKind, std::size_t, AddressNotation, float, vantry::Color, vantry::Color,
                        vantry::Color, float, std::uint64_t, const void*>;
  thread_local struct {
    std::optional<Of> of;
    std::array<NotationRow, 4> rows;
    std::array<std::array<vantry::Galley, 3>, 4> texts;
  } kept;
  const Of of{f.reg.address, f.reg.kind, count, f.ctx.notation, w, pal[Role::text_muted], pal[Role::text],
              pal[Role::text_faint], vantry::kit_fonts_content_scale(), vantry::kit_fonts_generation(),
              ImGui::GetCurrentContext()};
  if (kept.of != of) {
    kept.rows = address_notation_rows(f.reg.address, f.reg.kind, count, f.ctx.notation);
    for (std::size_t i = 0; i < 4; ++i) {
      const NotationRow& r = kept.rows[i];
      kept.texts[i][0] = vantry::kit_layout_wrapped(r.label, vantry::proportional(12), pal[Role::text_muted],
                                                    std::max(part * 1.3f - 20, 1.0f));
      kept.texts[i][1] = vantry::kit_layout_wrapped(r.address, vantry::monospace(12), pal[Role::text], std::max(part - 20, 1.0f));
      kept.texts[i][2] = vantry::kit_layout_wrapped(r.note, vantry::monospace(12), pal[Role::text_faint], std::max(part - 20, 1.0f));
    }
    kept.of = of;
  }
  const vantry::Painter painter = vantry::Painter::window();
  const float column_left[] = {0, part * 1.3f, part * 2.3f};
  for (std::size_t i = 0; i < 4; ++i) {
    const ImVec2 top{origin.x, origin.y + 22.0f * static_cast<float>(i)};
    if (kept.rows[i].highlighted) painter.fill_rect(top, {top.x + w, top.y + 22}, 0, pal[Role::selection_faint]);
    painter.hline(top.x, top.x + w, top.y + 0.5f, pal[Role::band]);
    for (std::size_t c = 0; c < 3; ++c) {
      const vantry::Galley& g = kept.texts[i][c];
      if (g.empty()) continue;  // an empty text is skipped
      vantry::paint_galley(painter, {top.x + column_left[c] + 10, top.y + 11.5f - g.size.y / 2}, g);
    }
  }
}

bool read_only_register_notice(InspectorFrame& f, std::string_view text) {
  // Wrapped to the box: a long map file name must not push the end of the sentence past the
  // window's edge.
  vantry::TextJob job;
  job.add(text, vantry::proportional(12), f.ctx.palette[Role::text]);
  return notice_frame(f, MB_GLYPH("lock"), std::move(job), std::pair(std::string_view("Open in map"), MB_GLYPH("file-braces")));
}

void read_only_connection_notice(InspectorFrame& f) {
  const std::string& name = f.connection.profile.name.empty() ? f.connection.profile.id : f.connection.profile.name;
  notice_frame(f, MB_GLYPH("eye"),
               strong_then_muted(f.ctx.palette, fmt::format("{} is read-only.", name),
                                 " Every write is hidden for this connection. Change it under Edit connection › Safety."));
}

bool simulator_write_notice(InspectorFrame& f) {
  return notice_frame(f, MB_GLYPH("flask-conical"),
                      strong_then_muted(f.ctx.palette, "Edit values in the Simulator tab.",
                                        " This device shows what the simulator serves; there is no master link to write through."),
                      std::pair(std::string_view("Open Simulator"), MB_GLYPH("flask-conical")));
}

void register_writes_list(InspectorFrame& f) {
  if (!f.page.writes_clock_offset) f.page.writes_clock_offset = local_now_us(f.ctx.now_us);
  const auto rows =
      register_write_rows(f.connection, f.device.unit, f.reg.address, f.reg.kind, *f.page.writes_clock_offset);
  if (rows.empty()) return;
  vantry::kit_section_bar("Writes this session", std::nullopt, false);
  const vantry::Palette& pal = f.ctx.palette;
  for (const auto& r : rows) {
    inspector_indent();
    vantry::TextJob job;
    job.sections.push_back({r.time, vantry::monospace(12), pal[Role::text_faint]});
    job.add(r.words, vantry::monospace(12), pal[Role::text], 10);
    vantry::Color outcome = pal[Role::text_muted];
    if (r.outcome == WriteListRow::Outcome::Pending) outcome = pal[Role::text_faint];
    if (r.outcome == WriteListRow::Outcome::Failed) outcome = pal[Role::danger];
    job.sections.push_back({r.outcome_text, vantry::monospace(12), outcome});
    if (!r.verdict.empty()) {
      job.sections.push_back({r.verdict, vantry::monospace(12), r.matches ? pal[Role::success] : pal[Role::danger]});
    }
    job.wrap_width = std::max(40.0f, ImGui::GetContentRegionAvail().x - 12);
    const vantry::Galley& g = memo_layout(job);
    // Each row stands in a frame 2 pt high above and below its line.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    vantry::paint_galley(vantry::Painter::window(), {at.x, at.y + 2}, g);
    ImGui::Dummy({g.size.x, g.size.y + 4});
  }
}

void bit_register_inspector(InspectorFrame& f, bool busy, std::optional<bool>& requested_coil_value) {
  const vantry::Palette& pal = f.ctx.palette;
  ImGui::Dummy({0, 4});
  register_address_notations(f, 1);
  vantry::kit_section_bar("Read with", std::nullopt, false);
  vantry::kit_param_row(0, "function", bit_read_function_text(f.kind), pal[Role::text], std::nullopt);
  const auto& profile = f.connection.profile;
  const bool simulator = profile.transport.kind == engine::TransportProfile::Kind::Simulator;
  const bool bit_kind = f.reg.kind == RegisterKind::Coil || f.reg.kind == RegisterKind::Holding;
  if (!f.reg.writable && bit_kind && !profile.read_only && !simulator) {
    if (read_only_register_notice(f, fmt::format("Read-only in {}: set Access to rw to write", f.device.map_file))) {
      open_map_at_register(f);
    }
  } else if (f.kind == RegisterKind::Coil && f.reg.writable) {
    if (profile.read_only) {
      read_only_connection_notice(f);
    } else if (simulator) {
      if (simulator_write_notice(f)) {
        f.ctx.requests.push_back(korv::request::OpenTab{ModbusView::of(ModbusView::Kind::Sim).tab_key(f.state.connection)});
      }
    } else {
      vantry::kit_section_bar("Write", std::nullopt, false);
      // The switch and its status sit in an unfilled frame 12 pt in from the sides, 4 pt below
      // the bar and 10 pt above what follows.
      ImGui::Dummy({0, 4});
      inspector_indent();
      std::uint8_t current = f.row.bit_on ? 1 : 0;
      const std::vector<vantry::SegItem<std::uint8_t>> items = {
          {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "OFF", 0, true},
          {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "ON", 1, true}};
      const std::uint8_t shown = current;
      if (vantry::SegControl<std::uint8_t>::show(current, items) && current != shown && !busy) {
        requested_coil_value = current == 1;
      }
      ImGui::SameLine(0, 10);
      inspector_text("FC05 · FF00 = ON, 0000 = OFF", vantry::monospace(11), pal[Role::text_faint]);
      if (f.page.coil_write && f.page.coil_write->register_index == f.index) {
        const auto status =
            coil_write_status_text(cached_write_result(f.connection, f.page.coil_write->request_id), f.device.unit);
        ImGui::Dummy({0, 6});
        inspector_indent();
        if (!status.finished) {
          const ImVec2 at = ImGui::GetCursorScreenPos();
          paint_spinner(vantry::Painter::window(), {at.x + 7, at.y + 8}, 5, pal[Role::link]);
          ImGui::Dummy({14, 16});
          vantry::request_repaint_after_animation(0.05);
        } else {
          inspector_text(status.failed ? MB_GLYPH("circle-x") : MB_GLYPH("check-circle-2"), vantry::kit_font_icons(14),
                         status.failed ? pal[Role::danger] : pal[Role::success]);
        }
        ImGui::SameLine(0, 8);
        inspector_text(status.text, vantry::proportional(12), status.failed ? pal[Role::danger] : pal[Role::text]);
      }
      ImGui::Dummy({0, 10});
    }
  }
  register_writes_list(f);
  ImGui::Dummy({0, 16});
}

void register_inspector_panel(InspectorFrame& f, bool& write_requested, std::optional<bool>& requested_coil_value) {
  const vantry::Palette& pal = f.ctx.palette;
  vantry::InspectorHeader header;
  header.title = std::string(inspector_title(f.kind));
  header.second = fmt::format("{} · {}", f.row.address_text, f.reg.name);
  header.second_mono = true;
  header.copy_text = format_register_address(f.reg.address, f.reg.kind, f.ctx.notation);
  const std::string hint = is_bit_table(f.kind)
                               ? fmt::format("Read with FC{:02}", table_read_function(f.kind))
                               : inspector_footer_hint(f.kind, register_writable_here(f.connection.profile, f.reg));
  const bool copied = vantry::InspectorPanel::show(
      fmt::format("device-insp{}{}", f.state.connection, f.state.unit).c_str(), header,
      [&] {
        if (is_bit_table(f.kind)) {
          bit_register_inspector(f, coil_switch_busy(f.page.coil_write, f.index, f.connection), requested_coil_value);
        } else {
          decode_panel(f, write_requested);
        }
      },
      [&] {
        // The hint and the map file in one row 12 pt apart, the file under the hint when the
        // row has no room for both.
        const float room = std::max(ImGui::GetContentRegionAvail().x - 24, 0.0f);
        const auto& a = memo_layout_plain(hint, vantry::proportional(11), pal[Role::text_faint]);
        const auto& b = memo_layout_plain(f.device.map_file, vantry::proportional(11), pal[Role::text_faint]);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const ImVec2 top{at.x + 12, at.y + 6};
        const bool one_row = a.size.x + 12 + b.size.x <= room;
        const auto painter = vantry::Painter::window();
        vantry::paint_galley(painter, top, a);
        const ImVec2 file_at = one_row ? ImVec2{top.x + a.size.x + 12, top.y} : ImVec2{top.x, top.y + a.size.y};
        vantry::paint_galley(painter, file_at, b);
        const float height = one_row ? std::max(a.size.y, b.size.y) : a.size.y + b.size.y;
        ImGui::Dummy({room, 6 + height + 7});
      });
  if (copied) {
    if (f.ctx.set_clipboard) f.ctx.set_clipboard(*header.copy_text);
    post_notice(f.ctx, "Address copied", *header.copy_text, MB_GLYPH("copy"));
  }
}

}  // namespace mb::ui
