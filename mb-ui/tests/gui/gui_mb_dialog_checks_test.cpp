// The Modbus connection dialog in the program under Xvfb, refusing what is wrong: Save with an
// empty name, then a port of 70000, write nothing; "Delete connection…" asks first, and only
// "Delete" removes the entry from connections.json, while Cancel, Escape and the backdrop leave
// the file byte for byte as it was.
#include <gtest/gtest.h>

#include <thread>

#include "mb_dialog_gui.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;
using mb_gui::open_modbus_form;
using mb_gui::type_into;

// The explorer's row of a connection: its name and protocol badge, in the left column.
std::optional<korv_test::TraceText> explorer_row(const korv_test::GuiSession& gui, const std::string& name) {
  std::optional<korv_test::TraceText> found;
  korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.text.starts_with(name) && t.text.size() <= name.size() + 2 && t.x < 340) found = t;
        return found.has_value();
      },
      60s);
  return found;
}

// Opens the explorer row's menu on `name` and picks "Delete connection…".
bool ask_delete(korv_test::GuiSession& gui, const std::string& window, const std::string& name) {
  auto row = explorer_row(gui, name);
  if (!row) return false;
  if (!gui.click_on(window, *row, 0, 0, 60s, 3)) return false;
  if (!gui.click_text(window, "Delete connection\xE2\x80\xA6")) return false;
  return gui.wait_for_text("Delete connection").has_value() && gui.wait_for_text("Delete").has_value();
}

}  // namespace

TEST(GuiMbDialogChecks, FaultsAreShownAndNothingIsWritten) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = korv_test::open_korvel(gui, {}, "Bench", 60s);
  ASSERT_TRUE(window) << window.error();
  const auto file = gui.config_dir() / "modbus" / "connections.json";
  const std::string before = read_file(file);
  ASSERT_FALSE(before.empty());

  ASSERT_TRUE(open_modbus_form(gui, *window)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "Save", 60s, "button")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Give the connection a name.")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Cold rooms, line B"));  // General stays shown, its Name field empty
  EXPECT_EQ(read_file(file), before);

  // A name, Modbus TCP, a host and port 70000.
  ASSERT_TRUE(type_into(gui, *window, "Cold rooms, line B", "hint", "LineX"));
  ASSERT_TRUE(gui.click_text(*window, "Modbus TCP"));
  ASSERT_TRUE(gui.click_text(*window, "Network")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(type_into(gui, *window, "192.168.50.10", "hint", "127.0.0.1")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(type_into(gui, *window, "502", "field", "70000")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "Save", 60s, "button"));
  ASSERT_TRUE(gui.wait_for_text("Port is 1\xE2\x80\x93" "65535.")) << read_file(gui.ui_trace_file());
  EXPECT_EQ(read_file(file), before);
  ASSERT_TRUE(gui.click_text(*window, "Cancel", 60s, "button"));
  ASSERT_TRUE(gui.wait_for_text_gone("Port is 1\xE2\x80\x93" "65535."));
  EXPECT_EQ(read_file(file), before);
}

TEST(GuiMbDialogChecks, DeleteAsksFirst) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = korv_test::open_korvel(gui, {}, "Bench", 60s);
  ASSERT_TRUE(window) << window.error();
  const auto file = gui.config_dir() / "modbus" / "connections.json";
  const std::string before = read_file(file);

  // The Bench site opened in the explorer, then Cancel, Escape and the backdrop keep the file.
  ASSERT_TRUE(gui.click_text(*window, "Bench"));  // the sites start folded
  for (int how = 0; how < 3; ++how) {
    SCOPED_TRACE(how);
    ASSERT_TRUE(ask_delete(gui, *window, "Simulator over TCP")) << read_file(gui.ui_trace_file());
    if (how == 0) {
      ASSERT_TRUE(gui.click_text(*window, "Cancel", 60s, "button"));
    } else if (how == 1) {
      korv_test::window_keys(gui, *window, {"key", "Escape"});
    } else {
      gui.click_at(*window, 5, 300);
    }
    ASSERT_TRUE(gui.wait_for_text_gone("Delete connection")) << read_file(gui.ui_trace_file());
    EXPECT_EQ(read_file(file), before);
  }

  ASSERT_TRUE(ask_delete(gui, *window, "Simulator over TCP")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "Delete", 60s, "button")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until(
      [&] { return korv_test::jq(file, "[.[].id]") == "[\"mbsim\"]"; }, 10s))
      << read_file(file);
}

namespace {

// The serial line's Framing control fills its column: its four keys spread over the column's
// width (the column starts at "Framing" and ends where the form's right column ends), the last
// one ending near the column's right edge.
TEST(GuiMbDialogChecks, TheFramingControlIsAsWideAsItsColumn) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = korv_test::open_korvel(gui, {}, "Bench", 60s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(open_modbus_form(gui, *window)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "Serial port")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_settled_text("8N2")) << read_file(gui.ui_trace_file());
  const auto trace = gui.trace();
  const auto* baud = korv_test::find_trace_text(trace, "Baud rate");
  const auto* framing = korv_test::find_trace_text(trace, "Framing");
  const auto* first = korv_test::find_trace_text(trace, "8N1");
  const auto* last = korv_test::find_trace_text(trace, "8N2");
  ASSERT_TRUE(baud && framing && first && last) << read_file(gui.ui_trace_file());
  // Two columns 14 pt apart, each as wide as the other.
  const double column = framing->x - baud->x - 14;
  const double right = framing->x + column;
  EXPECT_GT(last->centre_x() - first->centre_x(), 0.6 * column) << read_file(gui.ui_trace_file());
  EXPECT_LT(right - (last->x + last->w), 0.15 * column) << read_file(gui.ui_trace_file());
  EXPECT_LE(last->x + last->w, right) << read_file(gui.ui_trace_file());
  gui.program().stop(std::chrono::seconds(10));
}

}  // namespace
