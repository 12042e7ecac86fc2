// Fuzz harness: what a recording folder's files hand the reader. The first byte picks the
// file: the capture walked block by block, the CSV split row by row with the small numbers
// of a detail, or the manifest read strictly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mqtt/decode.hpp"
#include "mqtt/engine/recording/library.hpp"
#include "mqtt/engine/recording/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mqtt;
  using namespace mqtt::engine;
  if (size == 0) return 0;
  const std::uint8_t pick = data[0] % 3;
  const ByteView rest(data + 1, size - 1);
  const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
  if (pick == 0) {
    CaptureWalk walk(rest);
    for (;;) {
      auto r = walk.next();
      if (!r) {
        if (r.error().empty()) std::abort();
        break;
      }
      if (!*r) break;
      const CaptureRecord& record = **r;
      if (record.packet.data() < rest.data() || record.packet.data() + record.packet.size() > rest.data() + rest.size()) std::abort();
      (void)decode_packet(record.packet, DecodeOptions{.topic_hint = record.topic, .version = MqttVersion::V5, .record_fields = false});
    }
  } else if (pick == 1) {
    std::size_t rows = 0;
    const bool cut = for_each_csv_row(text, [&](const std::vector<std::string>& row) {
      ++rows;
      if (row.empty()) std::abort();
      for (const auto& field : row) {
        std::size_t cursor = 0;
        while (next_small_number(field, cursor)) {
        }
      }
    });
    const CsvRows split = split_csv_rows(text);
    if (split.rows.size() != rows || split.ended_in_quotes != cut) std::abort();
  } else {
    auto meta = read_recording_manifest(text);
    // What is written reads back as the same record.
    if (meta && read_recording_manifest(recording_manifest_text(*meta)) != meta) std::abort();
  }
  return 0;
}
