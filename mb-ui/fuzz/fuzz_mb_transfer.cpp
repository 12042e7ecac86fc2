// The transfer file and the exchange entries: any bytes read without a crash or a hang, and
// every entry that reads writes back to a compact text that reads to the same profile.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "store/entries.hpp"
#include "dialogs/transfer/transfer_file.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void round_trip(const mb::ui::ConnectionProfile& profile) {
  const std::string text = mb::ui::entry_text(mb::ui::travelling_entry(profile));
  auto again = mb::ui::parse_import_entry(text);
  check(again.has_value());
  check(mb::ui::entry_text(mb::ui::travelling_entry(again->profile)) == text);
  (void)mb::ui::transport_summary(again->profile);
  (void)mb::ui::import_map_warnings(again->profile, [](std::string_view name) { return name.size() % 2 == 0; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto entries = mb::ui::read_transfer_text(text)) {
    for (const auto& entry : *entries)
      if (entry) round_trip(entry->profile);
  }
  if (auto entry = mb::ui::parse_import_entry(text)) round_trip(entry->profile);
  return 0;
}
