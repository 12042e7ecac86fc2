#pragma once
// Inside a session task: its working record across connections, the state of the current
// connection and the operations the session's parts share.
#include <asio.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mqtt/engine/config.hpp"
#include "mqtt/engine/records.hpp"
#include "mqtt/engine/shared.hpp"
#include "session/inbox.hpp"
#include "session/packet_links.hpp"
#include "shared/inflight_phase.hpp"
#include "transport/stream.hpp"

namespace mqtt::engine {

using Clock = std::chrono::steady_clock;

struct InflightPublish {
  std::optional<std::uint64_t> publish_row;
  Publish message;
  Clock::time_point sent_at;
  InflightPhase phase = InflightPhase::AwaitingPuback;
};

struct QueuedPublish {
  std::optional<std::uint64_t> publish_row;
  Publish message;
};

struct HeldAck {
  MqttPacket ack;  // PUBACK or PUBREC
  std::uint64_t publish_number = 0;
};

// A PUBACK owed for a received QoS 1 PUBLISH that is in the record: its identifier and the
// PUBLISH's packet number.
struct OwedPuback {
  std::uint16_t pid = 0;
  std::uint64_t publish_number = 0;
};

struct PendingReadBack {
  std::string topic;
  Bytes payload;
  std::uint64_t publish_row = 0;
  std::int64_t sent_ms = 0;
};

// One open connection: the stream, the bytes read and not yet framed, and the timer the
// session waits on, which the reader and the command channel cancel to wake it.
struct Connection {
  explicit Connection(asio::io_context& io) : wake(io) {}
  std::unique_ptr<SessionStream> stream;
  Bytes rbuf;
  std::size_t rpos = 0;  // first byte not yet framed
  std::uint64_t skip = 0;  // bytes of a dropped packet still to come, read past unkept
  bool eof = false;
  std::error_code read_error;
  bool closed = false;
  asio::steady_timer wake;

  void close() {
    closed = true;
    if (stream) stream->close();
  }
};

struct SessionEnd {
  enum class Kind : std::uint8_t { Disconnected, Closed, Failed };
  Kind kind = Kind::Failed;
  SessionError error;
};

struct SessionContext {
  SessionContext(asio::io_context& io_, std::string conn_, MqttSessionConfig config_, std::shared_ptr<MqttSharedState> shared_,
                 std::shared_ptr<const MqttEngineLimits> limits_, std::shared_ptr<SessionInbox> inbox_)
      : io(io_), conn(std::move(conn_)), config(std::move(config_)), shared(std::move(shared_)), limits(std::move(limits_)),
        inbox(std::move(inbox_)), is_v5(config.mqtt5) {}

  asio::io_context& io;
  std::optional<std::uint64_t> connect_packet_number;
  std::string conn;
  MqttSessionConfig config;
  std::shared_ptr<MqttSharedState> shared;
  std::shared_ptr<const MqttEngineLimits> limits;
  std::shared_ptr<SessionInbox> inbox;

  std::deque<QueuedPublish> publish_queue;
  std::vector<SubRequest> wanted_subscriptions;
  std::vector<HeldAck> held_acks;
  std::vector<PendingReadBack> read_backs;
  std::optional<NegotiatedLimits> negotiated;  // of the current connection
  Clock::time_point last_sent_at = Clock::now();
  std::optional<Clock::time_point> ping_sent_at;
  std::uint64_t ping_packet_number = 0;
  std::unordered_set<std::uint16_t> awaiting_release;
  std::unordered_map<std::uint16_t, std::string> topic_aliases;
  std::unordered_map<std::string, std::uint16_t> outgoing_topic_aliases;
  PacketLinks packet_links;
  std::unordered_map<std::uint16_t, std::size_t> pending_subscribes;
  std::unordered_map<std::uint16_t, std::optional<std::string>> pending_unsubscribes;
  std::map<std::uint16_t, InflightPublish> inflight;
  std::uint32_t next_subscription_id = 1;
  std::uint16_t last_packet_id = 0;
  bool hold_acks = false;
  bool is_v5 = true;
  std::uint64_t state_timestamp_ms = 0;  // of the Sparkplug STATE death certificate of this CONNECT

  std::shared_ptr<Connection> connection;  // while one is open

  MqttVersion version() const { return is_v5 ? MqttVersion::V5 : MqttVersion::V311; }
  std::uint16_t keep_alive_s() const { return negotiated ? negotiated->keep_alive : config.keep_alive_s; }
  std::optional<std::uint64_t> link(korv::PacketDirection direction, std::uint16_t id) const {
    return packet_links.get(direction, id);
  }
};

// A step that may end the connection.
using Step = asio::awaitable<std::optional<SessionError>>;

}  // namespace mqtt::engine
