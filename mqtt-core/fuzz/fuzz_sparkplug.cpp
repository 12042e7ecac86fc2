// Fuzz harness: Sparkplug B payload decoding with rows, typing of every metric value, and
// the encode-and-read-again round trip of every payload that reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "mqtt/sparkplug/encode.hpp"
#include "mqtt/sparkplug/payload.hpp"
#include "mqtt/sparkplug/value.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mqtt::sparkplug;
  const mqtt::ByteView bytes(data, size);
  auto decoded = decode_sparkplug_payload(bytes);
  for (const auto& f : decoded.rows)
    if (f.start > f.end || f.end > size) std::abort();
  if (!decoded.result) return 0;
  for (const Metric& m : decoded.result->metrics) {
    if (m.value) (void)dataset_value_text(interpret_metric_value(*m.value, m.datatype.value_or(0)));
    (void)metric_typed_value(m, std::nullopt);
  }
  (void)find_bdseq(decoded.result->metrics);
  const mqtt::Bytes encoded = encode_sparkplug_payload(*decoded.result);
  if (encoded.empty()) return 0;  // an empty Payload writes no bytes, which do not read
  auto again = read_sparkplug_payload(encoded);
  if (!again || !(*again == *decoded.result)) std::abort();
  return 0;
}
