#pragma once
// The simulator's Requests tab: the frame-log positions of the requests the simulated device
// answered, newest first and rebuilt only on a new publication, its columns, and the text,
// colours, font and glyph of each cell.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mb/address.hpp"
#include "mb/engine/model.hpp"
#include "mb/map.hpp"
#include "views/map/table_cells.hpp"

namespace mb::ui {

struct SimRequestIndex {
  bool valid = false;
  std::uint64_t generation = 0;
  std::vector<std::size_t> positions;  // into the frame log, newest first
};
// The cached positions, walked again from the newest entry when the generation differs.
const std::vector<std::size_t>& sim_request_positions(SimRequestIndex& index, const std::deque<engine::FrameLogEntry>& log,
                                                      std::uint64_t generation);

enum class SimRequestColumn : std::uint8_t { Time = 0, Unit = 1, Function = 2, Summary = 3, Request = 4, Response = 5, Result = 6 };
struct SimRequestColumnSpec {
  std::string_view title;
  float width = 0;
  bool right_aligned = false;
  bool flexible = false;
  std::string_view suffix;
};
inline constexpr std::size_t sim_request_column_count = 7;
// The columns, "request" and "response" sharing the spare width.
std::array<SimRequestColumnSpec, sim_request_column_count> sim_request_columns(float available_width);

// How a logged request was framed: an RTU frame when its CRC checks out (unit in byte 0),
// else MBAP (unit in byte 6 when the header is consistent, else 0).
struct RequestFraming {
  bool mbap = true;
  std::uint8_t unit = 0;
  bool operator==(const RequestFraming&) const = default;
};
RequestFraming classify_request(std::span<const std::uint8_t> request);

// Appends the bytes as upper-case hex pairs separated by blanks.
void append_hex_bytes(std::string& out, std::span<const std::uint8_t> bytes);

struct SimRequestLog {
  std::span<const std::size_t> positions;
  const std::deque<engine::FrameLogEntry>* log = nullptr;
  std::int64_t time_offset_us = 0;  // engine time to local wall-clock time
  AddressNotation notation = AddressNotation::Protocol;
  const DeviceMap* map = nullptr;
};
// Fills a reset cell (its row and column set) of the Requests grid.
void sim_request_cell_text(const SimRequestLog& log, GridCell& cell);

}  // namespace mb::ui
