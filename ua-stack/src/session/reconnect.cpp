// Which failures end a reconnection, and the pauses between attempts.
#include <algorithm>
#include <array>

#include "session/lifecycle.hpp"

namespace ua {

bool ends_reconnection(StatusCode status) {
  static constexpr std::array<std::uint16_t, 14> final_codes{
      0x8013, 0x801A,          // not trusted
      0x8017,                  // URI
      0x8014, 0x8015,          // time
      0x801F, 0x8020, 0x8021,  // login
      0x8057,                  // user signature
      0x8055,                  // policy
      0x8083,                  // URL
      0x8012, 0x8016, 0x8018,  // our certificate
  };
  const auto upper = static_cast<std::uint16_t>(status >> 16);
  return std::find(final_codes.begin(), final_codes.end(), upper) != final_codes.end();
}

bool needs_new_session(StatusCode status) {
  const auto upper = status >> 16;
  return upper == 0x8025 || upper == 0x8026 || upper == 0x8027;
}

std::uint32_t next_reconnect_pause(std::uint32_t pause_ms, const ClientConfig& config) {
  const std::uint64_t doubled = std::uint64_t{pause_ms} * 2;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(doubled, config.reconnect_max_ms));
}

}  // namespace ua
