/*
 * Decides how much of the simulator's header fits a given width and gathers the texts its summary
 * line names. The layout is plain arithmetic on widths measured by the caller. The line settings
 * go through one helper, so the displayed text and the baud used for timing cannot disagree.
 */
#include "views/sim/header.hpp"

#include <fmt/format.h>

namespace mb::ui {

// With status 50, tabs 250, compact tabs 100 and button 70, full needs 531 and medium 211. 400
// available leaves 382, hence medium; the summary gets 382 - 67 - 128 - 16 = 171, enough for 120,
// and is 163 wide after its 8-point gap.
SimHeaderLayout sim_header_layout(float available, const SimHeaderWidths& w) {
  const float width = available - 18;
  const float full = w.status + 161 + w.tabs + w.button;
  const float medium = w.status + 61 + w.tabs_compact;
  SimHeaderLayout out;
  out.level = width >= full     ? SimHeaderLevel::full
              : width >= medium ? SimHeaderLevel::medium
                                : SimHeaderLevel::narrow;
  out.compact_tabs = out.icon_button = out.level != SimHeaderLevel::full;
  // Narrow alone does not drop the word: with compact tabs of 100 it stays down to a width of 164.
  out.status_glyph_only = out.level == SimHeaderLevel::narrow && width < w.tabs_compact + 64;
  const float status = out.status_glyph_only ? w.status_glyph : w.status + 17;
  const float right = (out.compact_tabs ? w.tabs_compact : w.tabs) + (out.icon_button ? w.button_icon : w.button);
  const float remainder = width - status - right - 16;
  out.summary = remainder >= 120;
  out.summary_width = out.summary ? remainder - 8 : 0;
  return out;
}

namespace {

const engine::TransportProfile* simulator_transport(const engine::ConnectionState* connection) {
  if (!connection || connection->profile.transport.kind != engine::TransportProfile::Kind::Simulator) return nullptr;
  return &connection->profile.transport;
}

engine::LineSettings display_line(const engine::TransportProfile* t) {
  // The profile's line counts when sim_line is set; otherwise the engine's default settings apply,
  // with even parity.
  if (t && t->sim_line) return t->line;
  engine::LineSettings line;
  line.parity = engine::Parity::Even;
  return line;
}

}  // namespace

std::uint32_t sim_line_baud(const engine::ConnectionState* connection) {
  return display_line(simulator_transport(connection)).baud;
}

SimDisplay sim_display(const engine::ConnectionState* connection, const engine::SimulatorSnapshot& sim) {
  SimDisplay out;
  const engine::TransportProfile* t = simulator_transport(connection);
  const bool simulator = t != nullptr;
  const engine::LineSettings line = display_line(t);
  const char parity = line.parity == engine::Parity::Even ? 'E' : (line.parity == engine::Parity::Odd ? 'O' : 'N');
  out.line = fmt::format("{} {}{}{}", line.baud, line.data_bits, parity, line.stop_bits);
  if (simulator) {
    out.map_name = t->map_file;
    out.tcp_bind = t->tcp_bind;
  } else if (sim.map) {
    out.map_name = sim.map->title;
  }
  return out;
}

int faults_on(const engine::SimulatorFaults& f) {
  return int{f.exception_03} + int{f.delay_on} + int{f.silence_on} + int{f.bad_crc_on};
}

}  // namespace mb::ui
