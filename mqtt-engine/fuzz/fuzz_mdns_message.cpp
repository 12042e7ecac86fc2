// Fuzz harness: an mDNS reply as our querier reads it; every record it gives must lie within
// the reader's bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "discover/mdns_message.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mqtt::engine;
  auto records = mdns::parse_reply(mqtt::ByteView(data, size));
  if (!records) return 0;
  for (const auto& r : *records) {
    std::size_t bytes = 1;
    for (const auto& label : r.name) {
      if (label.empty() || label.size() > 63) std::abort();
      bytes += label.size() + 1;
    }
    if (bytes > 255) std::abort();
    (void)mdns::name_text(r.name);
  }
  return 0;
}
