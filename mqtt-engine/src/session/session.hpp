#pragma once
// The parts of a session task, as they call each other: the task and its phases, the
// connection (handshake and main loop), subscriptions, QoS tracking and inbound messages.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "mqtt/sparkplug/topic.hpp"
#include "session/context.hpp"

namespace mqtt::engine {

// The task body: registers the subscriptions, connects, reconnects with back-off.
asio::awaitable<void> session_task(std::shared_ptr<SessionContext> s);

// The delay before reconnection attempt `attempt` (from 1).
std::uint64_t reconnect_delay_ms(std::uint32_t attempt, std::uint64_t initial_ms, std::uint64_t max_ms);

void publish_session_phase(SessionContext& s, SessionPhase phase, std::optional<SessionError> error);
void fail_pending_publishes(SessionContext& s, std::string_view reason);
// Appends a row to the ring of publish rows, dropping the oldest when it is full.
void push_publish_row(MqttSessionRecord& r, std::uint64_t key, const Outgoing& message, PublishOutcome outcome);
void record_unsent_publish(SessionContext& s, std::optional<std::uint64_t> key, const Outgoing& message, std::string text);
void remember_subscription(SessionContext& s, SubRequest request);
void forget_subscription(SessionContext& s, std::string_view filter);
void set_hold_acks(SessionContext& s, bool hold);

// One connection, from opening the stream to its end.
asio::awaitable<SessionEnd> run_connection(SessionContext& s, bool& was_connected);
// The second half: packets, commands and keep-alive until the connection ends.
asio::awaitable<SessionEnd> main_loop(SessionContext& s);

// After an accepted CONNACK: the record's connected state and the fate of the old session.
void mark_connected(SessionContext& s, const NegotiatedLimits& limits, bool was_connected_before);
void mark_session_lost(SessionContext& s, const std::vector<std::optional<std::uint64_t>>& lost_rows);
// "" or " · \"{reason string}\""
std::string reason_string_suffix(const std::optional<std::string>& reason_string);

Step send_subscribe(SessionContext& s, std::size_t index);
std::uint16_t next_packet_id(SessionContext& s);
Step drain_publish_queue(SessionContext& s);
// Checks a message against the broker's limits, keeps its row when it has a key, and sends
// it (QoS 0) or queues it for the broker's Receive Maximum. A refusal is the row's outcome.
Step publish_command(SessionContext& s, std::optional<std::uint64_t> key, Outgoing message);
// The NCMD that asks an edge node for a rebirth: "Node Control/Rebirth" = true, QoS 0.
Outgoing rebirth_message(std::string_view group, std::string_view node);
// A retained NCMD or DCMD with a payload: a command every later subscriber would obey.
bool is_retained_command(const std::optional<sparkplug::SparkplugTopic>& topic, bool retain, std::size_t payload_size);

// Received acknowledgements and releases.
Step on_puback_or_pubcomp(SessionContext& s, const MqttPacket& packet, ByteView bytes);
Step on_pubrec(SessionContext& s, const PubRec& packet, ByteView bytes);
Step on_pubrel(SessionContext& s, const PubRel& packet, ByteView bytes);
// Acknowledges a received PUBLISH captured as `number` (sent at once, or held).
Step acknowledge_publish(SessionContext& s, const Publish& p, std::uint64_t number);
// The inbound in-flight count: held PUBACKs and QoS 2 messages awaiting PUBREL.
std::uint64_t inbound_in_flight(const SessionContext& s);
void publish_inbound_in_flight(SessionContext& s);

}  // namespace mqtt::engine
