#pragma once
// The npm peers of the MQTT core tests: a node script under tests/peers that prints JSON.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "korv_test/process.hpp"
#include "mqtt/payload.hpp"
#include "mqtt/types.hpp"

// Runs `node tests/peers/<script> args...` and reads what it prints.
inline nlohmann::json run_node_peer(std::string_view script, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/" + std::string(script)};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = korv_test::run_capture(argv);
  EXPECT_TRUE(r.status.exited && r.status.code == 0) << r.err;
  return nlohmann::json::parse(r.out);
}

// The bytes a peer printed as hex.
inline mqtt::Bytes peer_bytes(const nlohmann::json& hex_text) {
  auto bytes = mqtt::parse_hex_payload(hex_text.get<std::string>());
  EXPECT_TRUE(bytes.has_value()) << hex_text;
  return bytes ? *bytes : mqtt::Bytes{};
}
