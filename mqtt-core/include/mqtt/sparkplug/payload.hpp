#pragma once
// Reading Sparkplug B payloads with our own protobuf code, with byte-by-byte annotation rows.
#include <cstdint>
#include <optional>
#include <string>

#include "mqtt/sparkplug/pb_reader.hpp"

namespace mqtt::sparkplug {

struct SparkplugDecode {
  SpResult<Payload> result;
  Fields rows;  // also after an error: the rows of everything read before it
};

SparkplugDecode decode_sparkplug_payload(ByteView payload);
// The same decode without rows.
SpResult<Payload> read_sparkplug_payload(ByteView payload);

// What a one-line preview shows of a payload: its metric count and seq. It checks the payload
// exactly as read_sparkplug_payload does, without keeping the metrics.
struct PayloadOutline {
  std::size_t metrics = 0;
  std::optional<std::uint64_t> seq;
};
SpResult<PayloadOutline> read_sparkplug_outline(ByteView payload);

// Reads one Metric message; appends its rows (depth 1) to `rows` when it is not null.
// `template_level` counts the Templates around this metric.
SpResult<Metric> decode_metric(ByteView bytes, std::size_t base, Fields* rows, int template_level = 0);

std::string integer_value_text(std::uint64_t v, std::optional<std::uint32_t> datatype);
// "{name or alias or no name} · {datatype name or no datatype}"
std::string metric_summary(const Metric& m);

}  // namespace mqtt::sparkplug
