// Feeds the watch-list reader. Whatever it reads and the writer accepts must read back from the
// written text to the same list, and writing that again must give the same text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "opc/watchlist/watch_list.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto list = opc::parse_watch_list_text(text);
  if (!list) {
    if (list.error().text().rfind("line ", 0) != 0) __builtin_trap();
    return 0;
  }
  auto written = opc::write_watch_list(*list);
  if (!written) return 0;
  auto back = opc::parse_watch_list_text(*written);
  if (!back || !(*back == *list)) __builtin_trap();
  auto again = opc::write_watch_list(*back);
  if (!again || *again != *written) __builtin_trap();
  return 0;
}
