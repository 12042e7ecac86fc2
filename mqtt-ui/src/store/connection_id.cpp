// Connection ids from display names.
#include "store/connection_id.hpp"

#include <algorithm>

namespace mqtt::ui {
namespace {

std::string id_base(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 0x80 && (c & 0xC0) == 0x80) continue;  // a continuation byte of a character already counted
    char mapped = '-';
    if (c >= 'A' && c <= 'Z') mapped = static_cast<char>(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) mapped = static_cast<char>(c);
    if (mapped == '-' && !out.empty() && out.back() == '-') continue;
    out += mapped;
  }
  const auto first = out.find_first_not_of('-');
  if (first == std::string::npos) return "broker";
  const auto last = out.find_last_not_of('-');
  return out.substr(first, last - first + 1);
}

}  // namespace

std::string unique_connection_id(std::span<const MqttProfile> profiles, std::string_view name,
                                 std::span<const std::string> in_use) {
  auto taken = [&](const std::string& id) {
    return std::ranges::any_of(profiles, [&](const MqttProfile& p) { return p.id == id; }) ||
           std::ranges::find(in_use, id) != in_use.end();
  };
  const std::string base = id_base(name);
  if (!taken(base)) return base;
  for (unsigned long n = 2;; ++n) {
    std::string candidate = base + "-" + std::to_string(n);
    if (!taken(candidate)) return candidate;
  }
}

}  // namespace mqtt::ui
