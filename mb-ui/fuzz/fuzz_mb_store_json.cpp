// connections.json and settings.json: any bytes read without a crash or a hang, and whatever
// reads writes back to a text that reads to the same records and writes identically.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "store/profile_json.hpp"
#include "store/settings_json.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto profiles = mb::ui::read_connections_json(text)) {
    const std::string written = mb::ui::connections_json_text(*profiles);
    auto again = mb::ui::read_connections_json(written);
    check(again.has_value());
    check(mb::ui::connections_json_text(*again) == written);
  }
  if (auto settings = mb::ui::read_settings_json(text)) {
    const std::string written = mb::ui::settings_json_text(*settings);
    auto again = mb::ui::read_settings_json(written);
    check(again.has_value());
    check(mb::ui::settings_json_text(*again) == written);
  }
  return 0;
}
