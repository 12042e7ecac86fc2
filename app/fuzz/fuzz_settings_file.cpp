// The settings reader: any input gives a record or the defaults, never a crash, and a record
// it reads is written to a text that reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/settings.hpp"
#include "korv/panic.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto settings = korvel::Settings::parse(text);
  if (!settings) return 0;
  auto written = settings->to_json();
  auto again = korvel::Settings::parse(written);
  if (!again || again->to_json() != written) korv::panic("settings do not read back after writing");
  return 0;
}
