#pragma once
// The hand-off of a connection's applied values to its running recording: a changed namespace
// array first, then the values, neither ever waiting on the recorder.
#include <string>
#include <vector>

namespace opc {

struct RecordingSink;
struct RecordedValue;

// When `namespaces` differs from the array the sink last handed on, the new array goes first;
// when that cannot be queued the sink forgets its array (the next batch tries again) and the
// values are dropped too, since the recorder would name their namespaces from the old array.
// Values that cannot be queued are counted as dropped. An empty batch is not queued.
void record_values(RecordingSink& sink, const std::vector<std::string>& namespaces, std::vector<RecordedValue> samples);

}  // namespace opc
