// connections.json text and exchange entries: reading never crashes, and the profiles of a file
// that reads are written, read again to the same profiles and written again to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/connections_file.hpp"
#include "store/exchange.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mqtt::ui;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)read_import_entry(text);
  auto profiles = read_connections_text(text);
  if (!profiles) {
    (void)profiles.error().text(text);
    return 0;
  }
  const std::string written = connections_json_text(*profiles);
  auto again = read_connections_text(written);
  if (!again || *again != *profiles) std::abort();
  if (connections_json_text(*again) != written) std::abort();
  for (const auto& record : export_connections(*again)) {
    if (!check_import(record) && !record.fields_json.empty()) {
      // An exported profile is refused only for the checks an import makes.
      auto read = read_import_entry(record.fields_json);
      if (read || !(read.error() == "no name" || read.error().ends_with(" is not an mqtt:// or mqtts:// URL"))) std::abort();
    }
  }
  return 0;
}
