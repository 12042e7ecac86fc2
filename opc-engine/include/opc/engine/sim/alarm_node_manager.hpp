#pragma once
// The node manager "korvel-sim-alarms": it owns only the standard condition methods
// (ConditionRefresh, AddComment, Acknowledge, Confirm) and answers them from the alarm board.
#include <expected>
#include <memory>
#include <vector>

#include "opc/engine/sim/alarm_board.hpp"
#include "ua/server/event_record.hpp"
#include "ua/server/node_manager.hpp"
#include "ua/server/session_records.hpp"

namespace opc::sim {

// What ConditionRefresh needs of the server's subscriptions of one session.
class RefreshTarget {
 public:
  virtual ~RefreshTarget() = default;
  // The ids of the subscription's items on EventNotifier, in the subscription's order;
  // Bad_SessionIdInvalid or Bad_SubscriptionIdInvalid when there is no such record.
  virtual std::expected<std::vector<std::uint32_t>, ua::StatusCode> event_items(const ua::NodeId& session,
                                                                                std::uint32_t subscription) = 0;
  // Offers the events, in order, to one item (or, where the server only offers per
  // subscription, to every event item of it).
  virtual void offer(const ua::NodeId& session, std::uint32_t subscription, std::uint32_t item,
                     std::span<const std::shared_ptr<const ua::server::EventRecord>> events) = 0;
};

// The calling session's subscription record, locked from the first question to the end of the
// refresh; Bad_SessionIdInvalid when the server gave the call none.
std::unique_ptr<RefreshTarget> session_refresh_target(std::shared_ptr<ua::server::SessionSubscriptions> record);

class AlarmNodeManager final : public ua::server::NodeManager {
 public:
  explicit AlarmNodeManager(std::shared_ptr<AlarmBoard> board) : board_(std::move(board)) {}

  // ns=0 i=3875, 9029, 9111 and 9113 only; their Calls come here, their other services go on
  // to the core namespace.
  bool owns_node(const ua::NodeId& id) const override;
  bool claims_method(const ua::NodeId& id) const override { return owns_node(id); }
  std::string name() const override { return "korvel-sim-alarms"; }
  // Registers ConditionId with the type tree.
  void init(ua::server::TypeTree& types, const ua::server::ServerContext& context) override;
  asio::awaitable<void> call(const ua::server::RequestContext& ctx, std::span<ua::server::CallItem> items) override;

  // The calls, without a coroutine; `refresh` and `events` may be null (then nothing is
  // offered or raised).
  void call_items(const ua::server::RequestContext& ctx, std::span<ua::server::CallItem> items, RefreshTarget* refresh,
                  ua::server::EventNotification* events);

 private:
  std::shared_ptr<AlarmBoard> board_;
};

// The RefreshStartEvent or RefreshEndEvent with a fresh EventId.
std::shared_ptr<ua::server::StandardEvent> refresh_event(AlarmBoard& board, bool end, const std::string& message);

ua::server::NodeManagerBuilder build_alarm_node_manager(std::shared_ptr<AlarmBoard> board);

}  // namespace opc::sim
