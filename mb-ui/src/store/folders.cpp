#include "store/folders.hpp"

namespace mb::ui {

StoreFolders choose_folders(const korv::EnvLookup& env) {
  const auto inside = [](const std::filesystem::path& modbus) {
    return StoreFolders{modbus, modbus / "maps", modbus / "recordings"};
  };
  const auto dirs = korv::compute_config_dir(env);
  if (!dirs) return inside(std::filesystem::path("korvel-data") / "modbus");
  if (env("KORVEL_CONFIG_DIR")) return inside(dirs->config / "modbus");
  return StoreFolders{dirs->config / "modbus", dirs->data / "modbus" / "maps", dirs->data / "modbus" / "recordings"};
}

}  // namespace mb::ui
