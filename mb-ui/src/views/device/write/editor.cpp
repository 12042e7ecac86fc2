// The value write editor: the field prefilled from the reading, the preview of what the text
// becomes on the wire, and "Write…" raising the request the register tables answer.
#include "views/device/write/editor.hpp"

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <imgui.h>

#include "korv/text/shortest_decimal.hpp"
#include "korv/text/unicode.hpp"
#include "views/common/draw_shared.hpp"
#include "mb/value.hpp"
#include "views/common/glyph.hpp"
#include "views/device/details/panel.hpp"
#include "views/device/text/galley_memo.hpp"
#include "vantry/buttons.hpp"
#include "vantry/events.hpp"
#include "vantry/inputs.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"

namespace mb::ui {

using vantry::Role;

namespace {
std::uint64_t computations = 0;
}

void prefill_edit_text(DevicePage& page, std::uint64_t index, const MapRegister& reg,
                       const std::optional<engine::Reading>& reading) {
  if (!reading || reading->count < 1 || page.edited_registers.contains(index)) return;
  auto it = page.value_edit_texts.find(index);
  if (it != page.value_edit_texts.end() && !it->second.empty()) return;
  const std::span<const std::uint16_t> words(reading->words.data(), std::min<std::size_t>(reading->count, 16));
  page.value_edit_texts[index] = value_edit_text(reg, register_value_text(reg, words));
}

const ValuePreviewResult& cached_preview(DevicePage& page, std::uint64_t index, const MapRegister& reg,
                                         std::uint8_t unit, const std::string& text) {
  auto& cache = page.write_preview;
  if (!cache.result || cache.index != index || !cache.text || *cache.text != text) {
    ++computations;
    cache.index = index;
    cache.text = text;
    cache.result = preview_value_write(reg, unit, text);
  }
  return *cache.result;
}

std::uint64_t preview_computations() { return computations; }

std::string write_section_note(const MapRegister& reg, const ValuePreviewResult& preview) {
  if (preview) {
    if (preview->function_code == 6) return "FC06 · single register";
    return fmt::format("FC{:02} · {} registers", preview->function_code, preview->words.size());
  }
  switch (reg.type.kind) {
    case DataTypeKind::I32:
    case DataTypeKind::U32:
    case DataTypeKind::F32: return "FC16 · 2 registers";
    case DataTypeKind::I64:
    case DataTypeKind::U64:
    case DataTypeKind::F64: return "FC16 · 4 registers";
    case DataTypeKind::Ascii:
      if (reg.type.register_count() >= 2) return fmt::format("FC16 · {} registers", reg.type.register_count());
      return "FC06 · single register";
    default: return "FC06 · single register";
  }
}

std::string write_range_text(const MapRegister& reg) {
  if (!reg.min || !reg.max) return {};
  std::string out = fmt::format("range {} … {}", korv::text::shortest_decimal(*reg.min), korv::text::shortest_decimal(*reg.max));
  if (!reg.unit.empty()) out += " " + reg.unit;
  return out;
}

RawLine write_raw_line(const ValueWritePreview& preview) {
  RawLine line;
  line.raw = fmt::format("{}", preview.raw);
  line.negative = preview.raw < 0;
  line.words = "0x";
  for (const auto w : preview.words) line.words += fmt::format("{:04X}", w);
  if (line.negative && !preview.words.empty()) line.unsigned_first = fmt::format("{}", preview.words[0]);
  return line;
}

void value_write_editor(InspectorFrame& f, bool& write_requested) {
  const vantry::Palette& pal = f.ctx.palette;
  DevicePage& page = f.page;
  const std::optional<engine::Reading> reading =
      f.index < f.device.readings.size() ? f.device.readings[f.index] : std::nullopt;
  prefill_edit_text(page, f.index, f.reg, reading);
  std::string& text = page.value_edit_texts[f.index];
  const bool blank = korv::text::trim_white_space(text).empty();
  const ValuePreviewResult preview = cached_preview(page, f.index, f.reg, f.device.unit, text);
  const std::string note = write_section_note(f.reg, preview);
  vantry::kit_section_bar("Write", std::string_view(note), false);

  bool raise = false;
  // The rows stand in an unfilled frame 12 pt in from the sides, 4 pt below the bar and 10 pt
  // above what follows, 8 pt apart across and 6 pt down.
  ImGui::Dummy({0, 4});
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 6});
  inspector_indent();
  const float avail = ImGui::GetContentRegionAvail().x - 12;
  ImGui::PushID("value-edit");
  const vantry::Response field = vantry::kit_text_field(text, "new value", true, f.reg.unit.empty() ? avail : avail - 44);
  ImGui::PopID();
  if (field.changed) page.edited_registers.insert(f.index);
  // Enter ends the edit and asks for the write; the press is taken so nothing else acts on it.
  if (field.lost_focus && preview &&
      (vantry::kit_events().consume_key_press(GLFW_KEY_ENTER, -1) || vantry::kit_events().consume_key_press(GLFW_KEY_KP_ENTER, -1))) {
    raise = true;
  }
  if (!f.reg.unit.empty()) {
    // The unit 12 pt right of the field, centred on it.
    const vantry::Galley& g = memo_layout_plain(f.reg.unit, vantry::proportional(12), pal[Role::text_faint]);
    const ImVec2 at{field.rect.Max.x + 12, field.rect.Min.y + (field.rect.GetHeight() - g.size.y) / 2};
    vantry::paint_galley(vantry::Painter::window(), at, g);
  }
  if (!preview && !blank) {
    // A 12-pt box holding the alert glyph, 5 pt before the wrapped sentence, centred on it.
    inspector_indent();
    const ImVec2 row = ImGui::GetCursorScreenPos();
    const vantry::Galley& g =
        memo_layout_wrapped(preview.error(), vantry::proportional(12), pal[Role::danger], std::max(40.0f, avail - 12 - 5));
    const float height = std::max(12.0f, g.size.y);
    const vantry::Galley& icon = memo_layout_plain(MB_GLYPH("alert-circle"), vantry::kit_font_icons(12), pal[Role::danger]);
    const auto painter = vantry::Painter::window();
    vantry::paint_galley(painter, {row.x + (12 - icon.size.x) / 2, row.y + (height - icon.size.y) / 2}, icon);
    vantry::paint_galley(painter, {row.x + 12 + 5, row.y + (height - g.size.y) / 2}, g);
    ImGui::Dummy({12 + 5 + g.size.x, height});
  } else if (preview) {
    const RawLine raw = write_raw_line(*preview);
    inspector_indent();
    vantry::TextJob job;
    job.sections.push_back({"raw ", vantry::proportional(12), pal[Role::text_muted]});
    job.sections.push_back({raw.raw, vantry::kit_font_mono_medium(12), pal[Role::text]});
    if (raw.negative) job.sections.push_back({" two's complement", vantry::proportional(12), pal[Role::text_faint]});
    job.sections.push_back({" → ", vantry::proportional(12), pal[Role::text_muted]});
    job.sections.push_back({raw.words, vantry::kit_font_mono_medium(12), pal[Role::value4]});
    if (!raw.unsigned_first.empty()) {
      job.sections.push_back({" (" + raw.unsigned_first + ")", vantry::proportional(12), pal[Role::text_faint]});
    }
    job.wrap_width = std::max(40.0f, avail);
    const vantry::Galley& g = memo_layout(job);
    vantry::paint_galley(vantry::Painter::window(), ImGui::GetCursorScreenPos(), g);
    ImGui::Dummy(g.size);
    inspector_indent();
    const bool mbap = f.connection.profile.transport.kind == engine::TransportProfile::Kind::Tcp;
    vantry::TextJob frame = hex_bytes_layout(sent_request_bytes(*preview, mbap), pal, 11.5f, mbap);
    frame.wrap_width = std::max(40.0f, avail);
    const vantry::Galley& fg = memo_layout(frame);
    vantry::paint_galley(vantry::Painter::window(), ImGui::GetCursorScreenPos(), fg);
    ImGui::Dummy(fg.size);
  }
  // The last row adds no spacing of its own: the frame's bottom margin follows it.
  ImGui::PopStyleVar();
  // The range at the left, "Write…" at the right end of the row, both centred on it.
  vantry::KitButton write;
  write.label = "Write…";
  write.glyph = MB_GLYPH("send");
  write.kind = vantry::ButtonKind::primary;
  write.small = true;
  write.enabled = preview.has_value();
  const float button_height = vantry::kit_button_layout(write).height;
  const ImVec2 row = ImGui::GetCursorScreenPos();
  const std::string range = write_range_text(f.reg);
  if (!range.empty()) {
    const auto& g = memo_layout_plain(range, vantry::proportional(11), pal[Role::text_faint]);
    vantry::paint_galley(vantry::Painter::window(), {row.x + 12, row.y + (button_height - g.size.y) / 2}, g);
  }
  ImGui::SetCursorScreenPos({std::max(row.x + 12, row.x + 12 + avail - vantry::kit_button_width(write)), row.y});
  if (vantry::kit_button(write).clicked) raise = true;
  ImGui::Dummy({0, 10});
  write_requested = write_requested || raise;
}

}  // namespace mb::ui
