// A serial port no scan lists, typed into the connection dialog's Device path field in the
// program under Xvfb: a path that names nothing is refused by Test with "No such device: …";
// the socat pty's path is saved, and the new connection reads pymodbus's values through it. A
// path that names nothing yet (an adapter not plugged in) is saved too.
#include <fmt/format.h>

#include "mb_device_gui.hpp"
#include "mb_dialog_gui.hpp"

namespace {

using namespace mb_device_gui;
using korv_test::read_file;

// Types into the Device path field: the field under its label, whatever it shows now (the
// port the scan chose, or its hint). The list above it changes height when the port scan ends,
// so the field is looked for once the scan has ended and again before each try.
bool type_path(korv_test::GuiSession& gui, const std::string& window, const std::string& path) {
  if (!gui.wait_for_text_gone("Scanning serial ports\u2026", 60s)) return false;
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::optional<korv_test::TraceText> field;
    korv_test::wait_until(
        [&] {
          const auto trace = gui.trace();
          const korv_test::TraceText* label = korv_test::find_trace_text(trace, "Device path");
          if (!label) return false;
          for (const auto& t : trace) {
            if ((t.role == "field" || t.role == "hint") && t.y > label->y && t.y < label->y + label->h + 40) {
              field = t;
              return true;
            }
          }
          return false;
        },
        60s);
    if (!field) return false;
    if (korv_test::type_over(gui, window, *field, path, 0, 0, false)) return true;
  }
  return false;
}

TEST(GuiMbSerialPath, ATypedPtyPathIsSavedAndRead) {
  // pymodbus serves the bench map's values as unit 10, the form's default unit, on the far end
  // of a socat pty pair.
  korv_test::TempDir dir("gui-mb-serial-path");
  auto pair = probe::start_pty_pair(dir.path());
  ASSERT_TRUE(pair);
  const bool parity = probe::pty_takes_parity(dir.path() / "ttyB");
  std::string seed = read_file(fixtures + "/bench-plc.seed.json");
  const auto unit1 = seed.find("\"1\":");
  ASSERT_NE(unit1, std::string::npos);
  seed.replace(unit1, 4, "\"10\":");
  korv_test::write_file(dir.path() / "seed.json", seed);
  auto server = probe::start_peer({"/usr/bin/python3", probe::peers_dir() + "/pm_server.py", "--seed",
                                   (dir.path() / "seed.json").string(), "rtu", (dir.path() / "ttyB").string(), "19200",
                                   parity ? "E" : "N"},
                                  dir.path(), "pm");
  ASSERT_TRUE(server);
  const fs::path tty = dir.path() / "ttyA";
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  const auto modbus = gui.config_dir() / "modbus";
  fs::create_directories(modbus / "maps");
  fs::copy_file(fixtures + "/bench-plc.mbmap.json", modbus / "maps" / "bench-plc.mbmap.json");
  gui.write_settings(R"({"window": [1600, 1000], "side_width": 260})");
  auto window = korv_test::open_korvel(gui, {}, "Bench", 60s);
  ASSERT_TRUE(window) << window.error();

  ASSERT_TRUE(mb_gui::open_modbus_form(gui, *window)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(mb_gui::type_into_empty(gui, *window, "Cold rooms, line B", "Typed pty")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "Serial port")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Device path", 60s)) << read_file(gui.ui_trace_file());

  // A path that names no device: Test refuses it under the field.
  const std::string missing = (dir.path() / "no-such-tty").string();
  ASSERT_TRUE(type_path(gui, *window, missing)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "Test connection", 60s, "button")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("No such device: " + missing, 60s)) << read_file(gui.ui_trace_file());
  EXPECT_FALSE(fs::exists(modbus / "connections.json") &&
               read_file(modbus / "connections.json").find("Typed pty") != std::string::npos);

  // The pty's path and the line the peer runs.
  ASSERT_TRUE(type_path(gui, *window, tty.string())) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text_gone("No such device: " + missing, 60s)) << read_file(gui.ui_trace_file());
  if (!parity) {
    ASSERT_TRUE(gui.click_text(*window, "8N1")) << read_file(gui.ui_trace_file());
  }
  ASSERT_TRUE(gui.wait_for_text("bench-plc.mbmap.json", 60s)) << read_file(gui.ui_trace_file());
  // Test opens the pty by a long name: its line says so whole, or cut with an ellipsis before
  // the footer's buttons (the tooltip holds the rest), never cut off bare.
  const fs::path long_name = dir.path() / "ttyA-bench-line-b-rs485-adapter-cabinet-4";
  fs::create_symlink(tty, long_name);
  ASSERT_TRUE(type_path(gui, *window, long_name.string())) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "Test connection", 60s, "button")) << read_file(gui.ui_trace_file());
  std::optional<korv_test::TraceText> opened;
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.text.starts_with("Port opened \u00B7 " + long_name.filename().string())) opened = t;
        return opened.has_value();
      },
      60s))
      << read_file(gui.ui_trace_file());
  const std::string whole_detail = "\u00B7 devices are probed once connected";
  EXPECT_TRUE(opened->text.ends_with(whole_detail) || opened->text.ends_with("\u2026")) << opened->text;
  const auto footer = gui.trace();
  const auto* cancel = korv_test::find_trace_text(footer, "Cancel");
  ASSERT_NE(cancel, nullptr);
  EXPECT_LE(opened->x + opened->w, cancel->x) << opened->text;
  if (opened->text.ends_with("\u2026")) {
    // The pointer on the cut line shows it whole.
    gui.run({"xdotool", "mousemove", "--window", *window, std::to_string(static_cast<int>(opened->x + 20)),
             std::to_string(static_cast<int>(opened->centre_y()))});
    EXPECT_TRUE(korv_test::wait_until(
        [&] {
          for (const auto& t : gui.trace())
            if (t.text.find("devices are probed once connected") != std::string::npos) return true;
          return false;
        },
        60s))
        << read_file(gui.ui_trace_file());
  }
  ASSERT_TRUE(type_path(gui, *window, tty.string())) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "Save and connect", 60s, "button")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Typed pty", 60s, "tab")) << read_file(gui.ui_trace_file());

  // The profile keeps the typed path, read by Python's json.
  const auto file = modbus / "connections.json";
  auto py = korv_test::run_capture({"/usr/bin/python3", "-c",
                                    "import json,sys\n"
                                    "c=[p for p in json.load(open(sys.argv[1])) if p['name']=='Typed pty'][0]\n"
                                    "print(c['transport']['type'], c['transport']['path'])\n",
                                    file.string()});
  EXPECT_EQ(py.out, "rtu " + tty.string() + "\n") << py.err << read_file(file);

  // pymodbus's room temperature (215, 0x00D7) on the device page of unit 10.
  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "unit 10 Bench PLC")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("00D7", 60s)) << read_file(gui.ui_trace_file()) << read_file(gui.log_file());
  gui.program().stop(10s);
}

}  // namespace
