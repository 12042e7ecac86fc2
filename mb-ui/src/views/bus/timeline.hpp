#pragma once
// The bus timeline of a serial line: the window (the last 2 s or the last full cycle), the
// frames in it found by binary search, their TX, wait and RX spans on the bus lane and the
// unit's lane, the hover text of a frame and the header's subtitle.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "mb/address.hpp"
#include "mb/engine/model.hpp"
#include "views/traffic/fmt.hpp"

namespace mb::ui {

// Span kinds, as the kit's timeline colours them.
inline constexpr std::uint8_t span_tx = 0;
inline constexpr std::uint8_t span_wait = 1;
inline constexpr std::uint8_t span_rx = 2;
inline constexpr std::uint8_t span_exception = 4;
inline constexpr std::uint8_t span_bad = 5;
inline constexpr std::uint8_t span_timeout = 8;

// Whether the connection's frames share one serial line: RTU, RTU over TCP, a simulator serving RTU.
bool shares_a_line(const engine::TransportProfile& transport);

struct BusWindow {
  std::uint64_t start = 0, end = 0;
  bool live = true;
  bool operator==(const BusWindow&) const = default;
};
BusWindow bus_timeline_window(const engine::ConnectionState& connection, std::uint64_t now_us, bool last_cycle);

// The position of the first entry that starts at or after `from_us`, by binary search over a
// log in start order.
std::size_t first_frame_at(const std::deque<engine::FrameLogEntry>& log, std::uint64_t from_us);

struct FrameSplit {
  std::uint64_t tx = 0, wait = 0, rx = 0;
  bool operator==(const FrameSplit&) const = default;
};
// A frame's duration split into sending, waiting and the reply arriving; all wait without a line.
FrameSplit split_frame(const engine::ConnectionState& connection, const engine::FrameLogEntry& entry);

struct BusSpan {
  std::uint64_t start = 0, end = 0;
  std::uint64_t lane = 0;  // 0 the bus, 1 + the device's index
  std::uint8_t kind = 0;
  std::uint64_t id = 0;  // the frame's position in the log, oldest 0
  bool operator==(const BusSpan&) const = default;
};
// The spans of the frames in the window: the bus lane's three, then the unit lane's three.
std::vector<BusSpan> bus_timeline_spans(const engine::ConnectionState& connection, const BusWindow& window);

// "unit {} · {} · {:.1} ms (tx {:.2}, wait {:.1}, rx {:.2})", a line break and the frame summary.
std::string bus_span_hover(const engine::ConnectionState& connection, std::size_t index, AddressNotation notation);
// "last 2 s · {place} · {baud} {8E1}", or "last full cycle · …".
std::string bus_timeline_subtitle(const engine::ConnectionState& connection, const std::optional<SerialPortLabel>& port,
                                  bool last_cycle);

}  // namespace mb::ui
