#pragma once
// What the map editor's tests of the program under Xvfb share: a configuration with the bench
// map in its maps folder (a git repository with the map committed, when asked), the program
// started with a zenity stub first on PATH that answers with the path in a file, the map tab
// opened from the palette, and the cells of a register's row found by its name.
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "korv_test/gui_app.hpp"

namespace mb_map_gui {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

inline const std::string fixtures = std::string(KORVEL_SOURCE_DIR) + "/mb-ui/tests/fixtures";

struct MapSession {
  korv_test::GuiSession gui{{.window_manager = true, .ui_trace = true}};
  fs::path maps = gui.config_dir() / "modbus" / "maps";
  fs::path map = maps / "bench-plc.mbmap.json";
  fs::path answer = gui.root() / "zenity-answer";  // what the stub prints
  std::string window;

  // Runs git in the maps folder; true when it succeeded.
  bool git(std::vector<std::string> args) const {
    std::vector<std::string> argv{"git", "-C", maps.string(), "-c", "user.name=t", "-c", "user.email=t@t"};
    argv.insert(argv.end(), args.begin(), args.end());
    return korv_test::run_capture(argv).status.code == 0;
  }
  // The maps folder with the bench map at mode 0640, committed when `commit` is set.
  void prepare(bool commit) {
    fs::create_directories(maps);
    fs::copy_file(fixtures + "/bench-plc.mbmap.json", map);
    ::chmod(map.c_str(), 0640);
    korv_test::write_file(gui.config_dir() / "modbus" / "connections.json", "[]");
    if (commit) {
      ASSERT_TRUE(git({"init", "-q"}));
      ASSERT_TRUE(git({"add", "bench-plc.mbmap.json"}));
      ASSERT_TRUE(git({"commit", "-q", "-m", "bench map"}));
    }
  }
  void start() {
    const auto stub = gui.root() / "stub";
    fs::create_directories(stub);
    korv_test::write_file(stub / "zenity", "#!/bin/sh\ncat '" + answer.string() + "'\n");
    ::chmod((stub / "zenity").c_str(), 0755);
    korv_test::write_file(answer, "");
    const char* path = std::getenv("PATH");
    gui.write_settings(R"({"window": [1800, 1000], "side_width": 260})");
    auto w = korv_test::open_korvel(gui, {{"PATH", stub.string() + ":" + (path ? path : "/usr/bin:/bin")}}, {}, 60s);
    ASSERT_TRUE(w) << w.error();
    window = *w;
    ASSERT_TRUE(korv_test::run_palette_entry(gui, window, "bench-plc.mbmap.json"))
        << korv_test::read_file(gui.ui_trace_file());
    ASSERT_TRUE(gui.wait_for_text("setpoint", 60s)) << korv_test::read_file(gui.ui_trace_file());
  }
  // The text drawn on the row of the register `name` whose text is `cell`.
  std::optional<korv_test::TraceText> cell_of(const std::string& name, const std::string& cell) const {
    const auto trace = gui.trace();
    if (const auto* t = korv_test::find_text_on_row(trace, name, cell)) return *t;
    return std::nullopt;
  }
  // Clicks a cell, replaces its text with `text` and presses Return.
  bool type_into_cell(const std::string& name, const std::string& cell, const std::string& text) const {
    std::optional<korv_test::TraceText> found;
    korv_test::wait_until([&] { return (found = cell_of(name, cell)).has_value(); }, 60s);
    return found && korv_test::edit_text(gui, window, *found, text, 0, 0, true, false);
  }
  // A Python one-liner's first line of output.
  static std::string python(const std::string& script) {
    return korv_test::first_line(korv_test::run_capture({"/usr/bin/python3", "-c", script}).out);
  }
};

}  // namespace mb_map_gui
