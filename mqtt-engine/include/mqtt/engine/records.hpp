#pragma once
// The records an MQTT session publishes for the views: phase and error, negotiated limits,
// TLS summary, captured packets, subscription and publish rows, the topic table, and the
// session record that holds them all with its Sparkplug B host view.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "korv/packet_direction.hpp"
#include "mqtt/engine/config.hpp"
#include "mqtt/engine/sparkplug.hpp"
#include "mqtt/packet.hpp"

namespace mqtt::engine {

enum class SessionErrorKind : std::uint8_t {
  Network = 0,
  Tls = 1,
  Refused = 2,
  BrokerDisconnect = 3,
  Timeout = 4,
  Protocol = 5,
  Local = 6,
};

// Why a connection ended; `text` is the sentence shown to the user.
struct SessionError {
  std::string text;
  std::uint64_t time_ms = 0;
  SessionErrorKind kind = SessionErrorKind::Network;
  std::uint8_t code = 0;  // CONNACK or DISCONNECT reason code for Refused and BrokerDisconnect; for
                          // Protocol, the reason of the DISCONNECT this client sent (0 when none)
  bool no_retry = false;
  bool operator==(const SessionError&) const = default;
};

enum class PhaseTag : std::uint32_t { Connecting = 0, Connected = 1, Reconnecting = 2, Disconnected = 3, Failed = 4 };

struct SessionPhase {
  PhaseTag tag = PhaseTag::Connecting;
  std::uint32_t attempt = 0;          // Reconnecting: from 1
  std::uint64_t next_attempt_ms = 0;  // Reconnecting: wall clock
  bool operator==(const SessionPhase&) const = default;
};

// What the CONNECT asked for (never the password, only its length).
struct ConnectRequest {
  std::optional<std::uint64_t> password;
  std::string client_id;
  Properties properties;
  std::optional<std::string> will_topic;
  std::optional<std::string> username;
  std::uint64_t sent_ms = 0;
  // The largest packet this client reads: told to a 5.0 broker in the CONNECT, applied under both.
  std::uint32_t maximum_packet_size = default_maximum_packet_size;
  std::uint16_t keep_alive = 0;
  bool mqtt5 = true;
  bool clean_start = true;
};

// What an accepted CONNACK settled.
struct NegotiatedLimits {
  std::string client_id;
  std::optional<std::uint32_t> maximum_packet_size;
  std::uint32_t session_expiry = 0;
  std::uint16_t keep_alive = 0;
  std::uint16_t receive_maximum = 65535;
  std::uint16_t topic_alias_maximum = 0;
  bool retain_available = true;
  bool wildcard_subscription_available = true;
  bool subscription_identifiers_available = true;
  bool shared_subscription_available = true;
  std::uint8_t maximum_qos = 2;
  bool operator==(const NegotiatedLimits&) const = default;
};

// One DER certificate described.
struct CertificateInfo {
  std::string subject;  // RFC 4514; empty when the certificate does not parse
  std::string issuer;
  std::string sha256_fingerprint;  // "AB:CD:…", 95 characters
  Bytes der;
  std::int64_t not_before_ms = 0;
  std::int64_t not_after_ms = 0;
};

struct TlsSummary {
  std::string version;  // "TLS 1.3", "TLS 1.2"
  std::optional<std::string> cipher_suite;  // IANA name
  std::optional<std::string> alpn;
  std::vector<CertificateInfo> peer_certificates;  // the broker's own first
  bool verification_off = false;
};

// One captured packet.
// A received packet read past without being kept: its size on the wire, the limit it was
// above, and why it was dropped.
struct DroppedUnread {
  std::uint64_t size = 0;
  std::uint64_t limit = 0;
  std::string reason;
  bool operator==(const DroppedUnread&) const = default;
};

struct RecordedPacket {
  std::optional<std::uint64_t> link;
  Bytes bytes;
  std::string summary;
  std::optional<std::string> topic;
  std::optional<SeqGap> seq_gap;
  std::optional<DroppedUnread> dropped;  // then `bytes` is empty
  std::uint64_t number = 0;
  std::uint64_t time_ms = 0;
  std::uint64_t session_us = 0;
  std::optional<std::uint16_t> packet_id;
  std::optional<std::uint8_t> code;
  korv::PacketDirection direction = korv::PacketDirection::received;
  MqttVersion version = MqttVersion::V5;
  bool retain = false;
  bool dup = false;
  bool topic_empty = false;
  bool problem = false;
  bool delivered_again = false;  // a QoS 2 PUBLISH the broker sent again before its PUBREL
  std::uint8_t qos = 255;
  std::optional<sparkplug::SparkplugMessageType> sparkplug_type;  // of a node or device topic
  std::uint8_t packet_type = 0;
};

struct ConnackInfo {
  std::string reason_name;
  Properties properties;
  std::uint64_t received_ms = 0;
  bool session_present = false;
  std::uint8_t code = 0;
};

struct BrokerDisconnectInfo {
  std::string reason_name;
  std::optional<std::string> reason_string;
  std::uint64_t time_ms = 0;
  std::uint8_t code = 0;
};

enum class SubscriptionState : std::uint8_t { NotActive = 0, Requested = 1, Granted = 2, Refused = 3 };

struct SubscriptionRow {
  std::string filter;
  SubOptions options;
  std::optional<std::uint32_t> identifier;
  std::optional<std::uint64_t> requested_ms;
  std::optional<std::uint64_t> subscribe_number;
  SubscriptionState state = SubscriptionState::NotActive;
  std::optional<std::uint8_t> code;
  std::optional<std::string> reason_string = std::nullopt;  // the SUBACK's, when it gave one
};

struct ReadBack {
  std::vector<std::uint32_t> subscription_ids;
  std::int64_t time_ms = 0;
  std::uint64_t number = 0;
  bool retain = false;
  bool identical = false;
};

enum class OutcomeKind : std::uint8_t { Waiting, Sent, PubrecReceived, Acknowledged, RefusedByBroker, Failed };

struct PublishOutcome {
  OutcomeKind kind = OutcomeKind::Waiting;
  std::uint8_t code = 0;  // the acknowledgement outcomes
  std::string text;       // Failed
};

// One tracked message of the user's.
struct PublishRow {
  std::optional<std::uint64_t> sent_ms;
  std::optional<std::uint64_t> publish_number;
  std::string topic;
  std::optional<ReadBack> read_back;
  PublishOutcome outcome;
  std::optional<std::uint32_t> round_trip_ms;
  std::uint64_t row_id = 0;
  std::uint64_t payload_len = 0;
  std::optional<std::uint16_t> packet_id;
  std::optional<std::uint8_t> code;
  bool retain = false;
  std::uint8_t qos = 0;
};

// How much of a payload the topic table keeps for display; the rest is counted in `cut`.
inline constexpr std::size_t topic_payload_kept = 65'536;

struct LastMessage {
  Bytes payload;  // at most topic_payload_kept bytes
  Properties properties;
  std::vector<std::uint32_t> subscription_ids;
  std::int64_t time_ms = 0;
  std::uint64_t number = 0;
  bool retain = false;
  std::uint8_t qos = 0;
  std::uint64_t cut = 0;  // bytes of the payload past those kept
};

struct TopicSample {
  std::int64_t time_ms = 0;
  double value = 0;
};

struct TopicEntry {
  std::string name;
  std::deque<std::int64_t> arrivals;  // at most 200
  std::deque<TopicSample> samples;    // at most the limits' history_points
  std::optional<LastMessage> last;
  std::uint64_t messages = 0;
  // Every Subscription Identifier its messages carried, in the order first seen: the
  // subscriptions that delivered it.
  std::vector<std::uint32_t> delivered_by = {};
  bool retained_present = false;
  bool retained_command = false;
};

struct RoundTrip {
  std::uint64_t at_ms = 0;
  std::uint32_t ms = 0;
};

// Everything the views show of one connection.
struct MqttSessionRecord {
  std::string conn;
  std::string name;
  std::string url;
  bool is_v5 = true;
  bool tls = false;
  SessionPhase phase;
  std::uint64_t phase_since_ms = 0;
  std::optional<SessionError> last_error;
  std::optional<SessionError> last_disconnect;  // the newest end of a connection; kept across reconnects
  std::optional<std::uint64_t> connected_since_ms;
  std::uint32_t reconnects = 0;
  std::optional<ConnectRequest> connect_request;
  std::optional<ConnackInfo> connack;
  std::optional<NegotiatedLimits> negotiated;
  std::optional<TlsSummary> tls_summary;
  std::optional<BrokerDisconnectInfo> broker_disconnect;
  std::vector<std::string> notes;
  std::deque<RoundTrip> round_trips;
  std::size_t round_trip_limit = 40;
  std::deque<RecordedPacket> packets;
  std::size_t packet_limit = 5000;
  std::uint64_t packet_counter = 0;
  std::uint64_t packet_bytes = 0;
  std::uint64_t received_packets = 0, sent_packets = 0, received_bytes = 0, sent_bytes = 0;
  std::uint64_t received_publishes = 0, sent_publishes = 0;
  std::vector<SubscriptionRow> subscription_rows;
  std::deque<PublishRow> publish_rows;
  std::size_t publish_row_limit = 200;
  std::uint64_t outgoing_in_flight = 0, outgoing_queued = 0, inbound_in_flight = 0;
  bool acks_held = false;
  std::uint16_t topic_aliases_out = 0;
  std::map<std::string, TopicEntry> topics;  // bytewise order; topic_count is its size
  std::uint64_t topics_refused = 0;
  SparkplugHostView sparkplug;
};

struct MqttLogLine {
  std::string text;
  std::optional<std::string> connection;
  std::uint64_t at_ms = 0;
};

// Read-only limits the front end hands the engine.
struct MqttEngineLimits {
  std::size_t max_packets = 5000;
  std::uint64_t max_packet_bytes = 16'777'216;
  std::size_t max_topics = 10'000;
  std::size_t history_points = 180;
  std::size_t max_publish_rows = 200;
  std::uint64_t max_recording_bytes = 1'073'741'824;
  // Keep alive 0: a connection that nothing woke for this long still sends one PINGREQ.
  std::uint64_t idle_ping_ms = 3'600'000;
};

}  // namespace mqtt::engine
