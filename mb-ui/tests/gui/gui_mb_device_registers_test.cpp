// The device page's Registers section in the program under Xvfb against pymodbus behind a TCP
// tap: Return reads each block of the plan the status row shows once, Export CSV writes the
// holding registers' values, and "Copy as mbpoll" puts a command on the clipboard that
// mbpoll runs against the same peer; a register row reached with Tab is chosen by Space and by
// Enter as by a click.
#include <sys/stat.h>

#include <functional>

#include <sstream>

#include "mb_device_gui.hpp"
#include "mbpoll_clip.hpp"

namespace {

using namespace mb_device_gui;
using korv_test::read_file;

void write_executable(const fs::path& path, const std::string& text) {
  korv_test::write_file(path, text);
  ::chmod(path.c_str(), 0755);
}

// The blocks of "N reads · FC03 0+31, FC03 40+2 · limit 64".
std::vector<Read> plan_blocks(std::string_view text) {
  std::vector<Read> out;
  const std::string_view dot = " \u00B7 ";
  const auto first = text.find(dot);
  const auto limit = text.rfind(dot);
  if (first == std::string_view::npos || limit == first) return out;
  std::string list(text.substr(first + dot.size(), limit - first - dot.size()));
  std::istringstream in(list);
  for (std::string item; std::getline(in, item, ',');) {
    while (!item.empty() && item.front() == ' ') item.erase(0, 1);
    int fc = 0, start = 0, count = 0;
    if (std::sscanf(item.c_str(), "FC%d %d+%d", &fc, &start, &count) == 3) out.push_back({fc, start, count});
  }
  return out;
}


TEST(GuiMbDeviceRegisters, ReadNowExportAndMbpoll) {
  Bench bench;
  ASSERT_TRUE(bench.start_tapped());
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  write_config(gui, bench.port, 60'000, false);  // no regular poll falls in the test's window
  const auto stubs = bench.dir.path() / "stubs";
  fs::create_directories(stubs);
  const auto chosen = bench.dir.path() / "readings.csv";
  write_executable(stubs / "zenity", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> " + (bench.dir.path() / "zenity.args").string() +
                                         "\necho " + chosen.string() + "\n");
  const char* inherited = std::getenv("PATH");
  auto window = korv_test::open_korvel(gui, {{"PATH", stubs.string() + ":" + (inherited ? inherited : "/usr/bin:/bin")}},
                                       "Bench PLC", 30s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "unit 1 Bench")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("00D7", 60s)) << read_file(gui.ui_trace_file());
  const auto plan = wait_for_prefix(gui, "", 60s, " \u00B7 limit ");
  ASSERT_TRUE(plan) << read_file(gui.ui_trace_file());
  const auto blocks = plan_blocks(plan->text);
  ASSERT_FALSE(blocks.empty()) << plan->text;
  std::vector<Read> holding;
  for (const auto& b : blocks) {
    if (b.fc == 3) holding.push_back(b);
  }
  ASSERT_FALSE(holding.empty()) << plan->text;

  // Return reads every block of the plan once: counted from after the first read's blocks.
  const auto fc03 = [&] {
    std::vector<Read> out;
    for (const auto& r : bench.tapped_reads()) {
      if (r.fc == 3) out.push_back(r);
    }
    return out;
  };
  korv_test::wait_until([&] { return fc03().size() >= holding.size(); }, 60s);
  const std::size_t before = fc03().size();
  ASSERT_TRUE(korv_test::window_keys(gui, *window, {"key", "Return"}));
  korv_test::wait_until([&] { return fc03().size() >= before + holding.size(); }, 60s);
  const auto after = fc03();
  ASSERT_GE(after.size(), before);
  const std::vector<Read> fresh(after.begin() + static_cast<std::ptrdiff_t>(before), after.end());
  EXPECT_EQ(fresh, holding) << plan->text;

  // Export CSV through the save dialog.
  ASSERT_TRUE(gui.click_text(*window, "Export CSV")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Exported 10 readings", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(fs::exists(chosen));
  EXPECT_NE(read_file(bench.dir.path() / "zenity.args").find("bench-plc-unit1-"), std::string::npos);
  const auto rows = python_csv(gui, chosen);
  ASSERT_EQ(rows.size(), 11u) << read_file(chosen);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"address", "name", "raw_hex", "value", "unit"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"0", "temp_room", "00D7", "21.5", "\u00B0C"}));
  // Values, not display texts: a register pair's plain address, no digit grouping, an enum by its number.
  for (const auto& row : rows) ASSERT_EQ(row.size(), 5u) << read_file(chosen);
  EXPECT_EQ(rows[2][0], "1-2") << read_file(chosen);
  EXPECT_EQ(rows[2][1], "flow");
  EXPECT_EQ(rows[10][1], "alarm_code");
  EXPECT_FALSE(rows[10][3].empty());
  EXPECT_EQ(rows[10][3].find_first_not_of("0123456789"), std::string::npos) << rows[10][3];
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i][3].find(','), std::string::npos) << rows[i][3];

  // "Copy as mbpoll": the clipboard's command, split as a shell would and run without one.
  ASSERT_TRUE(gui.click_text(*window, "Copy as mbpoll")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Copied as mbpoll", 60s)) << read_file(gui.ui_trace_file());
  const std::string clip = mb::ui::test::copied_mbpoll_command(gui);
  ASSERT_TRUE(clip.starts_with("mbpoll ")) << clip;
  const auto run = mb::ui::test::run_split_command(gui, clip);
  EXPECT_EQ(korv_test::first_line(run.out), "0") << run.out << run.err;
  const auto first = run.out.find("[0]:");
  ASSERT_NE(first, std::string::npos) << run.out;
  EXPECT_NE(run.out.substr(first, 40).find("0x00D7"), std::string::npos) << run.out;
  gui.screenshot(*window, "gui_mb_device_registers");
  gui.program().stop(10s);
}

// The id of the first drawn text that satisfies `match`.
std::optional<std::uint64_t> id_of(const std::vector<korv_test::TraceText>& texts,
                                   const std::function<bool(const korv_test::TraceText&)>& match) {
  for (const auto& t : texts)
    if (match(t)) return t.id;
  return std::nullopt;
}

// Tab until the item holding the keyboard focus is `target`, a bounded number of times.
bool tab_to(const korv_test::GuiSession& gui, const std::string& window, std::uint64_t target) {
  auto focused = [&] { return id_of(gui.trace(), [](const auto& t) { return t.role == "focus"; }); };
  for (int i = 0; i < 200; ++i) {
    const auto before = focused();
    if (!korv_test::window_keys(gui, window, {"key", "Tab"})) return false;
    // An editor takes the focus without a ring; then nothing changes and the next Tab moves on.
    korv_test::wait_until([&] { return focused() != before; }, 3s);
    if (focused() == target) return true;
  }
  return false;
}

TEST(GuiMbDeviceRegisters, ARowReachedWithTabIsChosenBySpaceAndEnter) {
  Bench bench;
  ASSERT_TRUE(bench.start_server());
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  write_config(gui, bench.port, 60'000, false);
  auto window = korv_test::open_korvel(gui, {}, "Bench PLC", 60s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "unit 1 Bench")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("00D7", 60s)) << read_file(gui.ui_trace_file());
  const auto row_of = [&](std::string_view name) {
    return id_of(gui.trace(), [&](const auto& t) { return t.role == "cell" && t.text == name; });
  };
  const auto chosen = [&](std::string_view name) {
    return korv_test::wait_until(
        [&] {
          for (const auto& t : gui.trace())
            if (t.text.ends_with(std::string(" \u00B7 ") + std::string(name)) && t.role != "cell") return true;
          return false;
        },
        60s);
  };
  ASSERT_TRUE(chosen("temp_room")) << read_file(gui.ui_trace_file());
  const auto flow = row_of("flow"), day = row_of("clock_day");
  ASSERT_TRUE(flow && day) << read_file(gui.ui_trace_file());

  ASSERT_TRUE(tab_to(gui, *window, *flow)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::window_keys(gui, *window, {"key", "space"}));
  EXPECT_TRUE(chosen("flow")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(tab_to(gui, *window, *day)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::window_keys(gui, *window, {"key", "Return"}));
  EXPECT_TRUE(chosen("clock_day")) << read_file(gui.ui_trace_file());
  gui.program().stop(10s);
}

}  // namespace
