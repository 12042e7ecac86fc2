#pragma once
// The subscription engine of one connection: the subscription task that runs the subscription
// commands one at a time, the item creation and changes it awaits, the data handler that checks
// each message's sequence number and applies it, and the republish task that fetches lost
// messages again. Everything runs on the engine thread. Includes Asio: engine sources only.
#include <asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/conn/session_task.hpp"
#include "korv/engine/command_queue.hpp"
#include "opc/engine/commands.hpp"
#include "opc/engine/shared.hpp"
#include "stack/subscriptions.hpp"
#include "stack/wakeup.hpp"

namespace opc {

struct RecordingSink;
struct RecordedValue;

inline constexpr std::string_view sub_target = "opc_engine::engine::sub";

// What the session task gives its subscription task.
struct SubscriptionTaskContext {
  ConnId conn;
  std::shared_ptr<EngineShared> shared;
  std::shared_ptr<Watch<SessionState>> session;
  std::uint32_t publishing_ms = 1000, keep_alive_count = 10, lifetime_count = 100;
  std::shared_ptr<korv::CommandQueue<OpcEngineCommand>> commands;
  std::optional<std::size_t> chunk_size;  // settled by the first item creation
  std::optional<std::size_t> read_chunk;  // the server's MaxNodesPerRead (0: no limit), settled by the first read
};

// Takes the subscription commands (CreateSubscription to SetPublishing) one at a time until the
// queue closes; the records stay in the shared state.
asio::awaitable<void> run_subscription_task(SubscriptionTaskContext context);
// Whether the subscription task takes this command.
bool is_subscription_command(const OpcEngineCommand& command);

// The label rule: the request's display name (even empty), else the NodeTable's display name,
// else the node's text.
std::string item_label(const ItemRequest& request, const ConnectionRecord& connection);
ItemRecord item_record_from_request(const ItemRequest& request, std::string label, std::uint64_t stamp,
                                    std::size_t sample_limit);
// Indexes the items from `first` on, in handle order, so that each lands at the index's end: the
// whole index is made again when one of them comes before a handle it holds (a large batch in
// any order costs a sort, never an insertion in the middle for each item).
void index_items_from(SubscriptionRecord& subscription, std::size_t first);
// The status of a failure: its own, else Bad_UnexpectedError.
std::uint32_t failure_status(const EngineError& error);
// The subscription and every item Failed, then the error reported.
void fail_subscription(EngineShared& shared, ConnId conn, SubId sub, const EngineError& error);
// The items of the requests Failed, then the error reported.
void fail_items(EngineShared& shared, ConnId conn, SubId sub, const std::vector<ItemRequest>& requests,
                const EngineError& error);
// One write: the connection record stamped, then `change(connection, subscription, stamp)` when
// the subscription is still there; the subscription's own stamp is the caller's to set.
template <class F>
void write_subscription(EngineShared& shared, ConnId conn, SubId sub, F&& change) {
  shared.write([&](EngineModel& m, std::uint64_t stamp) {
    ConnectionRecord* r = m.find(conn);
    if (r == nullptr) return;
    r->change_stamp = stamp;
    if (SubscriptionRecord* s = r->find_subscription(sub)) change(*r, *s, stamp);
  });
}
// report_engine_error for the subscription task (event kind 1).
void report_sub_error(EngineShared& shared, ConnId conn, EngineError error);

// The nodes whose DisplayName and DataType label and type new items: each node once, in the
// order the requests first name it, as the handle of that first request's item (whose record
// holds the node), and each item with the node it watches and whether its request named it.
// What reading the attributes keeps of the requests, so that a plant-sized list's requests, and
// their nodes, are let go once the items are created.
struct AttributeTargets {
  struct Item {
    ItemHandle handle;
    std::uint32_t node = 0;  // in `nodes`
    bool named = false;      // the request gave a display name, which the node's does not replace
    friend bool operator==(const Item&, const Item&) = default;
  };
  std::vector<ItemHandle> nodes;
  std::vector<Item> items;
};
// Takes what the reads need out of the requests, which end with the call.
AttributeTargets attribute_targets(std::vector<ItemRequest> requests);

// The monitored items created in chunks, then their DisplayName and DataType read.
asio::awaitable<void> create_items(SubscriptionTaskContext& context, ua::Session& session, SubId sub,
                                   std::uint32_t server_id, const std::vector<ItemRequest>& requests);
asio::awaitable<void> read_item_attributes(SubscriptionTaskContext& context, ua::Session& session, SubId sub,
                                           AttributeTargets targets);

asio::awaitable<void> on_modify_subscription(SubscriptionTaskContext& context, SubId sub, double publishing_ms);
asio::awaitable<void> on_set_publishing(SubscriptionTaskContext& context, SubId sub, bool enabled);
asio::awaitable<void> on_delete_subscription(SubscriptionTaskContext& context, SubId sub);
asio::awaitable<void> on_modify_items(SubscriptionTaskContext& context, SubId sub, std::vector<ItemChange> changes);
asio::awaitable<void> on_remove_items(SubscriptionTaskContext& context, SubId sub, std::vector<ItemHandle> handles);

// The counts a ModifySubscription asks for: the granted ones again (else the profile's), the
// lifetime at least three keep-alive periods.
struct KeepAliveCounts {
  std::uint32_t keep_alive = 0, lifetime = 0;
  friend bool operator==(const KeepAliveCounts&, const KeepAliveCounts&) = default;
};
KeepAliveCounts modify_counts(std::optional<std::uint32_t> revised_keep_alive,
                              std::optional<std::uint32_t> revised_lifetime, std::uint32_t default_keep_alive,
                              std::uint32_t default_lifetime);

// The expected next sequence number of a subscription's messages. After 4294967295 comes 1: a
// sequence number is never 0.
struct SequenceTracker {
  static constexpr std::size_t max_missing = 64;
  bool have_expected = false;
  std::uint32_t expected_next = 0;
  // The numbers missing before this message, oldest first (at most 64).
  std::vector<std::uint32_t> advance(std::uint32_t sequence_number, bool has_data);
};

// The lost sequence numbers of one subscription on their way to the republish task.
class RepublishQueue {
 public:
  static constexpr std::size_t capacity = 256;
  enum class Offer : std::uint8_t { Accepted, AlreadyPending, Full, Closed };
  // Never waits.
  Offer offer(std::uint32_t sequence_number);
  // The next number; nothing once the sender has closed and the queue is empty, or when cancelled.
  asio::awaitable<std::optional<std::uint32_t>> next();
  // Everything still queued is dropped and the pending set emptied.
  void discard_all();
  void finished(std::uint32_t sequence_number);
  void close_sender();
  void close_receiver();
  // The receiver's wake-up, notified when a number arrives or the sender closes.
  void attach(Wakeup* wake);
  std::size_t queued();
  bool is_pending(std::uint32_t sequence_number);

 private:
  std::mutex mutex_;
  std::deque<std::uint32_t> queue_;
  std::unordered_set<std::uint32_t> pending_;
  bool sender_closed_ = false, receiver_closed_ = false;
  Wakeup* wake_ = nullptr;
};

// The handler of a data subscription.
// A subscription the server lost, created again with what was asked of it: the command for the
// subscription task, or none when the record is not due.
std::optional<cmd::CreateSubscription> recreate_command(ConnId conn, const SubscriptionRecord& s);

// `commands` is the subscription task's queue: a subscription the server reports lost while
// the connection is up is created again through it at once (one lost during an outage is
// created again when the connection is back).
class SubscriptionDataHandler final : public NotificationHandler {
 public:
  SubscriptionDataHandler(std::shared_ptr<EngineShared> shared, std::shared_ptr<RepublishQueue> queue, ConnId conn,
                          SubId sub, std::chrono::nanoseconds retention,
                          std::weak_ptr<korv::CommandQueue<OpcEngineCommand>> commands = {})
      : shared_(std::move(shared)),
        queue_(std::move(queue)),
        conn_(conn),
        sub_(sub),
        retention_(retention),
        commands_(std::move(commands)) {}
  ~SubscriptionDataHandler() override;
  void on_data(NotificationBatch batch) override;
  void on_events(std::uint32_t, std::vector<std::vector<VariantValue>>) override {}

 private:
  void recreate_if_connected();

  std::shared_ptr<EngineShared> shared_;
  std::shared_ptr<RepublishQueue> queue_;
  ConnId conn_;
  SubId sub_;
  std::chrono::nanoseconds retention_;
  std::weak_ptr<korv::CommandQueue<OpcEngineCommand>> commands_;
  std::atomic<bool> lost_{false};  // a Bad status change was heard
  std::mutex tracker_mutex_;
  SequenceTracker tracker_;
};

// Fetches the queued numbers one at a time with Republish and applies what comes back.
asio::awaitable<void> republish_task(std::weak_ptr<SessionHandle> session, std::shared_ptr<EngineShared> shared,
                                     std::shared_ptr<RepublishQueue> queue, ConnId conn, SubId sub,
                                     std::uint32_t server_id, std::chrono::nanoseconds retention);

// Writes one batch of a data subscription into the shared state (values, samples, rates,
// message log), asks for a repaint as the value wake set allows, and hands the applied values
// to a running recording.
void apply_data_batch(EngineShared& shared, ConnId conn, SubId sub, std::chrono::nanoseconds retention,
                      const NotificationBatch& batch);

}  // namespace opc
