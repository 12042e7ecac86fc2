// What a chunk weighs on the wire, as the trace shows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/conn/tap_batch.hpp"

namespace {

using namespace opc;

std::vector<std::uint8_t> chunk(const char* type, std::size_t length) {
  std::vector<std::uint8_t> bytes(length, 0);
  for (std::size_t i = 0; i < 3 && i < length; ++i) bytes[i] = static_cast<std::uint8_t>(type[i]);
  return bytes;
}

TEST(TapBatch, WireSizes) {
  struct Case {
    SecurityPolicy policy;
    SecurityMode mode;
    const char* type;
    std::size_t length;
    std::optional<std::uint64_t> size;
  };
  const auto b256 = SecurityPolicy::Basic256Sha256;
  const std::vector<Case> cases = {
      {SecurityPolicy::None, SecurityMode::None, "MSG", 100, 100},
      {SecurityPolicy::None, SecurityMode::None, "OPN", 132, 132},
      {b256, SecurityMode::Sign, "MSG", 100, 132},
      {b256, SecurityMode::Sign, "OPN", 1200, std::nullopt},
      {b256, SecurityMode::SignAndEncrypt, "MSG", 100, 144},
      {b256, SecurityMode::SignAndEncrypt, "MSG", 96, 144},  // a full block more on a multiple of 16
      {b256, SecurityMode::SignAndEncrypt, "MSG", 16, 64},
      {b256, SecurityMode::SignAndEncrypt, "MSG", 15, std::nullopt},
      {b256, SecurityMode::SignAndEncrypt, "CLO", 57, 96},
      {b256, SecurityMode::SignAndEncrypt, "OPN", 1500, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tap_wire_size(c.policy, c.mode, chunk(c.type, c.length)), c.size)
        << security_mode_name(c.mode) << " " << c.type << " of " << c.length;
  }
}

}  // namespace
