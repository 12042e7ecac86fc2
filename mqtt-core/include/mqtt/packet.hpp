/*
 * Holds the plain value types that decoding fills and encoding reads back. Each control packet is
 * a struct of owned strings, bytes and lists, and MqttPacket joins them in one variant whose order
 * carries the packet type number. A successful decode hands back a DecodedPacket and a failed one
 * a PacketDecodeError, both with display rows. The structs check nothing themselves, so a value
 * out of range can be stored in them.
 */
#pragma once
// The in-memory form of an MQTT control packet (3.1.1 and 5.0 share one model), the result
// and error records of decoding, and the decode options.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "mqtt/properties.hpp"
#include "mqtt/types.hpp"

namespace mqtt {

struct Will {
  Properties props;
  std::string topic;
  Bytes payload;
  QoS qos = QoS::AtMostOnce;
  bool retain = false;
  bool operator==(const Will&) const = default;
};

struct Connect {
  // Kept in the packet because encode_packet writes a CONNECT in this version and not in the one
  // passed to it.
  MqttVersion version = MqttVersion::V5;
  bool clean_start = false;
  std::uint16_t keep_alive = 0;
  Properties props;
  std::string client_id;
  std::optional<Will> will;
  // An empty user name is still present and differs from none; the same holds for the password.
  std::optional<std::string> username;
  std::optional<Bytes> password;
  bool operator==(const Connect&) const = default;
};

struct ConnAck {
  bool session_present = false;
  std::uint8_t code = 0;
  Properties props;
  bool operator==(const ConnAck&) const = default;
};

struct Publish {
  bool dup = false;
  QoS qos = QoS::AtMostOnce;
  bool retain = false;
  std::string topic;
  // MQTT gives a PUBLISH an identifier only above QoS 0, and 0 is not a valid one, so 0 can stand
  // for none.
  std::uint16_t pid = 0;
  Properties props;
  Bytes payload;
  bool operator==(const Publish&) const = default;
};

// PUBACK, PUBREC, PUBREL and PUBCOMP.
struct Ack {
  std::uint16_t pid = 0;
  std::uint8_t reason = 0;
  Properties props;
  bool operator==(const Ack&) const = default;
};
// The four acknowledgements share Ack's fields but stay separate types, so each has its own place
// in MqttPacket; the defaulted comparison covers the Ack base.
struct PubAck : Ack {
  bool operator==(const PubAck&) const = default;
};
struct PubRec : Ack {
  bool operator==(const PubRec&) const = default;
};
struct PubRel : Ack {
  bool operator==(const PubRel&) const = default;
};
struct PubComp : Ack {
  bool operator==(const PubComp&) const = default;
};

struct SubOptions {
  QoS qos = QoS::AtMostOnce;
  bool no_local = false;
  bool retain_as_published = false;
  std::uint8_t retain_handling = 0;
  bool operator==(const SubOptions&) const = default;
};

struct SubscribeFilter {
  std::string filter;
  SubOptions opts;
  bool operator==(const SubscribeFilter&) const = default;
};

struct Subscribe {
  std::uint16_t pid = 0;
  Properties props;
  std::vector<SubscribeFilter> filters;
  bool operator==(const Subscribe&) const = default;
};

struct SubAck {
  std::uint16_t pid = 0;
  Properties props;
  // One code for each filter of the SUBSCRIBE, in the same order.
  std::vector<std::uint8_t> codes;
  bool operator==(const SubAck&) const = default;
};

struct Unsubscribe {
  std::uint16_t pid = 0;
  Properties props;
  std::vector<std::string> filters;
  bool operator==(const Unsubscribe&) const = default;
};

struct UnsubAck {
  std::uint16_t pid = 0;
  Properties props;
  std::vector<std::uint8_t> codes;
  bool operator==(const UnsubAck&) const = default;
};

struct PingReq {
  bool operator==(const PingReq&) const = default;
};
struct PingResp {
  bool operator==(const PingResp&) const = default;
};

// DISCONNECT, and the record of AUTH.
struct Disconnect {
  std::uint8_t reason = 0;
  Properties props;
  bool operator==(const Disconnect&) const = default;
};
struct Auth : Disconnect {
  bool operator==(const Auth&) const = default;
};

// The alternative's index is the MQTT packet type minus 1.
using MqttPacket = std::variant<Connect, ConnAck, Publish, PubAck, PubRec, PubRel, PubComp, Subscribe, SubAck,
                                Unsubscribe, UnsubAck, PingReq, PingResp, Disconnect, Auth>;

// Connect at index 0 gives 1, Publish at index 2 gives 3 and Auth at index 14 gives 15; reordering
// the variant would change these numbers.
inline std::uint8_t packet_type(const MqttPacket& p) { return static_cast<std::uint8_t>(p.index() + 1); }

// "CONNECT" .. "AUTH" for packet types 1 to 15.
std::string_view packet_type_name(std::uint8_t type);

struct DecodedPacket {
  Fields fields;
  MqttPacket packet;
  std::size_t size = 0;
  std::size_t trailing = 0;
  MqttVersion version = MqttVersion::V5;
};

enum class DecodeErrorKind : std::uint8_t { Incomplete = 0, Malformed = 1, ProtocolError = 2 };

struct PacketDecodeError {
  std::string message;
  // The rows built before the failure, moved out of the reader.
  Fields fields;
  std::size_t offset = 0;
  DecodeErrorKind kind = DecodeErrorKind::Malformed;

  // "{message} (at byte {offset})"
  std::string text() const;
};

struct DecodeOptions {
  std::optional<std::string> topic_hint;
  MqttVersion version = MqttVersion::V5;
  bool record_fields = false;
};

}  // namespace mqtt
