/*
 * Words the end of a connection for the session banner. refusal_meaning maps a CONNACK code to a
 * fixed sentence, and broker_reason_string fetches the broker's own words from the packet kept in
 * the session record. session_notes puts the broker's words first and the meaning after them.
 */
#include "views/session/refusal.hpp"

#include "mqtt/property_lookup.hpp"

namespace mqtt::ui {

// The version must be known first, because the two tables share no codes: a rejected password is 4
// in MQTT 3.1.1 and 0x86 in 5.0. Code 4 with v5 true matches no case and gets the general
// sentence. The returned views point at literals, and the caller adds the full stop.
std::string_view refusal_meaning(std::uint8_t code, bool v5) {
  if (!v5) {
    switch (code) {
      case 1: return "The broker does not speak MQTT 3.1.1; pick the version it takes in the connection";
      case 2: return "The broker does not accept this client identifier; set another in the connection";
      case 3: return "The broker is up but its MQTT service is not available; the client tries again";
      case 4: return "The broker did not accept the user name or password; check the connection's identity";
      case 5: return "The broker does not let this client connect; its access rules must allow the user";
      default: break;
    }
    return "The broker refused the connection; no session was set up";
  }
  switch (code) {
    case 0x80: return "The broker refused the connection without saying why; its log tells more";
    case 0x81: case 0x82: return "The broker could not read this client's CONNECT; its log tells which field";
    case 0x83: return "The broker refused the CONNECT for a reason of its own; its log tells more";
    case 0x84: return "The broker does not speak MQTT 5.0; pick 3.1.1 in the connection";
    case 0x85: return "The broker does not accept this client identifier; set another in the connection";
    case 0x86: return "The broker did not accept the user name or password; check the connection's identity";
    case 0x87: return "The broker does not let this client connect; its access rules must allow the user";
    case 0x88: return "The broker's MQTT service is not available; the client tries again";
    case 0x89: return "The broker is too busy to take the connection; the client tries again";
    case 0x8A: return "The broker has banned this client; its administrator must lift the ban";
    case 0x8C: return "The broker does not take this authentication method";
    case 0x95: return "The CONNECT was larger than the broker takes; the will or the user properties are too large";
    case 0x97: return "The broker's quota for this client is used up; the client tries again";
    case 0x99: return "The will's payload does not match its payload format";
    case 0x9A: return "The broker keeps no retained messages, and the will asked for one";
    case 0x9B: return "The broker does not take the will's QoS";
    case 0x9C: return "The broker sends this client to another server for now";
    case 0x9D: return "The broker has moved to another server for good";
    case 0x9F: return "The broker takes connections more slowly than this client made them; the client tries again";
    default: break;
  }
  return "The broker refused the connection; no session was set up";
}

std::optional<std::string> broker_reason_string(const mqtt::engine::MqttSessionRecord& session,
                                                const mqtt::engine::SessionError& end) {
  using mqtt::engine::SessionErrorKind;
  // The codes must agree, so that a stored CONNACK with code 0 does not lend its Reason String to
  // a refusal with 0x87. The DISCONNECT below is matched the same way.
  if (end.kind == SessionErrorKind::Refused && session.connack && session.connack->code == end.code)
    return mqtt::reason_string_property(session.connack->properties);
  // Here the string is already a field of the record; for a CONNACK it has to be looked up in the
  // property list.
  if (end.kind == SessionErrorKind::BrokerDisconnect && session.broker_disconnect &&
      session.broker_disconnect->code == end.code)
    return session.broker_disconnect->reason_string;
  return std::nullopt;
}

}  // namespace mqtt::ui
