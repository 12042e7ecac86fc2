#pragma once
// Alarms and events of a connection: the event subscription with its filter, the handler that
// holds early events back until the filter result is known, the routine that applies a
// message's events to the event log and condition table, and the condition methods
// (ConditionRefresh, Acknowledge, Confirm). Includes Asio: engine sources only.
#include <asio/awaitable.hpp>

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/conn/requests.hpp"
#include "korv/engine/command_queue.hpp"
#include "opc/engine/event_tables.hpp"
#include "stack/subscriptions.hpp"

namespace opc {

inline constexpr std::string_view alarms_target = "opc_engine::engine::alarms";

// One select clause per field, in order.
std::vector<ua::SimpleAttributeOperand> select_clauses(const std::vector<EventField>& fields);
// OfType for one type, a right-leaning Or chain of OfType elements for more, nothing for none.
ua::ContentFilter build_where_clause(const std::vector<NodeId>& of_types);

// The fields of one event as read by the reading rules; missing ones empty or absent.
struct EventValues {
  ByteString event_id;
  NodeId event_type;
  std::optional<NodeId> source_node, condition_id, input_node;
  std::string source_name, message, condition_name, comment, client_user_id;
  std::optional<std::int64_t> time;
  std::uint16_t severity = 0;
  std::optional<bool> retain, enabled, active, acked, confirmed;
  std::optional<double> high_limit;
};
// The field `f` of an event list is the value at the first position the map names it.
EventValues read_event(const std::vector<VariantValue>& fields, const std::vector<EventField>& map);
EventKind classify_event(const EventValues& event);
// A scalar NodeId converted; none for anything else (the null node included, for the caller).
std::optional<NodeId> value_as_node_id(const VariantValue& value);

// Applies one message's event lists to the connection's event tables under one write lock.
void apply_notification_message(EngineShared& shared, ConnId conn, SubId sub, const std::vector<EventField>& all_fields,
                                const std::vector<EventField>& accepted_fields,
                                const std::vector<std::vector<VariantValue>>& events);

// `commands` is the connection's command queue: a subscription the server reports lost while
// the connection is up is created again through it at once (one lost during an outage is
// created again when the connection is back).
class EventSubscriptionHandler final : public NotificationHandler {
 public:
  EventSubscriptionHandler(std::shared_ptr<EngineShared> shared, ConnId conn, SubId sub,
                           std::weak_ptr<korv::CommandQueue<OpcEngineCommand>> commands = {})
      : shared_(std::move(shared)), conn_(conn), sub_(sub), commands_(std::move(commands)) {}
  // A Bad status change: the server lost the subscription; it is due to be created again.
  void on_data(NotificationBatch batch) override;
  void on_events(std::uint32_t sequence_number, std::vector<std::vector<VariantValue>> events) override;
  // Stores the field maps, then applies what waited, oldest first.
  void set_fields(std::vector<EventField> all_fields, std::vector<EventField> accepted_fields);
  std::size_t pending_count();

 private:
  struct Pending {
    std::uint32_t sequence_number = 0;
    std::vector<std::vector<VariantValue>> events;
  };
  std::shared_ptr<EngineShared> shared_;
  ConnId conn_;
  SubId sub_;
  std::weak_ptr<korv::CommandQueue<OpcEngineCommand>> commands_;
  std::atomic<bool> lost_{false};  // a Bad status change was heard
  std::mutex mutex_;
  std::vector<Pending> pending_;
  std::optional<std::vector<EventField>> all_fields_;
  std::vector<EventField> accepted_fields_;
};

// The fields whose select result is not Bad, and every field beyond the end of the results.
std::vector<EventField> accepted_fields(const std::vector<EventField>& fields,
                                        const std::vector<std::uint32_t>& select_results);

struct MethodAnswer {
  std::uint32_t status = 0;
  std::vector<std::uint32_t> input_argument_results;
};
// One Call of a condition method; the output arguments are dropped.
asio::awaitable<std::expected<MethodAnswer, EngineError>> call_condition_method(ua::Session& session,
                                                                                const NodeId& object,
                                                                                ConditionMethod method,
                                                                                std::vector<ua::Variant> arguments);
// ConditionRefresh for the event subscription `sub`, retried on the Server object when
// ConditionType does not take it; the refresh state follows.
asio::awaitable<std::expected<MethodAnswer, EngineError>> condition_refresh(EngineShared& shared, ua::Session& session,
                                                                            ConnId conn, SubId sub);
void fail_event_subscription(EngineShared& shared, ConnId conn, SubId sub, const EngineError& error);

// `commands`: the connection's command queue, which the subscription's handler sends its own
// CreateEventSubscription again when the server loses it while the session goes on.
asio::awaitable<void> run_event_subscription(RequestContext context, cmd::CreateEventSubscription command,
                                             std::weak_ptr<korv::CommandQueue<OpcEngineCommand>> commands = {});
asio::awaitable<void> run_condition_refresh(RequestContext context, cmd::ConditionRefresh command);
asio::awaitable<void> run_condition_method(RequestContext context, NodeId condition, ByteString event_id,
                                           std::string comment, ConditionMethod method);

}  // namespace opc
