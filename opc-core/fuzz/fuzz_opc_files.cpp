// Feeds the trace.pcapng reader and the values.csv reader.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "opc/codec/text_readers.hpp"
#include "opc/codec/value_csv.hpp"
#include "opc/recording/pcapng.hpp"

// Both readers get the same raw bytes, and text the CSV reader rejects still ends the run
// normally.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto trace = opc::read_pcapng_trace(std::span<const std::uint8_t>(data, size));
  // No packet may carry more chunk bytes than the whole input: 10 bytes in must never give an
  // 11-byte chunk.
  for (const auto& p : trace.packets)
    if (p.capture.chunk.size() > size) __builtin_trap();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto rows = opc::read_values_csv(text)) {
    for (const auto& row : *rows) {
      // Checked before the parses below, which index cells 0, 3 and 4.
      if (row.cells.size() != 6) __builtin_trap();
      (void)opc::parse_utc_datetime(row.cells[0]);
      (void)opc::parse_status_code_text(row.cells[3]);
      (void)opc::parse_utc_datetime(row.cells[4]);
    }
  }
  return 0;
}
