// A large register map read while the program under Xvfb starts: the reading is held at its
// first file (MB_UI_MAPS_READ_GATE) until the test has seen the map tab's progress line and a
// click in the explorer answered; then the map opens with its issue list cut to a few of each
// kind and a count of the rest, and the register table in view below it.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "korv_test/gui_app.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;
namespace fs = std::filesystem;

constexpr int register_count = 30'000;
constexpr int names = 100;  // "tank0" … "tank99", each 300 times: 29,900 duplicate names

void write_plant_map(const fs::path& path) {
  std::ofstream out(path);
  out << "{\n  \"schema\": 1,\n  \"title\": \"Plant\",\n  \"address_base\": 0,\n  \"registers\": [\n";
  for (int i = 0; i < register_count; ++i) {
    out << fmt::format(R"(    {{ "address": {}, "name": "tank{}", "type": "uint16", "unit": "L" }}{})", i, i % names,
                       i + 1 < register_count ? ",\n" : "\n");
  }
  out << "  ]\n}\n";
}

TEST(GuiMbMapLoad, ALargeMapLoadsOffTheFrameAndShowsAShortIssueList) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  const fs::path maps = gui.config_dir() / "modbus" / "maps";
  fs::create_directories(maps);
  const fs::path plant = maps / "a-plant.mbmap.json";  // first in the folder's order
  write_plant_map(plant);
  const fs::path gate = gui.root() / "maps-read-gate";
  gui.write_settings(R"({"window": [1600, 1000], "side_width": 260})");
  auto window = korv_test::open_korvel(gui, {{"MB_UI_MAPS_READ_GATE", gate.string()}}, "Bench", 60s);
  ASSERT_TRUE(window) << window.error();

  // The map opens from the palette while it is read; its tab says which file and how far.
  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "a-plant.mbmap.json")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Loading the map")) << read_file(gui.ui_trace_file());
  // The first of the folder's files ("file 1 of N": the project's maps folder holds others).
  const std::string line_start = fmt::format("Reading a-plant.mbmap.json \u00B7 0 % of {:.1f} MB \u00B7 file 1 of ",
                                             static_cast<double>(fs::file_size(plant)) / 1e6);
  const auto progress_line = [&]() -> std::optional<std::string> {
    for (const auto& t : gui.trace())
      if (t.text.starts_with(line_start)) return t.text;
    return std::nullopt;
  };
  std::optional<std::string> line;
  ASSERT_TRUE(korv_test::wait_until([&] { return (line = progress_line()).has_value(); }, 60s))
      << read_file(gui.ui_trace_file());

  // The window answers a click meanwhile: the Bench site folds or opens in the explorer.
  const auto row_shown = [&] {
    for (const auto& t : gui.trace())
      if (t.text.starts_with("Simulator over TCP")) return true;
    return false;
  };
  const bool open_before = row_shown();
  ASSERT_TRUE(gui.click_text(*window, "Bench"));
  ASSERT_TRUE(korv_test::wait_until([&] { return row_shown() != open_before; }, 60s)) << read_file(gui.ui_trace_file());
  EXPECT_EQ(progress_line(), line) << "the reading went on before the gate opened";

  // Once read, the map shows: five duplicate names, then the count of the others.
  korv_test::write_file(gate, "");
  ASSERT_TRUE(gui.wait_for_text("and 29,895 more duplicate names", 120s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text_gone("Loading the map"));
  const auto trace = gui.trace();
  const auto duplicates = std::count_if(trace.begin(), trace.end(),
                                        [](const korv_test::TraceText& t) { return t.text.starts_with("duplicate name \""); });
  EXPECT_EQ(duplicates, 5) << read_file(gui.ui_trace_file());
  // The register table is in view under the list: its first rows are drawn inside the window.
  const auto count = gui.wait_for_text("and 29,895 more duplicate names");
  ASSERT_TRUE(count);
  const auto row = std::find_if(trace.begin(), trace.end(), [&](const korv_test::TraceText& t) {
    return t.text == "tank1" && t.y > count->y;
  });
  ASSERT_NE(row, trace.end()) << read_file(gui.ui_trace_file());
  EXPECT_LT(row->y + row->h, 1000.0);
  gui.program().stop(10s);
}

}  // namespace

namespace {

// A map over the size limit (a sparse file, so nothing is written) is refused for its size:
// the tab says it is too large and how large, grouped, and asks for no JSON to be fixed.
TEST(GuiMbMapLoad, AMapOverTheLimitIsTooLargeNotBroken) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  const fs::path maps = gui.config_dir() / "modbus" / "maps";
  fs::create_directories(maps);
  const fs::path huge = maps / "huge.mbmap.json";
  korv_test::write_file(huge, "{");
  fs::resize_file(huge, (std::uintmax_t{64} << 20) + 1);
  gui.write_settings(R"({"window": [1600, 1000], "side_width": 260})");
  auto window = korv_test::open_korvel(gui, {}, "Bench", 60s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "huge.mbmap.json")) << read_file(gui.ui_trace_file());
  // The banner's title and its detail, in one line or two.
  const auto shown = [&](std::string_view part) {
    for (const auto& t : gui.trace())
      if (t.text.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(korv_test::wait_until([&] { return shown("The file is too large:"); }, 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(shown("it is 67,108,865 bytes, over the limit of 64 MiB")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(shown("Map file too large")) << read_file(gui.ui_trace_file());
  const auto trace = gui.trace();
  for (const auto& t : trace) {
    EXPECT_EQ(t.text.find("Fix the JSON"), std::string::npos) << t.text;
    EXPECT_EQ(t.text.find("does not parse"), std::string::npos) << t.text;
  }
  gui.program().stop(std::chrono::seconds(10));
}

}  // namespace
