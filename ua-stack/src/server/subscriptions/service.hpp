#pragma once
// The server's subscription service: every subscription by id, the Publish requests each session
// has queued, the index from a node to the items that watch it, and the timer that samples and
// publishes. It runs on the server's executor only; `notify` posts there from other threads.
#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "channel/secure_channel.hpp"
#include "server/subscriptions/due_wheel.hpp"
#include "server/subscriptions/node_index.hpp"
#include "server/subscriptions/subscription.hpp"
#include "ua/server/event_record.hpp"
#include "ua/server/notifier.hpp"
#include "ua/server/request_context.hpp"
#include "ua/server/type_tree.hpp"
#include "ua/types/node_id.hpp"

namespace ua::server {

class ServerCore;
struct Session;

struct SubscriptionServiceLimits {
  SubscriptionLimits subscription;
  std::uint32_t max_publish_requests = 10;  // queued per session
  std::uint32_t max_items_per_subscription = 0;  // 0: no limit
  std::uint32_t max_items_per_call = 0;          // 0: no limit
  std::uint32_t event_queue_size = 1000;
  std::uint32_t timer_ms = 10;
};

// Sends the answer of one Publish request: a response, or a fault when `response` is null;
// false when the channel it came on is gone.
using PublishResponder = std::function<bool(const PublishResponse* response, StatusCode fault)>;

// A Publish request waiting for a subscription to answer it.
struct PendingPublish {
  PublishResponder reply;
  RequestHeader header;
  Array<StatusCode> results;  // of its acknowledgements
  // From the request's TimeoutHint: a request still queued then is answered with Bad_Timeout.
  std::optional<SteadyTime> deadline;
};

// The responder of a request that came on `channel`.
PublishResponder channel_responder(const std::shared_ptr<SecureChannel>& channel, std::uint32_t request_id,
                                   std::uint32_t request_handle);

// What a session's subscriptions wait on: its queued Publish requests and status changes of
// subscriptions that ended or moved away while none was queued.
struct SessionPublishQueue {
  std::deque<PendingPublish> requests;
  std::deque<std::pair<std::uint32_t, StatusCode>> status_changes;
};

class SubscriptionService : public SubscriptionNotifier,
                            public EventNotification,
                            public std::enable_shared_from_this<SubscriptionService> {
 public:
  SubscriptionService(asio::any_io_executor executor, SubscriptionServiceLimits limits,
                      std::shared_ptr<TypeTree> types = nullptr);

  void notify_event(const NodeId& emitting, std::shared_ptr<const EventRecord> event) override;
  bool offer_to_subscription(const NodeId& session_id, std::uint32_t subscription_id,
                             const EventRecord& event) override;
  // Applies an event on the server's thread.
  void deliver_event(const NodeId& emitting, const EventRecord& event);

  void notify(const NodeId& node, std::uint32_t attribute, DataValue value) override;
  // Applies a value on the server's thread; the items watching it share one held value.
  void deliver(const NodeId& node, std::uint32_t attribute, DataValue value);
  // The timer: samples and publishes until `stop`.
  asio::awaitable<void> run(std::shared_ptr<bool> alive);
  void stop() { stopped_ = true; }
  // One pass of the timer at `now`: queued Publish requests past their TimeoutHint are answered
  // with Bad_Timeout, then every subscription samples and publishes when due.
  void tick(SteadyTime now);

  CreateSubscriptionResponse create(const RequestContext& ctx, const CreateSubscriptionRequest& request);
  ModifySubscriptionResponse modify(const RequestContext& ctx, const ModifySubscriptionRequest& request);
  SetPublishingModeResponse set_publishing_mode(const RequestContext& ctx, const SetPublishingModeRequest& request);
  DeleteSubscriptionsResponse remove(const RequestContext& ctx, const DeleteSubscriptionsRequest& request);
  TransferSubscriptionsResponse transfer(const RequestContext& ctx, const TransferSubscriptionsRequest& request);
  RepublishResponse republish(const RequestContext& ctx, const RepublishRequest& request);
  // Queues a Publish request, or answers it at once (a fault, or a late subscription).
  void publish(const RequestContext& ctx, PublishResponder reply, const PublishRequest& request);

  asio::awaitable<CreateMonitoredItemsResponse> create_items(ServerCore& core, const RequestContext& ctx,
                                                             const CreateMonitoredItemsRequest& request);
  asio::awaitable<ModifyMonitoredItemsResponse> modify_items(ServerCore& core, const RequestContext& ctx,
                                                             const ModifyMonitoredItemsRequest& request);
  DeleteMonitoredItemsResponse delete_items(const RequestContext& ctx, const DeleteMonitoredItemsRequest& request);
  SetMonitoringModeResponse set_monitoring_mode(const RequestContext& ctx, const SetMonitoringModeRequest& request);

  // A session closed: its Publish requests go, and its subscriptions with `delete_subscriptions`.
  void session_closed(const NodeId& session_id, bool delete_subscriptions);

  Subscription* find(std::uint32_t id);
  // The ids of a session's subscriptions, ascending.
  std::vector<std::uint32_t> subscription_ids_of(const NodeId& session_id) const;
  // Offers an event to one event item: its where clause, then its select clauses queued.
  void offer_event_to(MonitoredItem& item, const EventRecord& event) { offer(item, event); }
  std::size_t subscription_count() const { return subscriptions_.size(); }
  // Sets when an item's next sample is due, filing it again among the due items.
  void sample_next_at(MonitoredItem& item, SteadyTime when);
  const SubscriptionServiceLimits& limits() const { return limits_; }

 private:
  // The subscription `id` when the session owns it.
  Subscription* owned(const RequestContext& ctx, std::uint32_t id);
  bool session_has_subscriptions(const NodeId& session_id) const;
  // The checks every monitored item service makes first: the subscription, the item count
  // against MaxMonitoredItemsPerCall and TimestampsToReturn.
  StatusCode check_item_call(const RequestContext& ctx, std::uint32_t subscription_id, std::size_t count,
                             std::optional<TimestampsToReturn> timestamps = std::nullopt);
  // One publishing interval of a subscription.
  void cycle(Subscription& s);
  // Answers the oldest queued Publish request of the subscription's session with a message or a
  // keep-alive; false when none is queued.
  bool send(Subscription& s);
  // Answers queued requests with the status changes waiting for them.
  void send_status_changes(const NodeId& session_id);
  // Serves the session's late subscriptions while Publish requests remain.
  void serve_late(const NodeId& session_id);
  void fail_publishes(const NodeId& session_id, StatusCode status);
  void expire_publishes(SteadyTime now);
  void erase(std::uint32_t id);
  // Files the item under `node` in the node index; one holding a value not yet sampled is due.
  void index(MonitoredItem& item, const NodeId& node) {
    watched_.insert(item, node);
    schedule(item);
  }
  // A new monitored item of the session's subscription with the request's own fields, or the
  // status that refuses it (the subscription gone, or full). It is not yet indexed.
  std::optional<MonitoredItem> new_item(const RequestContext& ctx, std::uint32_t subscription_id,
                                       const MonitoredItemCreateRequest& create, StatusCode& refused);
  // Files the item under its subscription and in the node index under `node`; nothing when the
  // subscription is gone.
  void admit(std::uint32_t item_id, MonitoredItem item, std::uint32_t subscription_id, const NodeId& node);
  // The id of the next monitored item made.
  std::uint32_t take_item_id();
  bool on_server_thread() const;
  MonitoredItemCreateResult create_event_item(const RequestContext& ctx, std::uint32_t subscription_id,
                                              const MonitoredItemCreateRequest& create, bool known);
  void offer(MonitoredItem& item, const EventRecord& event);
  // Takes the item out of the node index and the due items; its `node` becomes empty.
  void unindex(MonitoredItem& item) {
    watched_.erase(item);
    unschedule(item);
  }
  // Files an enabled item that holds a value not yet sampled among the due items (once).
  void schedule(MonitoredItem& item);
  void unschedule(MonitoredItem& item);
  // Samples the due items whose sampling time has come; an item leaves once sampled, or while
  // it is disabled (enabling it makes it due again).
  void sample_due(SteadyTime now);

  asio::any_io_executor executor_;
  SubscriptionServiceLimits limits_;
  std::shared_ptr<TypeTree> types_;
  std::atomic<bool> stopped_{false};
  std::map<std::uint32_t, std::shared_ptr<Subscription>> subscriptions_;
  std::unordered_map<NodeId, SessionPublishQueue, NodeIdHash> queues_;
  // The items by the node they watch; an item is in it while its subscription holds it.
  NodeIndex watched_;
  // The items holding a value their next sample is to take, by when it is due.
  DueWheel due_;
  SteadyTime last_tick_{};
  std::uint32_t next_subscription_id_ = 1;
  std::uint32_t next_item_id_ = 1;
};

}  // namespace ua::server
