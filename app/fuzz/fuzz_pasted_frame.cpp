// Pasted frames: the first byte picks the decoding (six ids and one unknown), the rest are the
// bytes. Every decoding returns a verdict first; the MQTT header and varint checks never read
// outside the bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "demo/frame_decoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::array<const char*, 7> kinds = {"mb-tcp", "mb-rtu", "mqtt5", "mqtt311", "spb", "ua", "mb-ascii"};
  if (size == 0) return 0;
  const char* kind = kinds[data[0] % kinds.size()];
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  const auto rows = korvel::decode_pasted_frame(kind, bytes);
  if (rows.empty() || rows.front().name != "result") std::abort();
  if (auto h = korvel::mqtt_fixed_header(bytes)) {
    if (h->header_len < 2 || h->header_len > 5 || h->remaining_length + h->header_len != bytes.size()) std::abort();
  }
  for (std::size_t at = 0; at <= bytes.size() && at < 16; ++at) {
    if (auto v = korvel::varint_at(bytes, at)) {
      if (v->second == 0 || v->second > 10 || at + v->second > bytes.size()) std::abort();
    }
  }
  return 0;
}
