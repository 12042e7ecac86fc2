#pragma once
// MQTT 5.0 properties: the model, the constant table of the 27 properties, names and value
// texts. Decoding and encoding of a property list: reader.hpp (decode_properties) and
// encode.hpp (encode_properties).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "mqtt/inline_vector.hpp"
#include "mqtt/types.hpp"

namespace mqtt {

// In table order.
enum class PropertyKind : std::uint8_t {
  PayloadFormatIndicator,
  MessageExpiryInterval,
  ContentType,
  ResponseTopic,
  CorrelationData,
  SubscriptionIdentifier,
  SessionExpiryInterval,
  AssignedClientIdentifier,
  ServerKeepAlive,
  AuthenticationMethod,
  AuthenticationData,
  RequestProblemInformation,
  WillDelayInterval,
  RequestResponseInformation,
  ResponseInformation,
  ServerReference,
  ReasonString,
  ReceiveMaximum,
  TopicAliasMaximum,
  TopicAlias,
  MaximumQos,
  RetainAvailable,
  UserProperty,
  MaximumPacketSize,
  WildcardSubscriptionAvailable,
  SubscriptionIdentifierAvailable,
  SharedSubscriptionAvailable,
};
inline constexpr std::size_t property_kind_count = 27;

enum class PropertyType : std::uint8_t { Byte, TwoByteInteger, FourByteInteger, VariableByteInteger, Utf8String, BinaryData, Utf8StringPair };

struct UserPropertyValue {
  std::string name;
  std::string value;
  bool operator==(const UserPropertyValue&) const = default;
};

// A property's value: integers of every width (byte, two-byte, four-byte, variable) are held
// as one unsigned 32-bit number; the encoder writes as many bytes as the table's type says.
using PropertyValue = std::variant<std::uint32_t, std::string, Bytes, UserPropertyValue>;

struct MqttProperty {
  PropertyKind kind = PropertyKind::PayloadFormatIndicator;
  PropertyValue value = std::uint32_t{0};

  static MqttProperty integer(PropertyKind k, std::uint32_t v) { return {k, v}; }
  static MqttProperty text(PropertyKind k, std::string s) { return {k, std::move(s)}; }
  static MqttProperty binary(PropertyKind k, Bytes b) { return {k, std::move(b)}; }
  static MqttProperty user(std::string name, std::string value) {
    return {PropertyKind::UserProperty, UserPropertyValue{std::move(name), std::move(value)}};
  }

  std::uint32_t number() const;            // 0 when the value is not an integer
  const std::string* string_value() const;  // nullptr when not a text
  const Bytes* bytes_value() const;
  const UserPropertyValue* pair() const;

  bool operator==(const MqttProperty&) const = default;
};

// Up to four properties live inside the list itself, so decoding the usual packet allocates
// nothing for them.
using Properties = InlineVector<MqttProperty, 4>;

// Bit t (1..15) allows the property in packet type t; bit 16 in the Will Properties.
inline constexpr std::uint32_t will_properties_bit = 1u << 16;

struct PropertyDescriptor {
  std::string_view name;
  PropertyType type;
  std::uint8_t id;
  std::uint32_t allowed;
};

extern const std::array<PropertyDescriptor, property_kind_count> property_table;

const PropertyDescriptor& property_descriptor(PropertyKind kind);
// The kind of an identifier byte, or none when it is not a property identifier.
std::optional<PropertyKind> property_kind_of_id(std::uint8_t id);
std::string_view property_name(PropertyKind kind);
std::string_view property_type_name(PropertyType type);
std::string property_value_text(const MqttProperty& property);
// "CONNECT".."AUTH" for 1..15, "the Will Properties" for 0.
std::string_view property_packet_name(std::uint8_t packet_type);

}  // namespace mqtt
