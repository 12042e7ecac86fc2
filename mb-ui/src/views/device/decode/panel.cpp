// The decode panel of an input or holding register: title, notations, the byte-order or decode
// section, the 16-bit strip, validity, then the write editor or the notice why there is none,
// and the session's writes.
#include <algorithm>
#include <initializer_list>

#include <fmt/format.h>
#include <imgui.h>

#include "views/common/draw_shared.hpp"

#include "korv/text/lower_case.hpp"
#include "views/device/decode/decode.hpp"
#include "mb/value.hpp"
#include "views/common/glyph.hpp"
#include "views/device/details/panel.hpp"
#include "views/device/text/galley_memo.hpp"
#include "views/device/text/section_paint.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/response.hpp"
#include "vantry/retained.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"

namespace mb::ui {

using vantry::Role;

namespace {

vantry::Color role(const vantry::Palette& pal, std::uint8_t r) { return pal[static_cast<Role>(r)]; }

// One part of an icon text line; a strong part is drawn in the medium face.
struct LinePart {
  std::string_view text;
  bool strong = false;
};

// A glyph and a wrapped text of parts in a frame 12 pt in from the sides, 6 pt below the item
// above and 4 pt above the next: 11 pt, plain parts proportional in the faint colour, strong
// ones in the medium face in the muted colour; all in the danger colour when emphasised.
void icon_text_line(const vantry::Palette& pal, std::string_view glyph, std::initializer_list<LinePart> parts, bool emphasis) {
  ImGui::Dummy({0, 6});
  inspector_indent();
  inspector_text(glyph, vantry::kit_font_icons(12), emphasis ? pal[Role::danger] : pal[Role::text_faint]);
  ImGui::SameLine(0, 6);
  vantry::TextJob job;
  for (const LinePart& p : parts) {
    job.add(p.text, p.strong ? vantry::kit_font_medium(11) : vantry::proportional(11),
            emphasis ? pal[Role::danger] : p.strong ? pal[Role::text_muted] : pal[Role::text_faint]);
  }
  job.wrap_width = std::max(40.0f, ImGui::GetContentRegionAvail().x - 12);
  const vantry::Galley& g = memo_layout(job);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  paint_by_section(vantry::Painter::window(), at, g);
  ImGui::Dummy({g.size.x, std::max(g.size.y, 14.0f)});
  ImGui::Dummy({0, 4});
}

void icon_text_line(const vantry::Palette& pal, std::string_view glyph, std::string_view text, bool emphasis) {
  icon_text_line(pal, glyph, {LinePart{text}}, emphasis);
}

// A table of rows of 22 pt with column parts; the first column left-aligned, the others right;
// cells in their column's face and colour (the last given serves the columns after it).
void text_table(const vantry::Palette& pal, const std::vector<float>& parts, const std::vector<std::vector<std::string>>& cells,
                const std::vector<vantry::FontId>& fonts, const std::vector<vantry::Color>& colours, int highlighted_row) {
  const float w = ImGui::GetContentRegionAvail().x;
  float total = 0;
  for (float p : parts) total += p;
  auto painter = vantry::Painter::window();
  for (std::size_t r = 0; r < cells.size(); ++r) {
    const ImVec2 top = ImGui::GetCursorScreenPos();
    if (static_cast<int>(r) == highlighted_row) painter.fill_rect(top, {top.x + w, top.y + 22}, 0, pal[Role::selection_faint]);
    painter.hline(top.x, top.x + w, top.y + 0.5f, pal[Role::band]);
    float x = top.x;
    const bool header = r == 0 && cells.size() > 3;
    for (std::size_t c = 0; c < cells[r].size() && c < parts.size(); ++c) {
      const float cw = w * parts[c] / total;
      // One line, cut with an ellipsis where it is wider than its column less 20 pt.
      // A number has no break to wrap at: it is cut like any other text.
      vantry::TextJob job;
      job.add(cells[r][c], header ? vantry::proportional(11) : fonts[std::min(c, fonts.size() - 1)],
              header ? pal[Role::text_faint] : colours[std::min(c, colours.size() - 1)]);
      const vantry::Galley& g = memo_layout(vantry::kit_one_line(std::move(job), cw - 20));
      const float gx = c == 0 ? x + 10 : x + cw - 10 - g.size.x;
      vantry::paint_galley(painter, {gx, top.y + 11 - g.size.y / 2}, g);
      // A cut cell (a 64-bit value) reads whole on hover.
      const ImRect cell({x, top.y}, {x + cw, top.y + 22});
      if (!header && ImGui::IsMouseHoveringRect(cell.Min, cell.Max) &&
          memo_layout_plain(cells[r][c], fonts[std::min(c, fonts.size() - 1)], {}).size.x > cw - 20) {
        const ImGuiID id = ImGui::GetID(fmt::format("cut-cell-{}-{}-{}", parts.size(), r, c).c_str());
        vantry::kit_hover_tooltip(vantry::kit_interact(id, cell, vantry::Sense::hover), cells[r][c]);
      }
      x += cw;
    }
    ImGui::Dummy({w, 22});
  }
}

void byte_order_section(InspectorFrame& f, const std::vector<std::uint16_t>& words) {
  const vantry::Palette& pal = f.ctx.palette;
  const ByteOrderTable t = byte_order_table(f.reg, words);
  vantry::kit_section_bar("Byte order", std::string_view(t.note), false);
  std::vector<std::vector<std::string>> cells;
  cells.push_back({t.titles[0], t.titles[1], t.titles[2], t.titles[3]});
  int map_row = -1;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& r = t.rows[i];
    cells.push_back({r.name, r.second, r.value, r.reinterpreted});
    if (r.is_map) map_row = static_cast<int>(i) + 1;
  }
  const ImVec2 table = ImGui::GetCursorScreenPos();
  text_table(pal, {1.0f, 1.2f, 1.4f, 1.1f}, cells, {vantry::monospace(12)},
             {pal[Role::text], pal[Role::text_faint], pal[Role::text], pal[Role::text_faint]}, map_row);
  if (map_row > 0) {
    // The map's own order carries a "map" badge 6 pt after its name.
    const auto painter = vantry::Painter::window();
    const float name_w = memo_layout_plain(cells[static_cast<std::size_t>(map_row)][0], vantry::monospace(12), {}).size.x;
    const auto& badge = memo_layout_plain("map", vantry::kit_font_medium(9.5f), pal[Role::link]);
    const float mid = table.y + 22.0f * static_cast<float>(map_row) + 11;
    const ImVec2 min{table.x + 10 + name_w + 6, mid - 7};
    const ImVec2 max{min.x + badge.size.x + 10, mid + 7};
    painter.fill_rect(min, max, 3, vantry::kit_color_scale(pal[Role::accent], 0.16f));
    vantry::paint_galley(painter, {min.x + 5, mid - badge.size.y / 2}, badge);
  }
  icon_text_line(pal, MB_GLYPH("info"), {{t.map_says[0]}, {t.map_says[1], true}, {t.map_says[2]}}, false);
}

void decode_section(InspectorFrame& f, const std::vector<std::uint16_t>& words) {
  const vantry::Palette& pal = f.ctx.palette;
  vantry::kit_section_bar("Decode", std::nullopt, false);
  ImGui::Dummy({0, 6});
  inspector_indent();
  // 6 pt between the pieces: a blank, so the line may wrap there, narrowed to 6 pt (every glyph
  // of the monospace face is as wide as a digit).
  const vantry::FontId mono = vantry::monospace(12.5f);
  vantry::TextSection gap{" ", mono, pal[Role::text], 0, 0, false, {}, 6 - memo_layout_plain("0", mono, {}).size.x};
  vantry::TextJob job;
  for (const auto& p : decode_line(f.reg, words)) {
    if (!job.sections.empty()) job.sections.push_back(gap);
    job.sections.push_back({p.text, mono, role(pal, p.role)});
  }
  job.wrap_width = std::max(40.0f, ImGui::GetContentRegionAvail().x - 12);
  const vantry::Galley& g = memo_layout(job);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  vantry::paint_galley(vantry::Painter::window(), at, g);
  ImGui::Dummy({g.size.x, std::max(g.size.y, 16.0f) + 8});
  std::vector<std::vector<std::string>> cells;
  for (const auto& [name, value] : word_table_rows(words.empty() ? 0 : words[0])) cells.push_back({name, value});
  // The word table: the names proportional and muted, the values monospace.
  text_table(pal, {1.0f, 1.0f}, cells, {vantry::proportional(12), vantry::monospace(12)}, {pal[Role::text_muted], pal[Role::text]},
             -1);
}

void bits_section(InspectorFrame& f, const std::vector<std::uint16_t>& words) {
  const vantry::Palette& pal = f.ctx.palette;
  const std::string note = bits_note(words);
  vantry::kit_section_bar("Bits", std::string_view(note), false);
  const std::uint16_t w0 = words.empty() ? 0 : words[0];
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float cell = std::max(4.0f, (width - 58) / 16);
  auto painter = vantry::Painter::window();
  float x = top.x + 12;
  for (int bit = 15; bit >= 0; --bit) {
    const bool set = (w0 >> bit) & 1;
    painter.fill_rect({x, top.y + 4}, {x + cell, top.y + 32}, 3,
                      set ? vantry::kit_color_scale(pal[Role::accent], 0.18f) : vantry::kit_color_scale(pal[Role::text], 0.05f));
    const vantry::Galley& n =
        memo_layout_plain(fmt::format("{}", bit), vantry::monospace(8.5f), vantry::kit_color_scale(pal[Role::text_faint], 0.8f));
    vantry::paint_galley(painter, {x + cell / 2 - n.size.x / 2, top.y + 11 - n.size.y / 2}, n);
    const vantry::Galley& v = memo_layout_plain(set ? "1" : "0", vantry::kit_font_mono_medium(11),
                                                      set ? pal[Role::link] : pal[Role::text_faint]);
    vantry::paint_galley(painter, {x + cell / 2 - v.size.x / 2, top.y + 23 - v.size.y / 2}, v);
    if (bit_is_named(f.reg, static_cast<std::size_t>(bit))) {
      painter.line({x + 1, top.y + 31}, {x + cell - 1, top.y + 31}, 2, vantry::kit_color_scale(pal[Role::text], 0.18f));
    }
    x += cell + 2 + (bit == 8 ? 4 : 0);
  }
  ImGui::Dummy({width, 36});

  // The named bits, two columns filled one after the other.
  const auto names = named_bits(f.reg, w0);
  if (names.empty()) return;
  const std::size_t rows = (names.size() + 1) / 2;
  const ImVec2 block = ImGui::GetCursorScreenPos();
  const float half = (width - 34) / 2;
  for (const NamedBit& b : names) {
    const float bx = block.x + 12 + static_cast<float>(b.column) * (half + 10);
    const float cy = block.y + 12 + static_cast<float>(b.row) * 20;
    paint_text_aligned(painter, bx, cy, 0, fmt::format("{}", b.bit), vantry::monospace(12), pal[Role::text_faint]);
    vantry::TextJob name;
    name.sections.push_back({b.name, vantry::monospace(12), pal[Role::text]});
    name.wrap_width = std::max(10.0f, half - 60);
    name.max_rows = 1;
    const vantry::Galley& g = memo_layout(name);
    vantry::paint_galley(painter, {bx + 22, cy - g.size.y / 2}, g);
    paint_text_aligned(painter, bx + half, cy, 2, b.state, vantry::monospace(12), pal.at(b.role));
  }
  ImGui::Dummy({width, static_cast<float>(rows) * 20 + 8});
}

void validity_section(InspectorFrame& f) {
  const vantry::Palette& pal = f.ctx.palette;
  if (f.reg.extras->sentinel.empty() && !f.reg.extras->invalid_when) return;
  vantry::kit_section_bar("Validity", std::nullopt, false);
  const bool note = f.row.status.kind == RegisterRowStatusKind::Note;
  const std::string& text = f.row.status.note;
  if (!f.reg.extras->sentinel.empty()) {
    std::string list;
    for (const auto s : f.reg.extras->sentinel) list += (list.empty() ? "" : ", ") + fmt::format("{}", s);
    const bool now = note && text.starts_with("sentinel");
    vantry::kit_param_row(0, "sentinel", list + " means no reading", pal[Role::value2],
                          now ? std::optional<std::string_view>("now") : std::nullopt);
  }
  if (f.reg.extras->invalid_when) {
    const bool now = note && text.starts_with("status bit");
    vantry::kit_param_row(0, "invalid when",
                          fmt::format("register {} bit {} set", f.reg.extras->invalid_when->address, f.reg.extras->invalid_when->bit),
                          pal[Role::text], std::string_view(now ? "now" : "clear"));
  }
  if (note) {
    std::string line = text;
    if (text.starts_with("sentinel") && f.reg.extras->note) line += " · " + korv::text::lower_case(*f.reg.extras->note);
    line += ". The grid marks the value instead of showing a plausible number.";
    icon_text_line(pal, MB_GLYPH("ban"), line, true);
  }
}

}  // namespace

void decode_panel(InspectorFrame& f, bool& write_requested) {
  const vantry::Palette& pal = f.ctx.palette;
  std::vector<std::uint16_t> words;
  if (f.index < f.device.readings.size() && f.device.readings[f.index]) {
    const auto& r = *f.device.readings[f.index];
    words.assign(r.words.begin(), r.words.begin() + std::min<std::size_t>(r.count, 16));
  }
  // The part above the write part shows the register, its words and its row's state only: it
  // is put back as drawn while they and the engine's publication stay the same.
  std::uint64_t key = vantry::retained_mix(f.ctx.shared.version, reinterpret_cast<std::uintptr_t>(&f.reg));
  key = vantry::retained_mix(key, f.index);
  key = vantry::retained_mix(key, static_cast<std::uint64_t>(f.kind));
  key = vantry::retained_mix(key, static_cast<std::uint64_t>(f.ctx.notation));
  key = vantry::retained_mix(key, reinterpret_cast<std::uintptr_t>(pal.words));
  key = vantry::retained_mix(key, f.row.refused);
  key = vantry::retained_mix(key, static_cast<std::uint64_t>(f.row.status.kind));
  key = vantry::retained_mix_bytes(key, f.row.status.note.data(), f.row.status.note.size());
  key = vantry::retained_mix_bytes(key, words.data(), words.size() * sizeof(std::uint16_t));
  f.page.decode_block.show(key, [&] {
    ImGui::Dummy({0, 4 + 8});
    inspector_indent();
    {
      vantry::TextJob job;
      job.sections.push_back({f.reg.label.empty() ? f.reg.name.str() : f.reg.label.str(), vantry::proportional(12), pal[Role::text_muted]});
      if (f.reg.extras->note) job.sections.push_back({" · " + *f.reg.extras->note, vantry::proportional(12), pal[Role::text_faint]});
      job.wrap_width = std::max(40.0f, ImGui::GetContentRegionAvail().x - 12);
      const vantry::Galley& g = memo_layout(job);
      const ImVec2 at = ImGui::GetCursorScreenPos();
      vantry::paint_galley(vantry::Painter::window(), at, g);
      ImGui::Dummy({g.size.x, std::max(g.size.y, 16.0f) + 2});
    }
    register_address_notations(f, f.reg.type.register_count());
    if (f.row.refused != 0) {
      // The device refused the register's last read: say so rather than show an older value.
      icon_text_line(pal, MB_GLYPH("ban"), f.row.status.note, true);
    } else if (words.empty()) {
      icon_text_line(pal, MB_GLYPH("clock-4"), "Not read yet.", false);
    } else {
      switch (decode_section_of(f.reg)) {
        case DecodeSection::ByteOrder: byte_order_section(f, words); break;
        case DecodeSection::Decode: decode_section(f, words); break;
        case DecodeSection::None: break;
      }
      bits_section(f, words);
      validity_section(f);
    }
  });
  // The write part.
  const auto& profile = f.connection.profile;
  const bool simulator = profile.transport.kind == engine::TransportProfile::Kind::Simulator;
  if (!f.reg.writable) {
    if (f.reg.kind != RegisterKind::Input && !profile.read_only && !simulator) {
      if (read_only_register_notice(f, fmt::format("Read-only in {}: set Access to rw to write", f.device.map_file))) {
        open_map_at_register(f);
      }
    }
  } else if (profile.read_only) {
    read_only_connection_notice(f);
  } else if (simulator) {
    if (simulator_write_notice(f)) {
      f.ctx.requests.push_back(korv::request::OpenTab{ModbusView::of(ModbusView::Kind::Sim).tab_key(f.state.connection)});
    }
  } else {
    value_write_editor(f, write_requested);
  }
  register_writes_list(f);
  ImGui::Dummy({0, 16});
}

}  // namespace mb::ui
