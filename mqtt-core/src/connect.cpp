/*
 * Turns the body of a CONNECT into a Connect and the MQTT version it names, reading strictly
 * forward through a PacketReader that already stands behind the fixed header. The variable header
 * settles what the rest depends on: the protocol level picks the version, and the flags byte says
 * which payload fields follow. When the reader records fields, the values also become display
 * rows. A failed read or check ends the decode with its error.
 */
#include "mqtt/connect.hpp"

#include <fmt/format.h>

#include "mqtt/payload.hpp"

namespace mqtt {

std::string protocol_level_text(std::uint8_t level) {
  switch (level) {
    case 3: return "3 (MQTT 3.1)";
    case 4: return "4 (MQTT 3.1.1)";
    case 5: return "5 (MQTT 5.0)";
    default: return fmt::format("{} (unknown)", level);
  }
}

// For 0xC2 in MQTT 5.0 this shows user 1, password 1, will retain 0, will QoS 0, will 0 and clean
// start 1. Bit 1 has the same position in both versions and differs just in its label.
std::string connect_flags_text(std::uint8_t f, MqttVersion version) {
  std::string out = fmt::format("0x{:02X} · user {} · password {} · will retain {} · will QoS {} · will {} · {} {}", f,
                                (f >> 7) & 1, (f >> 6) & 1, (f >> 5) & 1, (f >> 3) & 3, (f >> 2) & 1,
                                version == MqttVersion::V5 ? "clean start" : "clean session", (f >> 1) & 1);
  if (f & 1) out += " · reserved bit set (Malformed)";
  return out;
}

namespace {
// Carries the error of a failed read into a function whose result has another value type. Call it
// only after `d` has tested false; the error is moved out of `d`.
template <class T>
std::unexpected<PacketDecodeError> fail(Decoded<T>& d) {
  return std::unexpected(std::move(d.error()));
}
}  // namespace

Decoded<std::pair<Connect, MqttVersion>> decode_connect(PacketReader& r) {
  const std::size_t vh = r.open_section("Variable header", FieldRole::Ordinary);
  const std::size_t p = r.pos;
  auto name = r.read_utf8_string("Protocol Name");
  if (!name) return fail(name);
  if (r.record_fields) r.push_field("Protocol Name", "UTF-8 String", quoted(*name), p, r.pos, FieldRole::Ordinary, 1);
  if (*name != "MQTT") {
    if (*name == "MQIsdp")
      return std::unexpected(
          r.error_at(DecodeErrorKind::ProtocolError, "MQTT 3.1 (\"MQIsdp\", level 3) is not supported", p));
    return std::unexpected(
        r.error_at(DecodeErrorKind::ProtocolError, fmt::format("Protocol Name \"{}\" is not \"MQTT\"", *name), p));
  }
  const std::size_t level_at = r.pos;
  auto level = r.read_byte("Protocol Level");
  if (!level) return fail(level);
  if (r.record_fields)
    r.push_field("Protocol Level", "Byte", protocol_level_text(*level), level_at, r.pos, FieldRole::Ordinary, 1);
  // The packet's own level decides the version from here on: the wording of the flags row, the
  // password rule and whether property blocks are read at all.
  const std::optional<MqttVersion> level_version = version_of_protocol_level(*level);
  if (!level_version)
    return std::unexpected(r.error_at(DecodeErrorKind::ProtocolError,
                                      fmt::format("Protocol Level {}: Unsupported Protocol Version (0x84)", *level),
                                      level_at));
  const MqttVersion version = *level_version;
  const std::size_t flags_at = r.pos;
  auto flags = r.read_byte("Connect Flags");
  if (!flags) return fail(flags);
  const std::uint8_t f = *flags;
  if (r.record_fields)
    r.push_field("Connect Flags", "Byte", connect_flags_text(f, version), flags_at, r.pos, FieldRole::Ordinary, 1);
  const bool will_flag = f & 0x04;
  const std::uint8_t will_qos = (f >> 3) & 3;
  const bool will_retain = f & 0x20;
  const bool password_flag = f & 0x40;
  const bool user_flag = f & 0x80;
  if (f & 1)
    return std::unexpected(
        r.decode_error(DecodeErrorKind::Malformed, "the reserved bit of Connect Flags is set (Malformed Packet)"));
  // Without a will, both will settings must be zero: 0x08 (QoS 1, no will) is refused here, and so
  // is 0x1C (will set, QoS 3). This also guarantees that the later cast of will_qos to QoS gets 0,
  // 1 or 2.
  if (will_qos == 3 || (!will_flag && (will_retain || will_qos != 0)))
    return std::unexpected(r.decode_error(DecodeErrorKind::Malformed,
                                          "Will QoS and Will Retain must agree with the Will Flag (Malformed Packet)"));
  // MQTT 5.0 allows a password on its own, so flags of 0x40 pass there and fail in 3.1.1.
  if (version == MqttVersion::V311 && password_flag && !user_flag)
    return std::unexpected(
        r.decode_error(DecodeErrorKind::Malformed, "MQTT 3.1.1: a password needs a user name (Malformed Packet)"));

  Connect c;
  c.version = version;
  c.clean_start = f & 0x02;
  const std::size_t ka_at = r.pos;
  auto keep_alive = r.read_two_byte_integer("Keep Alive");
  if (!keep_alive) return fail(keep_alive);
  c.keep_alive = *keep_alive;
  if (r.record_fields)
    r.push_field("Keep Alive", "Two Byte Integer", fmt::format("{} s", c.keep_alive), ka_at, r.pos, FieldRole::Ordinary, 1);
  if (version == MqttVersion::V5) {
    auto props = decode_properties(r, "Properties", 1);
    if (!props) return fail(props);
    c.props = std::move(*props);
  }
  r.close_section(vh);

  const std::size_t pl = r.open_section("Payload", FieldRole::Payload);
  const std::size_t id_at = r.pos;
  auto client_id = r.read_utf8_string("Client Identifier");
  if (!client_id) return fail(client_id);
  c.client_id = std::move(*client_id);
  if (r.record_fields)
    r.push_field("Client Identifier", "UTF-8 String",
                 c.client_id.empty() ? std::string("\"\" (the server assigns one)") : quoted(c.client_id), id_at, r.pos,
                 FieldRole::Ordinary, 1);
  // The payload fields carry no tags. The flags alone tell which are present, and their order is
  // fixed: client identifier, will properties, will topic, will payload, user name, password.
  // Reordering these blocks would read one field's bytes as another's.
  if (will_flag) {
    Will w;
    if (version == MqttVersion::V5) {
      auto props = decode_properties(r, "Will Properties", 0);
      if (!props) return fail(props);
      w.props = std::move(*props);
    }
    const std::size_t t_at = r.pos;
    auto topic = r.read_utf8_string("Will Topic");
    if (!topic) return fail(topic);
    w.topic = std::move(*topic);
    if (r.record_fields) r.push_field("Will Topic", "UTF-8 String", quoted(w.topic), t_at, r.pos, FieldRole::Topic, 1);
    const std::size_t wp_at = r.pos;
    auto payload = r.read_binary_data("Will Payload");
    if (!payload) return fail(payload);
    w.payload = std::move(*payload);
    // The preview takes the will topic as well as the bytes, so the topic must already be stored
    // in `w`.
    if (r.record_fields)
      r.push_field("Will Payload", "Binary Data",
                   fmt::format("{} bytes · {}", w.payload.size(), payload_preview(w.payload, w.topic, 40)), wp_at, r.pos,
                   FieldRole::Payload, 1);
    w.qos = static_cast<QoS>(will_qos);
    w.retain = will_retain;
    c.will = std::move(w);
  }
  if (user_flag) {
    const std::size_t at = r.pos;
    auto user = r.read_utf8_string("User Name");
    if (!user) return fail(user);
    if (r.record_fields) r.push_field("User Name", "UTF-8 String", quoted(*user), at, r.pos, FieldRole::Payload, 1);
    c.username = std::move(*user);
  }
  if (password_flag) {
    const std::size_t at = r.pos;
    auto password = r.read_binary_data("Password");
    if (!password) return fail(password);
    // The row holds a fixed text in place of the password, while the real bytes go to c.password
    // alone.
    if (r.record_fields)
      r.push_field("Password", "Binary Data", std::string(hidden_password_text), at, r.pos, FieldRole::Payload, 1);
    c.password = std::move(*password);
  }
  r.close_section(pl);
  return std::pair<Connect, MqttVersion>{std::move(c), version};
}

}  // namespace mqtt
