// The map editor's type list of the last row of a 40-row map in the program under Xvfb: the
// table scrolled down by the wheel until the last row shows near the window's bottom edge,
// its type cell clicked, and every choice of the list drawn inside the window.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mb_map_gui.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;
using mb_map_gui::MapSession;
namespace fs = std::filesystem;

constexpr const char* choices[] = {"bool",    "int16", "int32", "uint32", "float32", "int64",      "uint64",
                                   "float64", "bits",  "enum",  "time_of_day", "bcd16"};

TEST(GuiMbMapTypeList, TheLastRowsListStaysInsideTheWindow) {
  MapSession s;
  fs::create_directories(s.maps);
  std::string registers;
  for (int i = 0; i < 40; ++i) {
    if (i > 0) registers += ",\n";
    registers += fmt::format(R"(    {{ "address": {}, "name": "{}", "type": "uint16" }})", i,
                             i == 0 ? std::string("setpoint") : fmt::format("reg_{:02}", i));
  }
  korv_test::write_file(s.map, "{\n  \"schema\": 1,\n  \"title\": \"Forty rows\",\n  \"registers\": [\n" + registers +
                                   "\n  ]\n}\n");
  korv_test::write_file(s.gui.config_dir() / "modbus" / "connections.json", "[]");
  s.start();
  if (HasFatalFailure()) return;
  auto& gui = s.gui;
  const auto size = gui.window_size(s.window);
  ASSERT_TRUE(size);

  // The wheel over the table until the last row is in view.
  const auto top = gui.wait_for_text("setpoint", 60s);
  ASSERT_TRUE(top);
  const auto last_in_view = [&]() -> std::optional<korv_test::TraceText> {
    for (const auto& t : gui.trace())
      if (t.text == "reg_39" && t.y >= 0 && t.y + t.h <= size->height) return t;
    return std::nullopt;
  };
  for (int i = 0; i < 40 && !last_in_view(); ++i) {
    const auto mark = gui.frame_mark();
    gui.run({"xdotool", "mousemove", "--window", s.window, std::to_string(top->centre_x()),
             std::to_string(size->height / 2), "click", "5"});
    gui.wait_for_frame_after(mark);
  }
  const auto last = last_in_view();
  ASSERT_TRUE(last) << read_file(gui.ui_trace_file());
  // Too close to the bottom edge for the list of thirteen types to open below it.
  ASSERT_GT(last->y + last->h, size->height - 300) << "the last row sits near the window's bottom edge";

  std::optional<korv_test::TraceText> cell;
  korv_test::wait_until([&] { return (cell = s.cell_of("reg_39", "uint16")).has_value(); }, 60s);
  ASSERT_TRUE(cell) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_on(s.window, *cell)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_settled_text("time_of_day", 60s, "menu-item")) << read_file(gui.ui_trace_file());
  const auto trace = gui.trace();
  for (const char* choice : choices) {
    const korv_test::TraceText* item = korv_test::find_trace_text(trace, choice, "menu-item");
    ASSERT_NE(item, nullptr) << choice << "\n" << read_file(gui.ui_trace_file());
    EXPECT_GE(item->y, 0) << choice;
    EXPECT_LE(item->y + item->h, size->height) << choice << " below the window's bottom edge";
    EXPECT_GE(item->x, 0) << choice;
    EXPECT_LE(item->x + item->w, size->width) << choice;
  }
  // A choice taken from the list lands in the row.
  ASSERT_TRUE(gui.click_text(s.window, "int32", 60s, "menu-item")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until([&] { return s.cell_of("reg_39", "int32 ABCD").has_value() || s.cell_of("reg_39", "int32").has_value(); }, 60s))
      << read_file(gui.ui_trace_file());
  gui.program().stop(10s);
}

}  // namespace
