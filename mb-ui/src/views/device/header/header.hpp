#pragma once
// The device page's header strip: its width levels, the rows of the More menu, whether the
// Block write section is offered, the cached mbpoll command of the table shown, and the strip's
// drawing with the actions its buttons and menu rows raise.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mb/engine/model.hpp"
#include "mb/map.hpp"
#include "store/settings.hpp"

namespace mb::ui {

struct ModbusViewContext;

// The measured widths the strip's level is chosen from; a missing button measures 0.
struct HeaderWidths {
  float sections = 0;   // the section control: the items and 2 pt between neighbours
  float edit_map = 0;   // "Edit map" with its label
  float copy = 0;       // "Copy as mbpoll" with its label
  float copy_icon = 0;  // "Copy as mbpoll" icon only
};
// 0 every button labelled, 1 the two header buttons icon only, 2 no header buttons and compact
// section items.
int header_level(float available, const HeaderWidths& widths);

// Whether the page offers the Block write section: a connection that writes (not read-only, no
// simulator) and a map with a writable register in a group.
bool block_write_available(const engine::ConnectionProfile& profile, const DeviceMap* map);

enum class HeaderAction : std::uint8_t { None, Section, ScanRanges, EditMap, ChangeMap, CopyMbpoll, AddTag, TogglePolling };
struct MoreMenuRow {
  std::string glyph;  // the icon's name
  std::string label;  // empty: a separator
  HeaderAction action = HeaderAction::None;
  std::uint8_t section = 0;  // Section: the pane
  bool operator==(const MoreMenuRow&) const = default;
};
// The More menu: every section, a separator, the actions, a separator and the polling switch.
std::vector<MoreMenuRow> more_menu_rows(bool block_write, bool has_command, bool has_register, bool polled);

// The mbpoll command of the table shown, made again when the table or the engine's version
// moves: its first read as the engine polls it (`device`), or as the map plans it.
struct MbpollCache {
  std::optional<std::string> text;
  std::uint64_t revision = 0;
  std::uint8_t table = 255;  // 255: never made
};
void refresh_mbpoll(MbpollCache& cache, std::uint64_t revision, RegisterKind table,
                    const engine::ConnectionProfile& profile, std::uint8_t unit, const DeviceMap& map,
                    const engine::DeviceEntry* device = nullptr);

// What the strip asked for in a frame.
struct HeaderAsks {
  bool copy_mbpoll = false;
  bool edit_map = false;
  bool change_map = false;
  bool scan_ranges = false;
  bool add_tag = false;
  bool toggle_polling = false;
};

// Draws the strip with the section control and the buttons at the level the width allows;
// the pane changes in place, the actions come back.
HeaderAsks device_header_strip(ModbusViewContext& ctx, DevicePane& pane, bool coils_label, bool block_write,
                               const MbpollCache& mbpoll, bool has_register, bool polled);

}  // namespace mb::ui
