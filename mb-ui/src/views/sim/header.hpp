#pragma once
// The simulator header's width levels: full, then compact tabs with an icon-only button, then
// the status shown as its glyph alone; and whether the summary line has room between them.
#include <cstdint>
#include <string>

#include "mb/engine/model.hpp"

namespace mb::ui {

struct SimHeaderWidths {
  float status = 0;        // the wider of "Running" and "Stopped" at 12 pt
  float tabs = 0;          // the tab control, normal
  float tabs_compact = 0;  // the tab control, compact
  float button = 0;        // Start or Stop with its label
  float button_icon = 28;  // the button as its glyph alone
  float status_glyph = 12; // the status as its glyph alone
};

// How much of the header fits: all of it, compact tabs and an icon button, or also the status
// as its glyph alone.
enum class SimHeaderLevel : std::uint8_t { full, medium, narrow };

struct SimHeaderLayout {
  SimHeaderLevel level = SimHeaderLevel::full;
  bool compact_tabs = false;
  bool icon_button = false;
  bool status_glyph_only = false;
  bool summary = false;         // the summary line is drawn
  float summary_width = 0;      // its maximum width
};

// From the header's available width (before its 18 points of insets).
SimHeaderLayout sim_header_layout(float available, const SimHeaderWidths& widths);

// What the summary line names of the connection's profile: the RTU line ("19200 8E1" unless
// the simulator's profile has its own), the map (the profile's file, else the served map's
// title) and the configured TCP bind (empty without a simulator profile).
struct SimDisplay {
  std::string line;
  std::string map_name;
  std::string tcp_bind;
};
SimDisplay sim_display(const engine::ConnectionState* connection, const engine::SimulatorSnapshot& sim);
// The baud of that line.
std::uint32_t sim_line_baud(const engine::ConnectionState* connection);

// The fault switches that are on (0 to 4), the Faults tab's count.
int faults_on(const engine::SimulatorFaults& faults);

}  // namespace mb::ui
