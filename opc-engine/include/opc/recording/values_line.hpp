#pragma once
// One values.csv line of a recorded sample, and the initial value a manifest item keeps of the
// snapshot taken when the recording starts.
#include <cstdint>
#include <string>

#include "opc/codec/value_csv.hpp"
#include "opc/recording/manifest.hpp"

namespace opc {

// Appends "2024-03-01T08:15:30.250Z,ns=2;s=Flow,12.5,Good,<source>,<server>\n": the batch's
// receive time, the node text, the value and status texts and the two timestamps, with the node
// and value quoted when they need it.
void append_values_line(std::string& out, std::uint64_t time_ms, std::string node, const RecordedSample& sample);

// The value's text (empty without one) and the status text ("Good" without one).
ManifestInitial manifest_initial(const RecordedSample& sample);

}  // namespace opc
