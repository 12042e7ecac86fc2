// The device page's header strip: the section control, "Edit map", "Copy as mbpoll" and the
// More menu at three width levels, the mbpoll command kept per table and engine version.
#include "views/device/header/header.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include <imgui.h>

#include "mb/plan.hpp"
#include "views/device/polled_reads.hpp"
#include "views/device/block/block_write.hpp"
#include "actions/ops.hpp"
#include "views/common/workspace.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/menu_panel.hpp"
#include "vantry/popups.hpp"
#include "vantry/paint.hpp"
#include "vantry/rows.hpp"

namespace mb::ui {

#define MB_ICON(name) std::string(::vantry::icon_glyph(name).view())

int header_level(float available, const HeaderWidths& w) {
  const float s4 = w.sections > 0 ? w.sections + 4 : 0;
  const auto present = [](float v) { return v > 0 ? 1.0f : 0.0f; };
  const float full = s4 + w.edit_map + w.copy + 28 + 4 * (present(s4) + present(w.edit_map) + present(w.copy)) + 12;
  const float icons = s4 + 28 + w.copy_icon + 28 + 4 * (present(s4) + present(w.copy_icon)) + 4 + 12;
  if (available >= full) return 0;
  if (available >= icons) return 1;
  return 2;
}

bool block_write_available(const engine::ConnectionProfile& profile, const DeviceMap* map) {
  return map && block_write_offered(profile, *map);
}

std::vector<MoreMenuRow> more_menu_rows(bool block_write, bool has_command, bool has_register, bool polled) {
  std::vector<MoreMenuRow> rows;
  rows.push_back({MB_ICON("panels-top-bottom"), "Registers", HeaderAction::Section, 0});
  rows.push_back({MB_ICON("chart-line"), "Chart", HeaderAction::Section, 1});
  rows.push_back({MB_ICON("arrow-left-right"), "Traffic", HeaderAction::Section, 2});
  if (block_write) rows.push_back({MB_ICON("list-ordered"), "Block write", HeaderAction::Section, 3});
  rows.push_back({});
  rows.push_back({MB_ICON("radar"), "Scan address ranges", HeaderAction::ScanRanges, 0});
  rows.push_back({MB_ICON("file-braces"), "Edit map", HeaderAction::EditMap, 0});
  rows.push_back({MB_ICON("file-braces"), "Change map\u2026", HeaderAction::ChangeMap, 0});
  if (has_command) rows.push_back({MB_ICON("terminal"), "Copy as mbpoll", HeaderAction::CopyMbpoll, 0});
  if (has_register) rows.push_back({MB_ICON("tag"), "Add tag\u2026", HeaderAction::AddTag, 0});
  rows.push_back({});
  if (polled) {
    rows.push_back({MB_ICON("circle-pause"), "Disable polling", HeaderAction::TogglePolling, 0});
  } else {
    rows.push_back({MB_ICON("circle-play"), "Enable polling", HeaderAction::TogglePolling, 0});
  }
  return rows;
}

void refresh_mbpoll(MbpollCache& cache, std::uint64_t revision, RegisterKind table,
                    const engine::ConnectionProfile& profile, std::uint8_t unit, const DeviceMap& map,
                    const engine::DeviceEntry* device) {
  const auto kind = static_cast<std::uint8_t>(table);
  if (cache.table != 255 && cache.table == kind && cache.revision == revision) return;
  cache.text.reset();
  const auto t = profile.transport.kind;
  if (t == engine::TransportProfile::Kind::Rtu || t == engine::TransportProfile::Kind::Tcp) {
    const auto blocks = polled_table_reads(device, map, table);
    if (!blocks.empty()) cache.text = mbpoll_command(profile, unit, ReadSpan{kind, blocks.front().start, blocks.front().count});
  }
  cache.revision = revision;
  cache.table = kind;
}

namespace {

vantry::KitButton header_button(std::string glyph, std::string label, bool icon_only) {
  vantry::KitButton b;
  b.glyph = std::move(glyph);
  b.label = std::move(label);
  b.kind = vantry::ButtonKind::quiet;
  b.icon_only = icon_only;
  return b;
}

// The section control's items: Registers (Coils on a coils-only map), Chart, Traffic and, when
// offered, Block write.
std::vector<vantry::SegItem<DevicePane>> section_items(bool coils_label, bool block_write) {
  std::vector<vantry::SegItem<DevicePane>> items;
  items.push_back({MB_ICON("panels-top-bottom"), std::nullopt, std::nullopt, std::nullopt,
                   coils_label ? "Coils" : "Registers", DevicePane::Registers, true});
  items.push_back({MB_ICON("chart-line"), std::nullopt, std::nullopt, std::nullopt, "Chart", DevicePane::Chart, true});
  items.push_back({MB_ICON("arrow-left-right"), std::nullopt, std::nullopt, std::nullopt, "Traffic", DevicePane::Traffic, true});
  if (block_write) {
    items.push_back({MB_ICON("list-ordered"), std::nullopt, std::nullopt, std::nullopt, "Block write", DevicePane::Block, true});
  }
  return items;
}

}  // namespace

HeaderAsks device_header_strip(ModbusViewContext& ctx, DevicePane& pane, bool coils_label, bool block_write,
                               const MbpollCache& mbpoll, bool has_register, bool polled) {
  HeaderAsks asks;
  // The section items change with the two flags only.
  thread_local std::optional<std::pair<std::pair<bool, bool>, std::vector<vantry::SegItem<DevicePane>>>> kept;
  const std::pair flags(coils_label, block_write);
  if (!kept || kept->first != flags) kept.emplace(flags, section_items(coils_label, block_write));
  const std::vector<vantry::SegItem<DevicePane>>& items = kept->second;

  const vantry::Palette& pal = ctx.palette;
  // The labels are fixed: the widths are measured again only when the items or the fonts change.
  struct Measure {
    HeaderWidths widths;
    bool coils_label = false, block_write = false, copy = false;
    float scale = 0;
    std::uint64_t fonts = 0;
    const void* context = nullptr;
  };
  thread_local std::optional<Measure> measure;
  const float scale = vantry::kit_fonts_content_scale();
  const std::uint64_t fonts = vantry::kit_fonts_generation();
  const void* context = ImGui::GetCurrentContext();
  const bool copy = mbpoll.text.has_value();
  if (!measure || measure->coils_label != coils_label || measure->block_write != block_write || measure->copy != copy ||
      measure->scale != scale || measure->fonts != fonts || measure->context != context) {
    HeaderWidths w;
    for (const auto& it : items) {
      w.sections += vantry::SegControl<DevicePane>::item_layout(it, false, pal[vantry::Role::text], pal[vantry::Role::text_faint]).width;
    }
    w.sections += 2.0f * static_cast<float>(items.size() - 1);
    w.edit_map = vantry::kit_button_width(header_button(MB_ICON("file-braces"), "Edit map", false));
    if (copy) {
      w.copy = vantry::kit_button_width(header_button(MB_ICON("terminal"), "Copy as mbpoll", false));
      w.copy_icon = vantry::kit_button_width(header_button(MB_ICON("terminal"), "Copy as mbpoll", true));
    }
    measure = Measure{w, coils_label, block_write, copy, scale, fonts, context};
  }
  const HeaderWidths& widths = measure->widths;

  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  constexpr float height = 38;
  const int level = header_level(width, widths);

  ImGui::PushID("device-header");
  ImGui::SetCursorScreenPos({origin.x + 10, origin.y + (height - 1 - 28) / 2});
  vantry::SegControl<DevicePane>::show(pane, items, level == 2);

  // The right-hand group, from the strip's right end inwards.
  float right = origin.x + width - 8;
  const float button_y = origin.y + (height - 1 - 28) / 2;
  right -= 28;
  ImGui::SetCursorScreenPos({right, button_y});
  const auto more = vantry::kit_icon_button(vantry::icon_glyph("ellipsis").view(), 28, "More");
  vantry::kit_hover_tooltip(more, "More");
  if (level < 2) {
    if (mbpoll.text) {
      const auto copy = header_button(MB_ICON("terminal"), "Copy as mbpoll", level == 1);
      right -= 4 + vantry::kit_button_width(copy);
      ImGui::SetCursorScreenPos({right, button_y});
      const auto r = vantry::kit_button(copy);
      vantry::kit_hover_tooltip(r, *mbpoll.text);
      asks.copy_mbpoll = r.clicked;
    }
    const auto edit_now = header_button(MB_ICON("file-braces"), "Edit map", level == 1);
    right -= 4 + vantry::kit_button_width(edit_now);
    ImGui::SetCursorScreenPos({right, button_y});
    const auto r = vantry::kit_button(edit_now);
    if (level == 1) vantry::kit_hover_tooltip(r, "Edit map");
    asks.edit_map = r.clicked;
  }

  const ImGuiID popup = ImGui::GetID("##device-more");
  if (more.clicked) ImGui::OpenPopupEx(popup);
  if (vantry::kit_menu_panel_begin(popup, 6, 8)) {
    for (const auto& row : more_menu_rows(block_write, mbpoll.text.has_value(), has_register, polled)) {
      if (row.label.empty()) {
        vantry::kit_separator();
        continue;
      }
      if (!vantry::kit_menu_item(row.glyph, row.label, std::nullopt, false, true, vantry::MenuItemKind::command).clicked) continue;
      switch (row.action) {
        case HeaderAction::Section: pane = static_cast<DevicePane>(row.section); break;
        case HeaderAction::ScanRanges: asks.scan_ranges = true; break;
        case HeaderAction::EditMap: asks.edit_map = true; break;
        case HeaderAction::ChangeMap: asks.change_map = true; break;
        case HeaderAction::CopyMbpoll: asks.copy_mbpoll = true; break;
        case HeaderAction::AddTag: asks.add_tag = true; break;
        case HeaderAction::TogglePolling: asks.toggle_polling = true; break;
        case HeaderAction::None: break;
      }
      ImGui::CloseCurrentPopup();
    }
    vantry::kit_menu_panel_end();
  }
  ImGui::PopID();

  // The strip's bottom line, on a pixel centre.
  vantry::Painter::window().hline(origin.x, origin.x + width, origin.y + height - 0.5f, pal[vantry::Role::separator]);
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy({width, height});
  return asks;
}

}  // namespace mb::ui
