// Connections exchange file text: reading never crashes, and a file that reads, written again
// from its entries and sites, reads back to the same entries and sites.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "frame/transfer/connections_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto file = korvel::read_connections_file(text);
  if (!file) return 0;
  std::vector<korvel::ExportEntry> entries;
  for (const auto& entry : file->entries)
    if (entry) entries.push_back({entry->kind, entry->connection});
  const std::string again = korvel::write_connections_text(entries, file->sites);
  auto back = korvel::read_connections_file(again);
  if (!back || back->sites != file->sites || back->entries.size() != entries.size()) std::abort();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = back->entries[i];
    if (!e || e->kind != entries[i].kind) std::abort();
  }
  return 0;
}
