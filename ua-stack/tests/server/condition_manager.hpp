#pragma once
// The test server's tank with its high-level alarm: a writable level, a condition of type
// ExclusiveLimitAlarmType, and the answers to the standard condition methods ConditionRefresh,
// AddComment, Acknowledge and Confirm, which this manager claims from namespace 0. The tank keeps
// the history of the condition's events for HistoryRead.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "ua/server/event_history.hpp"
#include "ua/server/event_record.hpp"
#include "ua/server/memory_node_manager.hpp"

namespace ua_test {

// The condition's state, as an alarm row keeps it.
struct TankAlarm {
  ua::ByteString event_id;
  std::string message;
  std::string comment;
  std::string client_user;
  ua::DateTime time = 0;
  bool active = false;
  bool acked = true;
  bool confirmed = true;
  bool retain = false;
};

class ConditionManager : public ua::server::MemoryNodeManager {
 public:
  static constexpr double high_limit = 7.0;

  explicit ConditionManager(const ua::server::ServerContext& context, double level = 5.0);

  // Only the tank's own nodes: the plant's namespace stays with the plant's manager.
  bool owns_node(const ua::NodeId& id) const override;
  bool claims_method(const ua::NodeId& method_id) const override;
  bool wants_call_validation() const override { return false; }
  void init(ua::server::TypeTree& types, const ua::server::ServerContext& context) override;

  asio::awaitable<void> write(const ua::server::RequestContext& ctx, std::span<ua::server::WriteItem> items) override;
  asio::awaitable<void> call(const ua::server::RequestContext& ctx, std::span<ua::server::CallItem> items) override;
  asio::awaitable<void> history_read_events(const ua::server::RequestContext& ctx, const ua::ReadEventDetails& details,
                                            const ua::server::HistoryRequest& request,
                                            std::span<ua::server::HistoryItem> items) override;

  // Sets the level as a write would, raising the alarm's event when it crosses the limit.
  void set_level(double level);
  TankAlarm alarm() const;
  // The condition's event of its current state.
  std::shared_ptr<ua::server::StandardEvent> alarm_event() const;

  ua::NodeId tank() const;
  ua::NodeId level() const;
  ua::NodeId condition() const;

 private:
  ua::ByteString next_event_id();
  std::shared_ptr<ua::server::StandardEvent> event_of(const TankAlarm& a) const;
  // Hands an event to the event items on the tank (and so on the Server object).
  void raise(std::shared_ptr<const ua::server::EventRecord> event);
  ua::StatusCode refresh(const ua::server::RequestContext& ctx, const ua::CallMethodRequest& call);
  ua::StatusCode acknowledge_or_confirm(const ua::server::RequestContext& ctx, std::uint32_t method,
                                        const ua::CallMethodRequest& call, ua::CallMethodResult& result);

  std::uint16_t ns_ = 2;
  std::uint64_t event_seed_ = 0;
  std::uint64_t event_counter_ = 1;
  mutable std::mutex mutex_;  // guards alarm_ and the counter
  TankAlarm alarm_;
  ua::server::EventHistory history_;
};

}  // namespace ua_test
