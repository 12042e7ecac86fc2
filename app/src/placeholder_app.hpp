#pragma once
// The application object until the workbench exists: an empty frame in the window colour with
// the application mark in its centre. It keeps the settings and runs their exit path, and
// writes the ready file after the first frame.
#include <chrono>
#include <filesystem>
#include <optional>

#include "app/settings.hpp"
#include "app/settings_writer.hpp"
#include "gui_loop.hpp"

namespace korvel {

class PlaceholderApp : public GuiApp {
 public:
  PlaceholderApp(Settings settings, std::optional<std::filesystem::path> settings_path,
                 std::optional<std::filesystem::path> ready_path);
  ~PlaceholderApp() override;

  void update() override;
  void on_exit() override;
  void frame_presented() override;
  std::array<float, 4> clear_color() const override;

 private:
  Settings settings_;
  std::optional<std::filesystem::path> settings_path_;
  std::optional<std::chrono::steady_clock::time_point> pending_change_;  // nothing sets it yet
  SettingsWriter settings_writer_;
  std::optional<std::filesystem::path> ready_path_;
};

}  // namespace korvel
