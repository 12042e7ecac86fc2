// values.csv lines and the manifest's initial values, through the codec's value texts.
#include "opc/recording/values_line.hpp"

#include <algorithm>
#include <limits>

namespace opc {

void append_values_line(std::string& out, std::uint64_t time_ms, std::string node, const RecordedSample& sample) {
  constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  const auto time = static_cast<std::int64_t>(std::min(time_ms, max));
  write_values_csv_row(csv_value_row(time, std::move(node), sample), out);
}

ManifestInitial manifest_initial(const RecordedSample& sample) {
  return {csv_value_text(sample.value ? &*sample.value : nullptr), status_code_csv_text(sample.status.value_or(0))};
}

}  // namespace opc
