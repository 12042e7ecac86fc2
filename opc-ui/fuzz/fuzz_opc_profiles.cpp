// Feeds one text to the start-up reader of workspace.json, the import's text path and the
// settings reader; what reads must write and read back to the same records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/connection_files.hpp"
#include "store/profile_json.hpp"
#include "store/settings_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto file = opc::ui::read_workspace_text(text)) {
    const std::string written = opc::ui::workspace_json_text(file->sites, file->profiles);
    auto again = opc::ui::read_workspace_text(written);
    if (!again || again->profiles != file->profiles || again->sites != file->sites) std::abort();
  }
  (void)opc::ui::read_export_text(text);
  if (auto settings = opc::ui::read_settings_text(text)) {
    (void)opc::ui::read_settings_text(opc::ui::settings_json_text(*settings));
  }
  return 0;
}
