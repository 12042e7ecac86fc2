#pragma once
// The bus view of a connection: the t3.5 and back-off figures, the recent timeouts per unit
// counted from the frame log, the six health tiles, the unit banners, and the view's drawing.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "views/common/line_text.hpp"
#include "mb/engine/model.hpp"
#include "views/traffic/fmt.hpp"
#include "vantry/theme.hpp"

namespace mb::ui {

struct ModbusViewContext;
struct BusViewState;

struct T35Texts {
  std::string value;
  std::string caption;
  bool operator==(const T35Texts&) const = default;
};
// 3.5 characters of 11 bits at and below 19200 Bd, 1750 µs above, or the configured delay.
T35Texts t3_5_texts(const engine::LineSettings& line, std::optional<std::uint32_t> inter_frame_us);
// 1 start bit, the data bits, a parity bit unless none, the stop bits.
std::uint32_t bits_per_char(const engine::LineSettings& line);
// The time a frame of `bytes` takes on the line, in microseconds rounded up.
std::uint64_t frame_tx_us(const engine::LineSettings& line, std::size_t bytes);
// The back-off of 1, 2, 4 or 8 s after that many failures in a row.
std::uint32_t backoff_from_failures(std::uint32_t failures);
// The back-off from the time between the newest timeout's end and the next try.
std::uint32_t backoff_from_times(std::uint64_t newest_timeout_end_us, std::uint64_t next_try_us);
// "1,234".
std::string grouped_number(std::uint64_t n);

struct RecentTimeouts {
  std::uint32_t count = 0;
  std::uint64_t newest_end_us = 0;
};
// The timed-out frames per unit in the minute before now.
std::map<std::uint8_t, RecentTimeouts> recent_timeouts(const engine::ConnectionState& connection, std::uint64_t now_us);

struct UnitBanner {
  bool disabled = false;  // else: does not answer
  std::string title;
  std::string detail;
  std::uint8_t unit = 0;
  bool operator==(const UnitBanner&) const = default;
};
std::vector<UnitBanner> unit_banners(const engine::ConnectionState& connection,
                                     const std::map<std::uint8_t, RecentTimeouts>& recent, std::uint64_t now_us);

struct BusTile {
  std::string label, value, caption, icon;  // icon: the glyph's text
  std::optional<vantry::Role> tone;
  bool operator==(const BusTile&) const = default;
};
std::array<BusTile, 6> bus_tiles(const engine::ConnectionState& connection, const std::optional<SerialPortLabel>& port,
                                 std::optional<std::uint32_t> average_turnaround_us, std::uint32_t reads_per_cycle);
// The adapter-latency advice, only for an FTDI timer read from the system at 3 ms or more.
std::optional<std::pair<std::string, std::string>> adapter_latency_advice(const engine::ConnectionState& connection,
                                                                          const std::optional<SerialPortLabel>& port);

// The selection after the devices changed: kept while its unit is listed, else the first unit
// that does not answer, else the first unit.
std::optional<std::uint8_t> settled_bus_selection(const engine::ConnectionState& connection,
                                                  std::optional<std::uint8_t> selected);

// The bus view: TCP's banner and units, or a serial line's head and timeline; the scheduler
// inspector and the devices grid.
void mb_bus_view(ModbusViewContext& ctx, BusViewState& state);
// The unit whose device tab a double click or "Open" asked for, taken once.
std::optional<std::uint8_t> take_bus_open_request(BusViewState& state);
// The unit whose "Change map…" was pressed, taken once.
std::optional<std::uint8_t> take_bus_change_map_request(BusViewState& state);
std::optional<std::uint8_t> bus_selected_unit(const BusViewState& state);
// How often the view's cache was made, for tests of its reuse.
std::uint64_t bus_cache_builds(const BusViewState& state);

}  // namespace mb::ui
