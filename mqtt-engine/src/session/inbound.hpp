#pragma once
// Taking in a received PUBLISH: the checks that end the session on a broker's fault, the
// capture, the topic table, read-backs and the acknowledgement; a run of QoS 0 messages is
// written to the shared record in one step.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "session/context.hpp"

namespace mqtt::engine {

// A fault of the broker's that ends the session: the sentence and the DISCONNECT reason.
struct InboundFault {
  std::string text;
  std::uint8_t reason = 0;
};

// One checked PUBLISH with all that is worked out before the write lock.
struct TakenPublish {
  RecordedPacket packet;
  Publish publish;
  std::string topic;  // the alias resolved
  std::optional<sparkplug::SparkplugTopic> sparkplug;
  std::vector<std::uint32_t> subscription_ids;
  std::optional<PendingReadBack> read_back;
  std::optional<double> number;  // what the payload carries for the value history
  std::int64_t now_ms = 0;
  bool duplicate = false;
  bool retained_command = false;
};

// Received QoS 0 messages not yet in the shared record, in their order. Nothing else is
// captured while some are held: the session flushes them before any other packet, before it
// waits and before it ends, so the packet numbers keep the order of the stream. Holds at most
// `max_held`, so the write lock that keeps them stays short.
class InboundBatch {
 public:
  static constexpr std::size_t max_held = 64;

  explicit InboundBatch(SessionContext& s) : s_(s) { held_.reserve(max_held); }
  InboundBatch(const InboundBatch&) = delete;
  InboundBatch& operator=(const InboundBatch&) = delete;
  ~InboundBatch() { flush(); }

  // Takes in a QoS 0 PUBLISH, which is answered with nothing: checked and held (written at
  // once when the batch is full). The packet's PUBLISH is moved from.
  std::optional<InboundFault> take(MqttPacket& packet, Bytes bytes);
  // Writes what is held under one write lock, then wakes by the one rule of the record.
  void flush();

 private:
  SessionContext& s_;
  std::vector<TakenPublish> held_;
};

// Checks a received PUBLISH and works out its capture into `t`; the packet's PUBLISH is moved
// from. A fault leaves `t` unfinished.
std::optional<InboundFault> take_publish(SessionContext& s, MqttPacket& packet, Bytes bytes, TakenPublish& t);

// Any PUBLISH, captured at once and acknowledged (or the session ended on a fault).
Step handle_inbound_publish(SessionContext& s, MqttPacket& packet, Bytes bytes);

}  // namespace mqtt::engine
