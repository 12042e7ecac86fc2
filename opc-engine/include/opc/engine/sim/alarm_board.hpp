#pragma once
// The simulator's two alarm conditions: the shared board with its rows, the EventId rule and
// the condition event made from a row.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "opc/engine/sim/clock.hpp"
#include "opc/engine/sim/model.hpp"

namespace opc::sim {

class ConditionEvent;

enum class AlarmKind : std::uint8_t { LevelHigh = 0, CommLoss = 1 };
enum class AlarmMode : std::uint8_t { AlwaysInactive = 0, AlwaysActive = 1, FollowsLevel = 2 };

using EventId = std::array<std::uint8_t, 16>;

struct AlarmRow {
  EventId event_id{};
  std::string message;
  std::string comment;
  std::string client_user;
  ua::NodeId condition_id;
  ua::NodeId source;
  ua::DateTime time = 0;
  AlarmKind kind = AlarmKind::LevelHigh;
  bool active = false;
  bool acked = false;
  bool confirmed = false;
  bool retain = false;
  AlarmMode mode = AlarmMode::AlwaysInactive;
};

inline constexpr double level_alarm_limit = 7.0;

struct AlarmBoard {
  PlantTag level_tag;
  // LevelHigh then CommLoss; only under `mutex`.
  mutable std::mutex mutex;
  std::vector<AlarmRow> rows;
  std::atomic<std::uint64_t> event_counter{1};
  std::int64_t event_seed = 0;
  std::uint16_t namespace_index = 2;
  std::shared_ptr<SimClock> clock;
};

// Whether the level row starts active: FollowsLevel only above the limit (7.0 itself is not).
bool level_row_active(AlarmMode mode, double level);

// The board with its two rows; the level row's state from `mode` (FollowsLevel: the level at
// the board's creation above 7.0).
std::shared_ptr<AlarmBoard> new_alarm_board(AlarmMode mode, std::shared_ptr<SimClock> clock = system_sim_clock());
// Draws the next number of the board's counter and makes its 16 bytes.
EventId next_event_id(AlarmBoard& board);
// The standard event of the row's kind wrapped for the stack; the caller holds the rows' mutex.
std::shared_ptr<ConditionEvent> alarm_event(const AlarmBoard& board, const AlarmRow& row);
// "Tank T-301 level high: 7.12 m (limit 7.00 m)" or "Tank T-301 level back to normal: 6.90 m".
std::string level_message(bool active, double level);

}  // namespace opc::sim
