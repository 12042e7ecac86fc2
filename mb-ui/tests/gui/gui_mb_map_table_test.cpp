// A map's register table in the program under Xvfb, as the user looks at it, points at it and
// selects in it, with each frame's vertices recorded through KORVEL_FRAME_TIMES: while the table
// stays the same its rows are shown as one image, so a frame gives the GL driver fewer vertices
// than the glyphs of the rows in view (the software driver's work on the GUI thread grows with
// them: drawn every frame, a plant's table took frames of twice the idle window's and more); a
// row the pointer moves onto is drawn again alone; what is drawn again shows on the screen: the
// selection moved from one row to the next leaves the first row's band as the others are; and a
// second map's table takes the texture of the first one's while that is not shown, not a new one.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "korv_test/frame_times.hpp"
#include "mb_map_gui.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;
namespace fs = std::filesystem;

constexpr int register_count = 2'000;

// A map of register_count registers named <prefix>_0 … .
void write_map(const fs::path& path, std::string_view prefix = "reg") {
  std::ofstream out(path);
  out << "{\n  \"schema\": 1,\n  \"title\": \"Table map\",\n  \"address_base\": 0,\n  \"registers\": [\n";
  for (int i = 0; i < register_count; ++i)
    out << fmt::format(R"(    {{ "address": {}, "name": "{}_{}", "label": "Register {}", "kind": "holding", )"
                       R"("type": "uint16", "scale": {{ "mul": 0.1 }}, "unit": "V" }}{})",
                       i, prefix, i, i, i + 1 < register_count ? ",\n" : "\n");
  out << "  ]\n}\n";
}

// The characters other than spaces of `text`, each a quad of four vertices once drawn.
std::size_t glyphs(std::string_view text) {
  std::size_t n = 0;
  for (const unsigned char c : text) n += (c & 0xC0) != 0x80 && c != ' ';
  return n;
}

// The vertices of the glyphs the trace shows on the rows of registers reg_0 … reg_<rows-1> that
// are in view (the texts at a row name's height), and how many such rows there are.
struct RowGlyphs {
  std::size_t vertices = 0;
  std::size_t rows = 0;
};
RowGlyphs row_glyphs(const std::vector<korv_test::TraceText>& trace) {
  std::vector<double> heights;
  for (const auto& t : trace)
    if (t.text.starts_with("reg_") && t.role == "button") heights.push_back(t.y);
  RowGlyphs out;
  out.rows = heights.size();
  for (const auto& t : trace)
    for (const double y : heights)
      if (std::abs(t.y - y) < 2) {
        out.vertices += 4 * glyphs(t.text);
        break;
      }
  return out;
}

std::string vertices_text(const std::vector<korv_test::FrameTime>& frames) {
  std::string all;
  for (const auto& f : frames) all += std::to_string(f.vertices) + " ";
  return all;
}

long median_vertices(std::vector<korv_test::FrameTime> frames) {
  std::vector<long> v;
  for (const auto& f : frames) v.push_back(f.vertices);
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct TableSession {
  mb_map_gui::MapSession s;
  fs::path times = s.gui.root() / "frames.txt";

  // The program started on the maps folder, its first frames drawn.
  void start() {
    fs::create_directories(s.maps);
    write_map(s.maps / "table.mbmap.json");
    write_map(s.maps / "other.mbmap.json", "other");
    korv_test::write_file(s.gui.config_dir() / "modbus" / "connections.json", "[]");
    s.gui.write_settings(R"({"window": [1800, 1000], "side_width": 260})");
    auto window = korv_test::open_korvel(s.gui, {{"KORVEL_FRAME_TIMES", times.string()}}, {}, 60s);
    ASSERT_TRUE(window) << window.error();
    s.window = *window;
    ASSERT_TRUE(s.gui.wait_for_frame_after(s.gui.frame_mark()));
  }
  // The map `file` opened from the palette, once its row of `row` shows.
  void open_map(const std::string& file, const std::string& row) {
    ASSERT_TRUE(korv_test::run_palette_entry(s.gui, s.window, file)) << read_file(s.gui.ui_trace_file());
    ASSERT_TRUE(s.gui.wait_for_text(row, 60s)) << read_file(s.gui.ui_trace_file());
    ASSERT_TRUE(s.gui.wait_for_frame_after(s.gui.frame_mark()));
  }
  void open() {
    start();
    if (!::testing::Test::HasFatalFailure()) open_map("table.mbmap.json", "reg_12");
  }
  std::size_t frames_now() const { return korv_test::read_frame_times(times).size(); }
  // The pointer to (x, y) of the window, once a frame after the move is recorded.
  void move_to(int x, int y) {
    const std::size_t before = frames_now();
    s.gui.run({"xdotool", "mousemove", "--window", s.window, std::to_string(x), std::to_string(y)});
    ASSERT_TRUE(korv_test::wait_until([&] { return frames_now() > before; }, 10s)) << "no frame after a move";
  }
  // The frames recorded from frame `from` on.
  std::vector<korv_test::FrameTime> frames_from(std::size_t from) const {
    auto frames = korv_test::read_frame_times(times);
    frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(std::min(from, frames.size())));
    return frames;
  }
};

TEST(GuiMbMapTable, AnUnchangedTableIsShownAsOneImageAndARowPointedAtIsDrawnAlone) {
  TableSession t;
  t.open();
  if (HasFatalFailure()) return;
  auto& gui = t.s.gui;
  const auto trace = gui.trace();
  const RowGlyphs table = row_glyphs(trace);
  ASSERT_GE(table.rows, 20u) << read_file(gui.ui_trace_file());
  const auto* status = korv_test::find_trace_text(trace, "0 problems");
  ASSERT_NE(status, nullptr) << read_file(gui.ui_trace_file());

  // The pointer to and fro over the status bar: the table is what it was.
  std::size_t from = t.frames_now();
  for (int i = 0; i < 12; ++i) {
    t.move_to(status->centre_x() + 30 * (i % 2), status->centre_y());
    if (HasFatalFailure()) return;
  }
  const auto still = t.frames_from(from);
  ASSERT_FALSE(still.empty());
  ASSERT_GE(still.front().vertices, 0) << "the frame record has no vertices";
  const long steady = median_vertices(still);
  EXPECT_LT(steady, static_cast<long>(table.vertices))
      << "the frames draw more vertices than the glyphs of the " << table.rows << " rows in view ("
      << table.vertices << "): " << vertices_text(still);

  // Down the label column a row a move: each frame draws the row left and the row pointed at.
  const auto* first = korv_test::find_text_on_row(trace, "reg_2", "Register 2");
  ASSERT_NE(first, nullptr) << read_file(gui.ui_trace_file());
  t.move_to(first->centre_x(), first->centre_y());
  if (HasFatalFailure()) return;
  from = t.frames_from(0).size();
  for (int row = 3; row < 10; ++row) {
    t.move_to(first->centre_x(), first->centre_y() + 24 * (row - 2));
    if (HasFatalFailure()) return;
  }
  const long a_row = static_cast<long>(table.vertices / table.rows);
  const auto pointed = t.frames_from(from);
  for (const auto& f : pointed)
    EXPECT_LE(f.vertices, steady + 2 * a_row + 400)
        << "a frame of the pointer moving over the rows draws more than two rows (" << a_row
        << " vertices each) over the still table's " << steady << ": " << vertices_text(pointed);
  gui.program().stop(10s);
}

TEST(GuiMbMapTable, TheSelectionMovedToTheNextRowLeavesTheFirstRowsBandAsTheOthers) {
  TableSession t;
  t.open();
  if (HasFatalFailure()) return;
  auto& gui = t.s.gui;
  // The order column holds a dash for a one-word register: a click there selects the row. The
  // band is read right of the dash, where no text is.
  const auto trace = gui.trace();
  const auto* dash4 = korv_test::find_text_on_row(trace, "reg_4", "\u2014");
  const auto* dash5 = korv_test::find_text_on_row(trace, "reg_5", "\u2014");
  const auto* dash9 = korv_test::find_text_on_row(trace, "reg_9", "\u2014");
  ASSERT_TRUE(dash4 && dash5 && dash9) << read_file(gui.ui_trace_file());
  const auto band = [](const fs::path& shot, const korv_test::TraceText& dash) {
    return korv_test::png_pixel(shot, static_cast<int>(dash.x + dash.w) + 24, dash.centre_y());
  };

  ASSERT_TRUE(gui.click_on(t.s.window, *dash4));
  std::string selected, ground;
  const auto shows_selected = [&](const fs::path& shot) {
    selected = band(shot, *dash4);
    ground = band(shot, *dash9);
    return !selected.empty() && selected != ground;
  };
  const auto first = korv_test::screenshot_when(gui, t.s.window, "gui_mb_map_table_selected", shows_selected);
  ASSERT_NE(selected, ground) << "the selected row's band looks like the others: " << first;

  ASSERT_TRUE(gui.click_on(t.s.window, *dash5));
  // Onto the status bar, so the first row is neither selected nor pointed at.
  const auto* status = korv_test::find_trace_text(trace, "0 problems");
  ASSERT_NE(status, nullptr) << read_file(gui.ui_trace_file());
  t.move_to(status->centre_x(), status->centre_y());
  if (HasFatalFailure()) return;
  std::string left, now;
  const auto second = korv_test::screenshot_when(gui, t.s.window, "gui_mb_map_table_moved", [&](const fs::path& shot) {
    left = band(shot, *dash4);
    now = band(shot, *dash5);
    return now == selected && left == band(shot, *dash9);
  });
  EXPECT_EQ(now, selected) << "the row selected second does not show the selection: " << second;
  EXPECT_EQ(left, ground) << "the row selected first still shows it: " << second;
  gui.program().stop(10s);
}

TEST(GuiMbMapTable, ASecondMapsTableTakesTheTextureOfTheFirstOneLeftUnseen) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator maps fresh pages of its own for what is freed";
#endif
  // A texture the GL driver makes for a table's image is zeroed on the GUI thread, a page fault
  // a page (about a thousand for this window): the first map's table takes the one the window's
  // first frame made, and the second map's the first one's, which is not shown while the second
  // map's tab is.
  TableSession t;
  t.start();
  if (HasFatalFailure()) return;
  auto& gui = t.s.gui;
  const std::size_t from = t.frames_now();
  t.open_map("table.mbmap.json", "reg_12");
  if (HasFatalFailure()) return;
  t.open_map("other.mbmap.json", "other_12");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(gui.click_text(t.s.window, "table.mbmap.json", 60s, "tab")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("reg_12", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(t.s.window, "other.mbmap.json", 60s, "tab")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("other_12", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_frame_after(gui.frame_mark()));
  const auto frames = t.frames_from(from);
  std::string all;
  long most = 0;
  for (const auto& f : frames) {
    all += std::to_string(f.faults) + " ";
    most = std::max(most, f.faults);
  }
  EXPECT_LE(most, 256) << "faults a frame from the first map's open on: " << all;
  gui.program().stop(10s);
}

}  // namespace
