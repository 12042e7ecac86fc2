#pragma once
// What a protocol front end is given when it is made, before its first update: its folders,
// the repaint callback, the clocks and the file-dialog runner. What it needs during a frame
// (the shell context with the secret store) comes with each call instead.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "korv/file_dialog.hpp"

namespace korv {

struct FrontEndEnv {
  // The protocol's own folder under the configuration directory ("modbus", "mqtt", "opcua"),
  // not created yet; none when the program has no configuration directory and saves nothing.
  std::optional<std::filesystem::path> config_folder;
  // The data folder (logs, crash reports, recordings); none without a configuration directory.
  std::optional<std::filesystem::path> data_folder;
  // Asks for a frame; may be called from any thread.
  std::function<void()> repaint;
  // Wall-clock milliseconds since 1970.
  std::function<std::int64_t()> wall_ms;
  std::function<std::chrono::steady_clock::time_point()> mono;
  // Runs the file dialogs; call it from a worker thread.
  std::shared_ptr<FileDialogRunner> dialogs;
};

}  // namespace korv
