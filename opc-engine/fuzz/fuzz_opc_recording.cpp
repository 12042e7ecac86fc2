// Fuzz harness: arbitrary bytes as each file of a recording folder: recording.json through the
// strict manifest reader (a manifest that reads must read the same from its own text),
// values.csv into value series, and trace.pcapng through the chunk walk.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "opc/recording/manifest.hpp"
#include "opc/recording/trace_walk.hpp"
#include "opc/recording/values_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto manifest = opc::read_manifest(text);
  if (manifest) {
    auto again = opc::read_manifest(opc::manifest_text(*manifest));
    if (!again || *again != *manifest) std::abort();
  }
  opc::RecordingProblems problems;
  opc::SeriesTable table(manifest ? *manifest : opc::Manifest{});
  if (manifest) opc::add_initial_values(table, *manifest);
  (void)opc::read_values_rows(text, table, problems);
  (void)opc::walk_recording_trace({data, size}, std::chrono::steady_clock::now(), problems);
  if (problems.texts.size() > opc::RecordingProblems::kept || problems.texts.size() > problems.count) std::abort();
  return 0;
}
