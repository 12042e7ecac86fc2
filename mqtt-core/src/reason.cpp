/*
 * Turns reason codes into display names. The meaning of a code depends on the packet type and the
 * protocol version, so reason_code_name first handles the two MQTT 3.1.1 packets that have code
 * lists of their own and passes everything else to the v5 table. reason_code_text puts the hex
 * value in front. The names are string literals, so the returned views stay valid for the whole
 * run.
 */
#include "mqtt/reason.hpp"

#include <fmt/format.h>

namespace mqtt {

namespace {

std::string_view v5_name(std::uint8_t code, std::uint8_t packet_type) {
  switch (code) {
    // Code 0 is the one value here whose name depends on the packet: in SUBACK (9) it grants QoS
    // 0, in DISCONNECT (14) it is a normal end, elsewhere it means success. For the other codes
    // the packet type is ignored, so a name doesn't show that the code is permitted in that
    // packet.
    case 0x00: return packet_type == 9 ? "Granted QoS 0" : packet_type == 14 ? "Normal disconnection" : "Success";
    case 0x01: return "Granted QoS 1";
    case 0x02: return "Granted QoS 2";
    case 0x04: return "Disconnect with Will Message";
    case 0x10: return "No matching subscribers";
    case 0x11: return "No subscription existed";
    case 0x18: return "Continue authentication";
    case 0x19: return "Re-authenticate";
    case 0x80: return "Unspecified error";
    case 0x81: return "Malformed Packet";
    case 0x82: return "Protocol Error";
    case 0x83: return "Implementation specific error";
    case 0x84: return "Unsupported Protocol Version";
    case 0x85: return "Client Identifier not valid";
    case 0x86: return "Bad User Name or Password";
    case 0x87: return "Not authorized";
    case 0x88: return "Server unavailable";
    case 0x89: return "Server busy";
    case 0x8A: return "Banned";
    case 0x8B: return "Server shutting down";
    case 0x8C: return "Bad authentication method";
    case 0x8D: return "Keep Alive timeout";
    case 0x8E: return "Session taken over";
    case 0x8F: return "Topic Filter invalid";
    case 0x90: return "Topic Name invalid";
    case 0x91: return "Packet Identifier in use";
    case 0x92: return "Packet Identifier not found";
    case 0x93: return "Receive Maximum exceeded";
    case 0x94: return "Topic Alias invalid";
    case 0x95: return "Packet too large";
    case 0x96: return "Message rate too high";
    case 0x97: return "Quota exceeded";
    case 0x98: return "Administrative action";
    case 0x99: return "Payload format invalid";
    case 0x9A: return "Retain not supported";
    case 0x9B: return "QoS not supported";
    case 0x9C: return "Use another server";
    case 0x9D: return "Server moved";
    case 0x9E: return "Shared Subscriptions not supported";
    case 0x9F: return "Connection rate exceeded";
    case 0xA0: return "Maximum connect time";
    case 0xA1: return "Subscription Identifiers not supported";
    case 0xA2: return "Wildcard Subscriptions not supported";
    default: return "reserved";
  }
}

}  // namespace

std::string_view reason_code_name(std::uint8_t code, std::uint8_t packet_type, MqttVersion version) {
  // The 3.1.1 CONNACK list has to be tried before the v5 table, because the same numbers mean
  // different things: 1 is a refused protocol version here but "Granted QoS 1" there.
  if (version == MqttVersion::V311 && packet_type == 2) {
    switch (code) {
      case 0: return "Connection Accepted";
      case 1: return "unacceptable protocol version";
      case 2: return "identifier rejected";
      case 3: return "Server unavailable";
      case 4: return "bad user name or password";
      case 5: return "not authorized";
      default: return "reserved";
    }
  }
  // In a 3.1.1 SUBACK 0x80 is the single failure code, and other values above 2 are reserved.
  // Without this branch 0x87 would be named "Not authorized", which is a v5 meaning.
  if (version == MqttVersion::V311 && packet_type == 9) {
    switch (code) {
      case 0: return "Success, maximum QoS 0";
      case 1: return "Success, maximum QoS 1";
      case 2: return "Success, maximum QoS 2";
      case 0x80: return "Failure";
      default: return "reserved";
    }
  }
  return v5_name(code, packet_type);
}

std::string reason_code_text(std::uint8_t code, std::uint8_t packet_type, MqttVersion version) {
  // Two hex digits are kept even for small codes, so 0 in a v5 SUBACK becomes "0x00 Granted QoS
  // 0". An unknown code still shows its number, followed by "reserved".
  return fmt::format("0x{:02X} {}", code, reason_code_name(code, packet_type, version));
}

}  // namespace mqtt
