// record_values: namespaces then values into a recording's channel, counting what is dropped.
#include "opc/engine/record_values.hpp"

#include <chrono>

#include "opc/recording/recorder.hpp"

namespace opc {

namespace {
template <class Status>
void count_dropped_values(Status& status, std::uint64_t n) {
  // An atomic counter also accepts +=, so fetch_add is tried first and the plain addition serves
  // ordinary integers.
  if constexpr (requires { status.dropped_values.fetch_add(n); }) status.dropped_values.fetch_add(n);
  else if constexpr (requires { status.dropped_values += n; }) status.dropped_values += n;
}
}  // namespace

void record_values(RecordingSink& sink, const std::vector<std::string>& namespaces, std::vector<RecordedValue> samples) {
  bool changed = false;
  {
    std::lock_guard lock(sink.namespaces_mutex);
    if (sink.namespaces != namespaces) {
      sink.namespaces = namespaces;
      changed = true;
    }
  }
  // Values are never sent ahead of a namespace list the channel refused: they are dropped and
  // counted instead.
  if (changed && !sink.channel->try_send(RecordedNamespaces{namespaces})) {
    {
      std::lock_guard lock(sink.namespaces_mutex);
      // Forgetting the list makes the next call with a non-empty one see a change and send it
      // again.
      sink.namespaces.clear();
    }
    if (!samples.empty() && sink.status) count_dropped_values(*sink.status, samples.size());
    return;
  }
  if (samples.empty()) return;
  const auto since_1970 = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 is recorded as 0 rather than a negative time.
  const std::int64_t now_ms = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(since_1970).count());
  // Taken before the samples are moved away, for the count of dropped values.
  const std::size_t count = samples.size();
  if (!sink.channel->try_send(RecordedValues{std::move(samples), now_ms}) && sink.status)
    count_dropped_values(*sink.status, count);
}

}  // namespace opc
