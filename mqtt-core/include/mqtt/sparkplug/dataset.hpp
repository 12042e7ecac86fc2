#pragma once
// Readers of the DataSet and Template values of a Sparkplug B metric.
#include <cstdint>
#include <optional>

#include "mqtt/sparkplug/pb_reader.hpp"

namespace mqtt::sparkplug {

inline constexpr int max_template_nesting = 32;

// Rows are appended at depth 0 and 1 to `rows` when it is not null.
SpResult<DataSet> decode_dataset(ByteView bytes, std::size_t base, Fields* rows);
// `template_level` is this Template's nesting level (1 for a Template that no Template holds);
// above 32 the Template fails with "Templates nested deeper than 32 levels".
SpResult<Template> decode_template(ByteView bytes, std::size_t base, Fields* rows, int template_level = 1);
// The value fields of a DataSetValue (index 0..6) and of a Parameter.
std::optional<MetricValue> value_field(int index, const WireValue& value);

}  // namespace mqtt::sparkplug
