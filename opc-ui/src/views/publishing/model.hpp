#pragma once
// One frame's snapshot of a subscription's publish loop: what was asked and revised, the 60-s
// figures, the latency, the newest message, the 11-s timeline lanes and one row per item.
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "opc/engine/ids.hpp"

namespace opc {
struct ConnectionRecord;
struct EngineShared;
}

namespace opc::ui::views {

using Mono = std::chrono::steady_clock::time_point;

// What one message of the publish loop was.
enum class PublishingEventKind : std::uint8_t { DataChange, KeepAlive, StatusChange };

struct PublishingEvent {
  Mono received{};
  std::optional<std::chrono::nanoseconds> latency;
  std::uint32_t sequence = 0, values = 0, overflow_values = 0;
  bool republished = false;
  PublishingEventKind kind = PublishingEventKind::DataChange;
};

struct PublishingLane {
  std::vector<PublishingEvent> events;
  SubId sub;
};

struct PublishingRow {
  struct Revised {
    double sampling_ms = 0;
    std::uint32_t queue_size = 0;
  };
  std::optional<Revised> revised;
  std::uint32_t state = 0;  // 1: created on the server
  std::uint32_t refusal_status = 0;
  double requested_sampling_ms = 0;
  std::uint32_t requested_queue_size = 0;
  std::uint64_t values_last_minute = 0, overflow_count = 0;
  std::uint32_t handle = 0;
  bool overflowing = false;
};

struct LastMessage {
  std::int64_t publish_time_ms = 0;
  std::uint32_t sequence = 0;
  PublishingEventKind kind = PublishingEventKind::DataChange;
  bool republished = false;
};

// Where the subscription stands: being created, created on the server, refused by it, or left
// as it was when its connection ended.
enum class PublishingState : std::uint8_t { Creating, Active, Refused, ConnectionEnded };

struct PublishingModel {
  double requested_publishing_ms = 0;
  std::optional<double> revised_publishing_ms;
  std::optional<std::uint32_t> requested_keep_alive, revised_keep_alive, requested_lifetime, revised_lifetime;
  std::uint32_t max_notifications = 0;
  bool publishing_enabled = true;
  std::uint8_t priority = 0;
  std::vector<PublishingLane> lanes;
  std::vector<Mono> publish_requests;
  std::vector<PublishingRow> rows;
  std::optional<std::uint32_t> last_sequence_used;
  PublishingState state = PublishingState::Creating;
  std::uint32_t status = 0;
  Mono now{};
  std::optional<std::chrono::nanoseconds> latency_mean, latency_p95;
  std::uint64_t session_subscriptions = 0;
  std::uint32_t outstanding_publish = 0;
  std::optional<LastMessage> last_message;
  double values_per_second = 0;
  std::uint32_t data_changes = 0, keep_alives = 0, republished_last_minute = 0;
  std::uint32_t values_last_minute = 0, overflow_last_minute = 0;
};

// The publishing interval in effect: the revised one once answered, else the requested one.
double effective_publishing_ms(const PublishingModel& model);

// The window in which an item's overflow counts as recent: 3 intervals, 10 s to an hour (10 s
// for an interval that is not a number).
std::chrono::nanoseconds overflow_window(double publishing_ms);

// The snapshot of subscription `sub` of one connection record, taken at `now` (monotonic) and
// `now_unix_s` (wall clock); none when the connection has no such subscription. The caller holds
// the shared state's read lock.
std::optional<PublishingModel> build_publishing_model(const ConnectionRecord& conn, SubId sub, Mono now,
                                                      std::int64_t now_unix_s);

// The same snapshot read from the running engine at this instant, under one read lock that is
// released before it returns; none when the engine has no such connection or subscription.
std::optional<PublishingModel> read_publishing_model(const EngineShared& engine, ConnId conn, SubId sub);

}  // namespace opc::ui::views
