// The inspector panel of the register tables: its frame with Copy, the bit inspector with the
// FC05 switch, and the blocks the decode panel shares (notations, notices, session writes).
#include "views/device/details/panel.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "explorer/labels.hpp"
#include "views/shared/shared.hpp"
#include "views/shared/glyph.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"

namespace mb::ui {

using vantry::Role;

void inspector_text(std::string_view text, vantry::FontId font, vantry::Color colour) {
  const vantry::Galley g = vantry::kit_layout_plain(text, font, colour);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  vantry::paint_galley(vantry::Painter::window(), at, g);
  ImGui::Dummy({g.size.x, std::max(g.size.y, 16.0f)});
}

void inspector_indent() { ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12); }

namespace {

void notice_frame(InspectorFrame& f, std::string_view glyph, std::string_view strong, std::string_view rest) {
  vantry::kit_section_bar("Write", std::nullopt, false);
  const vantry::Palette& pal = f.ctx.palette;
  inspector_indent();
  inspector_text(glyph, vantry::kit_font_icons(14), pal[Role::text_faint]);
  ImGui::SameLine(0, 8);
  const float w = std::max(40.0f, ImGui::GetContentRegionAvail().x - 12);
  vantry::TextJob job;
  job.sections.push_back({std::string(strong), vantry::kit_font_medium(12), pal[Role::text]});
  if (!rest.empty()) job.sections.push_back({std::string(rest), vantry::proportional(12), pal[Role::text_muted]});
  job.wrap_width = w;
  const vantry::Galley g = vantry::kit_layout(std::move(job));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  vantry::paint_galley(vantry::Painter::window(), at, g);
  ImGui::Dummy({g.size.x, std::max(g.size.y, 16.0f)});
}

}  // namespace

void register_address_notations(InspectorFrame& f, std::size_t count) {
  vantry::kit_section_bar("Address", std::string_view("same register, three notations"), false);
  const vantry::Palette& pal = f.ctx.palette;
  const auto rows = address_notation_rows(f.reg.address, f.reg.kind, count, f.ctx.notation);
  const float w = ImGui::GetContentRegionAvail().x;
  const float part = w / 3.3f;
  for (const auto& r : rows) {
    const ImVec2 top = ImGui::GetCursorScreenPos();
    auto painter = vantry::Painter::window();
    if (r.highlighted) painter.fill_rect(top, {top.x + w, top.y + 22}, 0, pal[Role::selection_faint]);
    painter.hline(top.x, top.x + w, top.y + 0.5f, pal[Role::band]);
    const auto put = [&](float x, std::string_view text, vantry::FontId font, vantry::Color c) {
      const vantry::Galley g = vantry::kit_layout_plain(text, font, c);
      vantry::paint_galley(painter, {top.x + x + 10, top.y + 11.5f - g.size.y / 2}, g);
    };
    put(0, r.label, vantry::proportional(12), pal[Role::text_muted]);
    put(part * 1.3f, r.address, vantry::monospace(12), pal[Role::text]);
    put(part * 2.3f, r.note, vantry::monospace(12), pal[Role::text_faint]);
    ImGui::Dummy({w, 22});
  }
}

bool read_only_register_notice(InspectorFrame& f, std::string_view text) {
  vantry::kit_section_bar("Write", std::nullopt, false);
  const vantry::Palette& pal = f.ctx.palette;
  inspector_indent();
  inspector_text(MB_GLYPH("lock"), vantry::kit_font_icons(14), pal[Role::text_faint]);
  ImGui::SameLine(0, 8);
  // Wrapped to the inspector's width: a long map file name must not push the end of the
  // sentence past the window's edge.
  vantry::TextJob job;
  job.add(text, vantry::proportional(12), pal[Role::text]);
  job.wrap_width = std::max(40.0f, ImGui::GetContentRegionAvail().x - 12);
  const vantry::Galley g = vantry::kit_layout(std::move(job));
  vantry::paint_galley(vantry::Painter::window(), ImGui::GetCursorScreenPos(), g);
  ImGui::Dummy({g.size.x, std::max(g.size.y, 16.0f)});
  inspector_indent();
  vantry::KitButton open;
  open.label = "Open in map";
  open.glyph = MB_GLYPH("file-braces");
  open.small = true;
  return vantry::kit_button(open).clicked;
}

void read_only_connection_notice(InspectorFrame& f) {
  const std::string& name = f.connection.profile.name.empty() ? f.connection.profile.id : f.connection.profile.name;
  notice_frame(f, MB_GLYPH("eye"), fmt::format("{} is read-only.", name),
               " Every write is hidden for this connection. Change it under Edit connection › Safety.");
}

bool simulator_write_notice(InspectorFrame& f) {
  notice_frame(f, MB_GLYPH("flask-conical"), "Edit values in the Simulator tab.",
               " This device shows what the simulator serves; there is no master link to write through.");
  inspector_indent();
  vantry::KitButton open;
  open.label = "Open Simulator";
  open.glyph = MB_GLYPH("flask-conical");
  open.small = true;
  return vantry::kit_button(open).clicked;
}

void register_writes_list(InspectorFrame& f) {
  const auto rows = register_write_rows(f.connection, f.device.unit, f.reg.address, f.reg.kind, f.ctx.now_us,
                                        local_now_secs());
  if (rows.empty()) return;
  vantry::kit_section_bar("Writes this session", std::nullopt, false);
  const vantry::Palette& pal = f.ctx.palette;
  for (const auto& r : rows) {
    inspector_indent();
    vantry::TextJob job;
    job.sections.push_back({r.time, vantry::monospace(12), pal[Role::text_faint]});
    job.sections.push_back({"  " + r.words, vantry::monospace(12), pal[Role::text]});
    vantry::Color outcome = pal[Role::text_muted];
    if (r.outcome == WriteListRow::Outcome::Pending) outcome = pal[Role::text_faint];
    if (r.outcome == WriteListRow::Outcome::Failed) outcome = pal[Role::danger];
    job.sections.push_back({r.outcome_text, vantry::monospace(12), outcome});
    if (!r.verdict.empty()) {
      job.sections.push_back({r.verdict, vantry::monospace(12), r.matches ? pal[Role::success] : pal[Role::danger]});
    }
    job.wrap_width = std::max(40.0f, ImGui::GetContentRegionAvail().x - 12);
    const vantry::Galley g = vantry::kit_layout(std::move(job));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    vantry::paint_galley(vantry::Painter::window(), at, g);
    ImGui::Dummy({g.size.x, std::max(g.size.y, 16.0f)});
  }
}

void bit_register_inspector(InspectorFrame& f, bool busy, std::uint8_t& requested_coil_value) {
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
      f.ctx.requests.push_back(korv::request::OpenTab{ModbusView::map(f.device.map_file).tab_key(std::nullopt)});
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
      inspector_indent();
      std::uint8_t current = f.row.bit_on ? 1 : 0;
      const std::vector<vantry::SegItem<std::uint8_t>> items = {
          {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "OFF", 0, true},
          {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "ON", 1, true}};
      const std::uint8_t shown = current;
      if (vantry::SegControl<std::uint8_t>::show(current, items) && current != shown && !busy) {
        requested_coil_value = current;
      }
      ImGui::SameLine(0, 10);
      inspector_text("FC05 · FF00 = ON, 0000 = OFF", vantry::monospace(11), pal[Role::text_faint]);
      if (f.page.coil_write && f.page.coil_write->register_index == f.index) {
        const auto status =
            coil_write_status_text(cached_write_result(f.connection, f.page.coil_write->request_id), f.device.unit);
        ImGui::Dummy({0, 6});
        inspector_indent();
        if (!status.finished) {
          inspector_text(MB_GLYPH("loader-2"), vantry::kit_font_icons(14), pal[Role::link]);
        } else {
          inspector_text(status.failed ? MB_GLYPH("circle-x") : MB_GLYPH("check-circle-2"), vantry::kit_font_icons(14),
                         status.failed ? pal[Role::danger] : pal[Role::success]);
        }
        ImGui::SameLine(0, 8);
        inspector_text(status.text, vantry::proportional(12), status.failed ? pal[Role::danger] : pal[Role::text]);
      }
    }
  }
  register_writes_list(f);
  ImGui::Dummy({0, 16});
}

void register_inspector_panel(InspectorFrame& f, float width, float height, bool& write_requested,
                              std::uint8_t& requested_coil_value) {
  const vantry::Palette& pal = f.ctx.palette;
  ImGui::BeginChild(ImGui::GetID(fmt::format("device-insp{}{}", f.state.connection, f.state.unit).c_str()),
                    {width, height}, false);
  // Header: title, subtitle and Copy.
  ImGui::Dummy({0, 6});
  inspector_indent();
  inspector_text(inspector_title(f.kind), vantry::kit_font(13), pal[Role::text]);
  ImGui::SameLine(0, 8);
  std::string address;
  push_register_address(address, f.reg, f.ctx.notation);
  inspector_text(fmt::format("{} · {}", f.row.address_text, f.reg.name), vantry::proportional(12), pal[Role::text_muted]);
  ImGui::SameLine(0, 8);
  vantry::KitButton copy;
  copy.label = "Copy";
  copy.glyph = MB_GLYPH("copy");
  copy.small = true;
  copy.kind = vantry::ButtonKind::quiet;
  if (vantry::kit_button(copy).clicked) {
    const std::string text = format_register_address(f.reg.address, f.reg.kind, f.ctx.notation);
    if (f.ctx.set_clipboard) f.ctx.set_clipboard(text);
    post_notice(f.ctx, "Address copied", text, MB_GLYPH("copy"));
  }
  if (is_bit_table(f.kind)) {
    const bool busy = coil_switch_busy(f.page.coil_write, f.index, f.connection);
    bit_register_inspector(f, busy, requested_coil_value);
    inspector_indent();
    inspector_text(fmt::format("Read with FC{:02}", table_read_function(f.kind)), vantry::proportional(11),
                   pal[Role::text_faint]);
  } else {
    decode_panel(f, write_requested);
    inspector_indent();
    inspector_text(inspector_footer_hint(f.kind, register_writable_here(f.connection.profile, f.reg)),
                   vantry::proportional(11), pal[Role::text_faint]);
  }
  ImGui::SameLine(0, 12);
  inspector_text(f.device.map_file, vantry::proportional(11), pal[Role::text_faint]);
  ImGui::EndChild();
}

}  // namespace mb::ui
