/*
 * Converts between hex text and bytes, writing lower-case digits without separators; text that
 * does not parse gives an empty list, not a failure.
 */
#pragma once
// Hex helpers for the MQTT core tests.
#include <string>
#include <string_view>

#include "mqtt/payload.hpp"
#include "mqtt/types.hpp"

inline mqtt::Bytes hex(std::string_view text) {
  auto b = mqtt::parse_hex_payload(text);
  return b ? *b : mqtt::Bytes{};
}

inline std::string to_hex(mqtt::ByteView b) {
  static constexpr char d[] = "0123456789abcdef";
  std::string out;
  for (auto x : b) {
    out.push_back(d[x >> 4]);
    out.push_back(d[x & 15]);
  }
  return out;
}
