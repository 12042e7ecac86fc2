// What a unit's failed reads in a row met, in words.
#include "mb/engine/failed_reads.hpp"

#include <numeric>
#include <vector>

#include <fmt/format.h>

namespace mb::engine {

namespace {

// One kind's count with its words in the singular and the plural.
std::string counted(std::uint32_t n, const char* one, const char* many) {
  // Only a count of exactly 1 takes the singular.
  return n == 1 ? fmt::format("1 {}", one) : fmt::format("{} {}", n, many);
}

}  // namespace

// The type of the start value makes the sum 64 bits wide, so large counts do not wrap round to
// zero.
bool answers_badly(const DeviceStatus& status) {
  return std::accumulate(status.bad_replies.begin(), status.bad_replies.end(), std::uint64_t{0}) != 0;
}

// Kinds with a count of zero are left out, and the text is empty when nothing failed.
std::string failed_reads_text(const DeviceStatus& status, std::uint32_t timeout_ms) {
  const auto& bad = status.bad_replies;
  const auto count = [&](BadReply k) { return bad[static_cast<std::size_t>(k)]; };
  std::vector<std::string> parts;
  if (auto n = count(BadReply::Crc)) parts.push_back(counted(n, "reply with a bad CRC", "replies with a bad CRC"));
  if (auto n = count(BadReply::Malformed)) parts.push_back(counted(n, "malformed reply", "malformed replies"));
  if (auto n = count(BadReply::OtherUnit))
    parts.push_back(counted(n, "reply from another unit", "replies from another unit"));
  if (auto n = count(BadReply::OtherTransaction))
    parts.push_back(counted(n, "reply under another transaction id", "replies under another transaction id"));
  const std::uint64_t bad_total = std::accumulate(bad.begin(), bad.end(), std::uint64_t{0});
  // Reads without a usable reply include the bad replies, so the rest are timeouts: 5 in all with
  // 2 bad ones leave 3. The comparison also keeps the unsigned subtraction from wrapping when the
  // bad total is larger.
  if (status.no_replies > bad_total) {
    const auto n = static_cast<std::uint32_t>(status.no_replies - bad_total);
    parts.push_back(n == 1 ? fmt::format("1 timeout of {} ms", timeout_ms) : fmt::format("{} timeouts of {} ms", n, timeout_ms));
  }
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The last part is joined with "and", earlier ones with commas: "a and b", or "a, b and c".
    if (i > 0) out += i + 1 == parts.size() ? " and " : ", ";
    out += parts[i];
  }
  return out;
}

}  // namespace mb::engine
