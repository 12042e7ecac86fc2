// Fuzz harness: arbitrary Sparkplug B messages, STATE included, applied in turn to one host
// view. Each message is a topic (a byte below 0x80 picks one of a few node, device and STATE
// topics; otherwise its low bits give the length of a topic read from the input) and a
// payload of a 16-bit length. The view's rings must keep their limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mqtt/engine/sparkplug.hpp"

namespace {

constexpr const char* canned[] = {
    "spBv1.0/g/NBIRTH/n",   "spBv1.0/g/NDEATH/n",   "spBv1.0/g/NDATA/n",    "spBv1.0/g/NCMD/n",
    "spBv1.0/g/DBIRTH/n/d", "spBv1.0/g/DDEATH/n/d", "spBv1.0/g/DDATA/n/d",  "spBv1.0/g/DCMD/n/d",
    "spBv1.0/STATE/h",      "spBv1.0/g/NDATA/m",    "spBv1.0/g/DDATA/n/e",  "spBv1.0/STATE/i",
};

void check(const mqtt::engine::SparkplugHostView& view) {
  for (const auto& [key, node] : view.nodes) {
    if (node.gaps.size() > mqtt::engine::sparkplug_gaps_kept || node.notes.size() > mqtt::engine::sparkplug_notes_kept) std::abort();
    for (const auto& m : node.metrics)
      if (m.history.size() > mqtt::engine::metric_history_kept) std::abort();
    for (const auto& [id, device] : node.devices)
      for (const auto& m : device.metrics)
        if (m.history.size() > mqtt::engine::metric_history_kept) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mqtt;
  using namespace mqtt::engine;
  SparkplugHostView view;
  std::size_t pos = 0;
  std::uint64_t now = 1'700'000'000'000;
  while (pos < size) {
    const std::uint8_t head = data[pos++];
    std::string topic;
    if (head < 0x80) {
      topic = canned[head % std::size(canned)];
    } else {
      const std::size_t len = std::min<std::size_t>(head & 0x7F, size - pos);
      topic.assign(reinterpret_cast<const char*>(data + pos), len);
      pos += len;
    }
    std::size_t len = 0;
    if (pos + 2 <= size) {
      len = static_cast<std::size_t>(data[pos]) << 8 | data[pos + 1];
      pos += 2;
    }
    len = std::min(len, size - pos);
    const ByteView payload(data + pos, len);
    pos += len;
    const auto parsed = sparkplug::parse_sparkplug_topic(topic);
    if (!parsed) continue;
    const SparkplugMessageInfo info = sparkplug_apply_message(view, *parsed, payload, now++);
    if (info.summary.empty()) std::abort();
    if (info.gap && static_cast<std::uint8_t>(info.gap->got - info.gap->expected) != info.gap->missed) std::abort();
  }
  check(view);
  return 0;
}
