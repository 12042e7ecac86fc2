// The alarm board: its two rows, the EventIds and the condition events made from the rows.
#include <fmt/format.h>

#include "opc/engine/sim/alarm_board.hpp"
#include "opc/engine/sim/condition_event.hpp"
#include "opc/engine/sim/values.hpp"

namespace opc::sim {

namespace {

using ua::BuiltinType;

// Builds the alarm board with its two rows, one for the tank level and one for the lost radio
// link, and turns a row into a condition event. Each row gets its id from next_event_id, which
// mixes the board's seed with a counter. The level row's first state comes from the simulated
// level at creation, or is fixed by the alarm mode. Events are copies of a row's state, so whoever
// changes a row has to build a new event from it.
std::uint64_t split_mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

void put_big_endian(EventId& id, std::size_t at, std::uint64_t v) {
  // Writes the most significant byte first: i = 0 shifts by 56 and i = 7 by 0. The id must have 8
  // bytes from `at` on.
  for (std::size_t i = 0; i < 8; ++i) id[at + i] = static_cast<std::uint8_t>(v >> (56 - 8 * i));
}

// Takes the tags by value so that the match can be moved out. If the plant has no such tag, a
// constant level of 7.05 stands in, which lies above the 7.0 limit.
PlantTag level_tag_of(std::vector<PlantTag> tags) {
  for (auto& t : tags)
    if (t.name == "Storage.T301.Level") return std::move(t);
  PlantTag fallback;
  fallback.generator = Constant{7.05};
  fallback.name = "Storage.T301.Level";
  fallback.node_id = ua::NodeId(2, ua::String(fallback.name));
  fallback.parent = ua::NodeId(2, ua::String("Storage.T301"));
  fallback.browse_name = "Level";
  fallback.min_sampling_ms = 100;
  return fallback;
}

ua::Variant text(const std::string& s) {
  return ua::Variant(BuiltinType::LocalizedText, ua::LocalizedText{ua::String(""), ua::String(s)});
}

// Fills a two-state field and its parts, such as "AckedState" and "AckedState/Id". Both transition
// times get the same `when`, so they do not record when this particular state last changed.
void two_state(ua::server::StandardEvent& e, const std::string& name, bool state, const char* on, const char* off,
               ua::DateTime when) {
  e.set(name, text(state ? on : off));
  e.set(name + "/Id", ua::Variant(BuiltinType::Boolean, state));
  e.set(name + "/TrueState", text(on));
  e.set(name + "/FalseState", text(off));
  e.set(name + "/TransitionTime", ua::Variant(BuiltinType::DateTime, when));
  e.set(name + "/EffectiveTransitionTime", ua::Variant(BuiltinType::DateTime, when));
}

}  // namespace

std::string level_message(bool active, double level) {
  // Rounded to two decimals, so a level just above the limit, such as 7.004, is shown as 7.00 m.
  if (active) return fmt::format("Tank T-301 level high: {:.2f} m (limit {:.2f} m)", level, level_alarm_limit);
  return fmt::format("Tank T-301 level back to normal: {:.2f} m", level);
}

bool level_row_active(AlarmMode mode, double level) {
  // Only FollowsLevel looks at the level; any other mode except AlwaysInactive counts as active.
  return mode == AlarmMode::FollowsLevel ? level > level_alarm_limit : mode != AlarmMode::AlwaysInactive;
}

EventId next_event_id(AlarmBoard& board) {
  // The atomic increment gives concurrent callers different numbers. As split_mix maps different
  // inputs to different outputs, the first eight bytes do not repeat within a board until the
  // counter wraps.
  const std::uint64_t n = board.event_counter.fetch_add(1);
  const auto s = static_cast<std::uint64_t>(board.event_seed);
  EventId id{};
  put_big_endian(id, 0, split_mix(s ^ n));
  put_big_endian(id, 8, split_mix((n * 0xA24BAED4963EE407ULL) ^ s));
  return id;
}

std::shared_ptr<AlarmBoard> new_alarm_board(AlarmMode mode, std::shared_ptr<SimClock> clock) {
  auto board = std::make_shared<AlarmBoard>();
  board->clock = std::move(clock);
  board->level_tag = level_tag_of(build_plant_tags(2));
  const std::int64_t now = board->clock->wall_ms();
  // Must be set before the first next_event_id call below, since the seed goes into each id. The
  // start time serves as seed, so boards created at different milliseconds get different ids.
  board->event_seed = now;
  board->namespace_index = 2;
  PlantState state;
  state.start_ms = now;
  const double level = tag_value_at(board->level_tag, now, state);
  const bool active = level_row_active(mode, level);
  const std::uint16_t ns = board->namespace_index;

  AlarmRow level_row;
  level_row.event_id = next_event_id(*board);
  level_row.message = level_message(active, level);
  level_row.condition_id = ua::NodeId(ns, ua::String("Storage.T301.LevelHigh"));
  level_row.source = ua::NodeId(ns, ua::String("Storage.T301"));
  level_row.time = unix_ms_to_date_time(now);
  level_row.kind = AlarmKind::LevelHigh;
  level_row.active = active;
  // An alarm that starts inactive has nothing to acknowledge, so it counts as acknowledged and
  // confirmed. This also makes `retain = active` agree with the rule evaluate_level_alarm applies
  // later.
  level_row.acked = level_row.confirmed = !active;
  level_row.retain = active;
  level_row.mode = mode;

  AlarmRow comm;
  comm.event_id = next_event_id(*board);
  comm.message = "Remote RTU-7 communication lost (radio)";
  comm.condition_id = ua::NodeId(ns, ua::String("Devices.RTU7.CommLoss"));
  comm.source = ua::NodeId(ns, ua::String("Devices.RTU7"));
  // Dated 372 seconds back, so the link appears to have been lost 6 minutes 12 seconds before the
  // board was created.
  comm.time = unix_ms_to_date_time(now - 372'000);
  comm.kind = AlarmKind::CommLoss;
  comm.active = true;
  comm.retain = true;
  comm.mode = AlarmMode::AlwaysActive;

  std::lock_guard lock(board->mutex);
  board->rows.push_back(std::move(level_row));
  board->rows.push_back(std::move(comm));
  return board;
}

// Reads the row without locking, so for a row on a shared board the caller must hold the board's
// mutex, as evaluate_level_alarm does. Any kind other than LevelHigh gets the texts and severity
// of the lost link.
std::shared_ptr<ConditionEvent> alarm_event(const AlarmBoard& board, const AlarmRow& row) {
  namespace et = ua::server::event_types;
  const bool level = row.kind == AlarmKind::LevelHigh;
  ua::server::StandardEvent e(level ? et::exclusive_level_alarm : et::off_normal_alarm);
  e.set("EventId", ua::Variant(BuiltinType::ByteString,
                               ua::ByteString(std::vector<std::uint8_t>(row.event_id.begin(), row.event_id.end()))));
  e.set("Message", text(row.message));
  e.set("Time", ua::Variant(BuiltinType::DateTime, row.time));
  // The receive time repeats the row's time, as the event arises in the simulator itself.
  e.set("ReceiveTime", ua::Variant(BuiltinType::DateTime, row.time));
  e.set("SourceNode", ua::Variant(BuiltinType::NodeId, row.source));
  e.set("SourceName", ua::Variant(BuiltinType::String, ua::String(level ? "Tank T-301" : "Remote RTU-7")));
  e.set("Severity", ua::Variant(BuiltinType::UInt16, static_cast<std::uint16_t>(level ? 700 : 600)));
  e.set("ConditionName", ua::Variant(BuiltinType::String, ua::String(level ? "LevelHigh" : "CommLoss")));
  e.set("Retain", ua::Variant(BuiltinType::Boolean, row.retain));
  e.set("ClientUserId", ua::Variant(BuiltinType::String, ua::String(row.client_user)));
  two_state(e, "EnabledState", true, "Enabled", "Disabled", row.time);
  two_state(e, "AckedState", row.acked, "Acknowledged", "Unacknowledged", row.time);
  two_state(e, "ConfirmedState", row.confirmed, "Confirmed", "Unconfirmed", row.time);
  two_state(e, "ActiveState", row.active, "Active", "Inactive", row.time);
  const std::uint16_t ns = board.namespace_index;
  e.set("InputNode", ua::Variant(BuiltinType::NodeId,
                                 ua::NodeId(ns, ua::String(level ? "Storage.T301.Level" : "Devices.RTU7.OutletFlow"))));
  if (level) e.set("HighLimit", ua::Variant(BuiltinType::Double, level_alarm_limit));
  // The comment and the condition id travel beside the event rather than being set as fields of it
  // here.
  return std::make_shared<ConditionEvent>(row.kind, std::move(e), row.comment, row.condition_id);
}

}  // namespace opc::sim
