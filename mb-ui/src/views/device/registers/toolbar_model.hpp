#pragma once
// The register tables' toolbar and status row: their fit ladders over measured widths, the
// notation labels, the poll interval's choices and current value, and saving a unit's interval.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mb/address.hpp"
#include "mb/engine/model.hpp"
#include "mb/engine/profile.hpp"

namespace mb::ui {

class ModbusStore;

// One table tab measured at full size and compact.
struct TabWidth {
  float full = 0;
  float compact = 0;
  bool enabled = true;
};
struct ToolbarWidths {
  std::vector<TabWidth> tabs;
  float poll_labelled = 0, read_labelled = 0;  // the two buttons with their labels
  float poll_icon = 0, read_icon = 0;          // icon only
};
inline constexpr float toolbar_select_width = 104;
// The toolbar's rungs, each giving up more than the one before: everything, icon-only buttons,
// short tab labels and narrow boxes, no boxes, only the enabled tabs, two strips.
enum class ToolbarMode : std::uint8_t { everything, icon_buttons, short_tabs, no_boxes, enabled_tabs, two_strips };

// `all_tabs` tells whether every tab is handed to the toolbar.
struct ToolbarFit {
  ToolbarMode mode = ToolbarMode::everything;
  bool all_tabs = true;
  bool operator==(const ToolbarFit&) const = default;
};
// `section_width` is the width available to the Registers section.
ToolbarFit toolbar_fit(float section_width, const ToolbarWidths& widths, bool poll_controls);

struct StatusWidths {
  float count = 0, kind_word = 0;  // both at 12 pt
  float plan = 0, reply = 0;
  float time = 0;                  // 0 without a last reading
  float notation = 0;              // the chip's label at 11 pt
  float export_labelled = 0;       // "Export CSV" with its label
};
struct StatusFit {
  int items = 4;                   // the leading items shown: count, plan, reply time, last reading
  bool chip = true;                // the notation chip and the hash mark beside it
  bool export_label = true;
  bool operator==(const StatusFit&) const = default;
};
// `region_width` is the width of the status row.
StatusFit status_fit(float region_width, const StatusWidths& widths);

// "Protocol (0-based)", "1-based", "4xxxx".
std::string_view notation_label(AddressNotation notation);

// "250 ms", "1 s", "10 s", "1500 ms": whole seconds in seconds, anything else in milliseconds.
std::string interval_label(std::uint32_t ms);
struct IntervalChoices {
  std::vector<std::uint32_t> ms;
  std::vector<std::string> labels;
  std::size_t current = 0;
};
// 250 ms, 1, 2 and 5 s, and the current interval in its place when it is none of them.
IntervalChoices poll_interval_choices(std::uint32_t current_ms);
// The unit's own interval in the saved profile, else the profile's; the engine's when the
// store has no such profile or device.
std::uint32_t current_interval(const ModbusStore* store, const engine::ConnectionState& connection,
                               const engine::DeviceEntry& device);

struct IntervalSave {
  enum class Kind : std::uint8_t { Saved, NoDevice, Failed };
  Kind kind = Kind::Saved;
  std::string error;  // Failed: the store's text
};
// Gives the unit the interval as its own in the saved profile (or in a copy of the engine's
// profile when the store has none) and writes the connections file. When the write fails the
// store's list gets back what it held, so list, file and engine keep one interval.
IntervalSave save_unit_interval(ModbusStore& store, const engine::ConnectionProfile& engine_copy, std::uint8_t unit,
                                std::uint32_t interval_ms);

}  // namespace mb::ui
