#pragma once
// Taking in a received PUBLISH: the checks that end the session on a broker's fault, the
// capture, the topic table, read-backs and the acknowledgement; the QoS 0 and QoS 1 messages
// of one read are written to the shared record in one step and their PUBACKs in one write.
#include <cstdint>
#include <optional>
#include <span>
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

// Received QoS 0 and QoS 1 messages of one read not yet in the shared record, in their order,
// and the PUBACKs owed for the QoS 1 ones already written to it. Nothing else is captured
// while some are held: the session settles the batch (`settle_batch`) before any other packet,
// when the read's bytes are all taken, and flushes it before it ends, so the packet numbers
// keep the order of the stream and every PUBACK follows its PUBLISH into the record. Holds at
// most `max_held`, so the write lock that keeps them stays short.
class InboundBatch {
 public:
  static constexpr std::size_t max_held = 64;

  explicit InboundBatch(SessionContext& s) : s_(s) { held_.reserve(max_held); }
  InboundBatch(const InboundBatch&) = delete;
  InboundBatch& operator=(const InboundBatch&) = delete;
  ~InboundBatch() { flush(); }

  // Whether a received PUBLISH goes through the batch: QoS 0, and QoS 1 while acknowledgements
  // are not held.
  static bool takes(const SessionContext& s, const Publish& p) {
    return p.qos == QoS::AtMostOnce || (p.qos == QoS::AtLeastOnce && !s.hold_acks);
  }
  // Takes in such a PUBLISH: checked and held (written at once when the batch is full). The
  // packet's PUBLISH is moved from.
  std::optional<InboundFault> take(MqttPacket& packet, Bytes bytes);
  // Writes what is held under one write lock, then wakes by the one rule of the record; the
  // PUBACKs of the QoS 1 messages written are owed from then on.
  void flush();
  bool idle() const { return held_.empty() && owed_.empty(); }
  std::span<const OwedPuback> owed() const { return owed_; }
  void clear_owed() { owed_.clear(); }

 private:
  SessionContext& s_;
  std::vector<TakenPublish> held_;
  std::vector<OwedPuback> owed_;
};

// Flushes the batch, then sends the PUBACKs it owes, in order, in one write.
Step settle_batch(SessionContext& s, InboundBatch& batch);

// Checks a received PUBLISH and works out its capture into `t`; the packet's PUBLISH is moved
// from. A fault leaves `t` unfinished.
std::optional<InboundFault> take_publish(SessionContext& s, MqttPacket& packet, Bytes bytes, TakenPublish& t);

// Any PUBLISH, captured at once and acknowledged (or the session ended on a fault).
Step handle_inbound_publish(SessionContext& s, MqttPacket& packet, Bytes bytes);

}  // namespace mqtt::engine
