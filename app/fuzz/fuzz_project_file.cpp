// Project file text: reading never crashes, and whatever reads writes, reads and writes again to
// the identical text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "project/reader.hpp"
#include "project/writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto project = korvel::parse_project_text(text);
  if (!project) {
    (void)project.error().render();
    return 0;
  }
  const std::string first = korvel::write_project_text(*project);
  auto again = korvel::parse_project_text(first);
  if (!again || !(*again == *project)) std::abort();
  if (korvel::write_project_text(*again) != first) std::abort();
  return 0;
}
