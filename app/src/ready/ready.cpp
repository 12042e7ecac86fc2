/*
 * Reads the ready file's path from the environment and writes the marker there, logging a failure
 * rather than passing it to the caller.
 */
#include "ready/ready.hpp"

#include <cstdlib>
#include <string>

#include "korv/log.hpp"
#include "korv/write_file.hpp"

namespace korvel {

std::optional<std::filesystem::path> ready_file_from_env() {
  const char* value = std::getenv("KORVEL_READY_FILE");
  // A variable set to an empty string counts as unset, so no write to an empty path is attempted.
  if (value == nullptr || value[0] == '\0') return std::nullopt;
  return std::filesystem::path(value);
}

void write_ready_file(const std::filesystem::path& path) {
  auto written = korv::write_text_file(path, "ready", korv::WriteOptions{.mode = std::nullopt, .create_parents = false});
  if (!written)
    korv::log_warn("korvel::ready", "the ready file was not written: " + written.error().message(),
                   {{"path", path.string()}});
}

}  // namespace korvel
