// The alarm task: the tank level alarm follows Storage.T301.Level with its 7.0 / 6.98
// hysteresis every 250 ms while a client is connected, one condition event per transition.
#include <chrono>

#include "korv/log.hpp"
#include "opc/engine/sim/condition_event.hpp"
#include "opc/engine/sim/tasks.hpp"
#include "opc/engine/sim/values.hpp"
#include "ua/server/server.hpp"

namespace opc::sim {

namespace {

// Keeps the tank level alarm in step with the simulated level and raises one event for each change
// of state. On each tick evaluate_level_alarm reads the row, computes the level without holding
// the board's lock, then takes the lock again to update the row and build the event. The task only
// drives this function and passes its events to the server, if there is one.
constexpr double release_limit = 6.98;

ua::DateTime utc_now() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return ns / 100 + 116444736000000000LL;
}

// The result points into board.rows, so the caller must hold the board's mutex for as long as it
// uses the row.
AlarmRow* level_row(AlarmBoard& board) {
  for (auto& row : board.rows)
    if (row.kind == AlarmKind::LevelHigh) return &row;
  return nullptr;
}

}  // namespace

// Returns true only when the alarm changed state. Rows whose mode does not follow the level are
// left as they are.
bool evaluate_level_alarm(AlarmBoard& board,
                          const std::function<void(const ua::NodeId&, std::shared_ptr<ConditionEvent>)>& raise) {
  bool was_active = false;
  {
    std::lock_guard lock(board.mutex);
    const AlarmRow* row = level_row(board);
    if (!row || row->mode != AlarmMode::FollowsLevel) return false;
    was_active = row->active;
  }
  const std::int64_t now = board.clock->wall_ms();
  PlantState state;
  state.start_ms = now;
  const double level = tag_value_at(board.level_tag, now, state);
  // The limit depends on the current state. With 7.0 and 6.98, a level of 6.99 keeps an active
  // alarm active but does not start an inactive one, so small swings around 7.0 do not cause a
  // burst of events.
  const bool active = was_active ? level > release_limit : level > level_alarm_limit;
  std::shared_ptr<ConditionEvent> event;
  {
    std::lock_guard lock(board.mutex);
    AlarmRow* row = level_row(board);
    // Looked up and compared again because the lock was released in between: another call may
    // already have made this transition, and a second event must not follow.
    if (!row || row->active == active) return false;
    row->active = active;
    // A new activation needs a new acknowledgement, so the traces of the previous one are cleared.
    // On the way back to normal they are kept.
    if (active) {
      row->acked = false;
      row->confirmed = false;
      row->comment.clear();
      row->client_user.clear();
    }
    row->message = level_message(active, level);
    row->event_id = next_event_id(board);
    row->time = utc_now();
    // The condition stays of interest until it is inactive, acknowledged and confirmed.
    row->retain = row->active || !row->acked || !row->confirmed;
    event = alarm_event(board, *row);
  }
  // Called after the lock is released, so the callback may itself take the board's mutex.
  if (raise) raise(ua::NodeId(board.namespace_index, ua::String("Storage.T301")), std::move(event));
  return true;
}

asio::awaitable<void> run_alarm_task(std::shared_ptr<AlarmBoard> board,
                                     std::shared_ptr<ua::server::ServerHandle> server,
                                     std::shared_ptr<FrontState> front, std::shared_ptr<ua::server::StopSource> stop) {
  // Without a server the alarm still changes state, but no event is sent.
  auto events = server ? server->events() : nullptr;
  auto step = [board, events](bool) {
    evaluate_level_alarm(*board, [&events](const ua::NodeId& node, std::shared_ptr<ConditionEvent> event) {
      if (events && event) events->notify_event(node, std::move(event));
    });
  };
  auto ticking = tick_while_clients(std::move(front), std::move(stop), std::chrono::milliseconds(250), step);
  co_await std::move(ticking);
  korv::log_debug("opc_engine::sim::alarms", "simulator alarm task stopped");
}

}  // namespace opc::sim
