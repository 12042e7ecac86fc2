// Values of the kinds a number text or an export could lose, in the real OPC UA front end under
// Xvfb against the node-opcua plant (ua-server.mjs --workbench --kinds): a small Double and
// large Float and Double values read in the tags grid, the DataValue panel and the node page,
// a write of an infinite Double from its own prefill, and the history of Int64, UInt64 and
// DateTime variables exported as CSV and read back by Python's csv module.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include <fmt/format.h>

#include "gui_opcua.hpp"
#include "korv_test/process.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_opcua;
using korv_test::read_file;

// How many texts of the latest trace, fields left out, are `text` itself.
std::size_t shown_count(const korv_test::GuiSession& gui, std::string_view text) {
  std::size_t n = 0;
  for (const auto& t : gui.trace())
    if (t.role != "field" && t.text == text) ++n;
  return n;
}

TEST(GuiOpcuaKinds, SmallDoubleNeverReadsAsZero) {
  ConnectedPlant plant({"--kinds"});
  plant.tags = {{"p101.small", "Small", ""}};
  ASSERT_EQ(plant.start(), "");
  auto& gui = plant.gui;
  const std::string& window = plant.window;

  // The tags grid's cell, then the item details with the DataValue panel.
  ASSERT_EQ(click_project_tag(gui, window, "Small"), "") << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("0.0042", 60s, "cell")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("DataValue", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until([&] { return shown_count(gui, "0.0042") >= 2; }, 60s))
      << read_file(gui.ui_trace_file());
  EXPECT_EQ(shown_count(gui, "0.00"), 0u) << read_file(gui.ui_trace_file());

  // The node page's Value row.
  ASSERT_TRUE(gui.click_text(window, "Open node", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("attributes", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until([&] { return shown_count(gui, "0.0042") >= 1; }, 60s))
      << read_file(gui.ui_trace_file());
  EXPECT_EQ(shown_count(gui, "0.00"), 0u) << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_kinds_small");
}

// A Float of 3e38 and a Double of 6.02214076e23 read as their shortest digits in exponent
// form, in the tags grid, the DataValue panel and on the node page, never as every binary digit
// with two decimals.
TEST(GuiOpcuaKinds, LargeFloatsReadInExponentForm) {
  ConnectedPlant plant({"--kinds"});
  plant.tags = {{"p101.huge", "Huge", ""}, {"p101.avogadro", "Avogadro", ""}};
  ASSERT_EQ(plant.start(), "");
  auto& gui = plant.gui;
  const std::string& window = plant.window;

  struct Case {
    const char* tag;
    const char* text;
  };
  for (const Case& c : {Case{"Huge", "3e38"}, Case{"Avogadro", "6.02214076e23"}}) {
    SCOPED_TRACE(c.tag);
    ASSERT_EQ(click_project_tag(gui, window, c.tag), "") << read_file(gui.ui_trace_file());
    // The grid's cell starts with the exponent form's digits (cut at its edge when narrow).
    const auto cell = text_starting(gui, std::string(c.text).substr(0, 4), "cell", 60s);
    EXPECT_TRUE(cell) << read_file(gui.ui_trace_file());
    EXPECT_TRUE(gui.wait_for_text("DataValue", 60s)) << read_file(gui.ui_trace_file());
    EXPECT_TRUE(korv_test::wait_until([&] { return shown_count(gui, c.text) >= 1; }, 60s))
        << read_file(gui.ui_trace_file());
    EXPECT_FALSE(trace_contains(gui, "000,000,")) << read_file(gui.ui_trace_file());
    ASSERT_TRUE(gui.click_text(window, "Open node", 60s)) << read_file(gui.ui_trace_file());
    EXPECT_TRUE(gui.wait_for_text("attributes", 60s)) << read_file(gui.ui_trace_file());
    EXPECT_TRUE(korv_test::wait_until([&] { return shown_count(gui, c.text) >= 1; }, 60s))
        << read_file(gui.ui_trace_file());
    EXPECT_FALSE(trace_contains(gui, "000,000,")) << read_file(gui.ui_trace_file());
  }
  gui.screenshot(window, "gui_opcua_kinds_large");
}

// A Double of -Infinity: its write field is prefilled "-Infinity" and takes it, "inf" and "NaN"
// as a value; "inf" written is verified.
TEST(GuiOpcuaKinds, AnInfiniteValuesWriteFieldTakesItsOwnPrefill) {
  ConnectedPlant plant({"--kinds"});
  plant.safety = R"({"confirm_writes": false})";
  plant.tags = {{"p101.neginf", "NegInf", ""}};
  ASSERT_EQ(plant.start(), "");
  auto& gui = plant.gui;
  const std::string& window = plant.window;

  ASSERT_EQ(click_project_tag(gui, window, "NegInf"), "") << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Write", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("-Infinity", 60s, "field")) << read_file(gui.ui_trace_file());
  // A text that is no number is refused; each word for a value that is not finite is taken.
  std::string shown = "-Infinity";
  // (" -Infinity" is typed with its blank: a leading "-" would be taken as an option of xdotool.)
  for (const char* text : {"abc", "NaN", "abc", " -Infinity", "abc", "inf"}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(type_into(gui, window, shown, text, false)) << read_file(gui.ui_trace_file());
    ASSERT_TRUE(gui.wait_for_text(text, 20s, "field")) << read_file(gui.ui_trace_file());
    shown = text;
    const bool refused = std::string_view(text) == "abc";
    EXPECT_TRUE(korv_test::wait_until([&] { return trace_contains(gui, "Not a number") == refused; }, 20s))
        << read_file(gui.ui_trace_file());
  }
  ASSERT_TRUE(korv_test::window_keys(gui, window, {"key", "Return"}));
  EXPECT_TRUE(wait_log(plant.log, {"\"service\":\"Write\"", "Line1.P101.NegInf"})) << read_file(plant.log);
  EXPECT_TRUE(wait_contains(gui, "NegInf written and verified")) << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_kinds_infinite_write");
}

// A signal of ±0.004 charted from the Project tags page: the Y axis ticks follow its range
// (-0.005, 0.000, 0.005) and the legend's now, min, avg and max keep to that precision, never
// a 17-digit text.
TEST(GuiOpcuaKinds, ASmallSignalsChartReadsAtItsScale) {
  ConnectedPlant plant({"--kinds"});
  plant.tags = {{"p101.wobble", "Wobble", ""}};
  ASSERT_EQ(plant.start(), "");
  auto& gui = plant.gui;
  const std::string& window = plant.window;
  ASSERT_TRUE(gui.click_text(window, "Project tags", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(window, "Chart", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("avg", 60s)) << read_file(gui.ui_trace_file());
  // A whole period of the signal charted: the axis spans -0.005 to 0.005.
  EXPECT_TRUE(korv_test::wait_until(
      [&] { return gui.wait_for_text("0.005", 0s).has_value() && gui.wait_for_text("-0.005", 0s).has_value(); }, 60s))
      << read_file(gui.ui_trace_file());
  // No figure or tick is longer than "-0.000021".
  const auto long_number = [&]() -> std::optional<std::string> {
    for (const auto& t : gui.trace()) {
      const std::string_view text = t.text;
      const std::size_t digits = text.find_first_not_of("-0123456789.e");
      if (digits == std::string_view::npos && text.find('.') != std::string_view::npos && text.size() > 9)
        return std::string(text);
    }
    return std::nullopt;
  };
  EXPECT_EQ(long_number(), std::nullopt) << read_file(gui.ui_trace_file());
  EXPECT_FALSE(gui.wait_for_text("0.01", 0s)) << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_kinds_small_chart");
}

// The picture's pixels, row by row, three bytes each; none when it cannot be read.
struct Picture {
  int width = 0, height = 0;
  std::string rgb;
  std::array<int, 3> at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return {static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]), static_cast<unsigned char>(rgb[i + 2])};
  }
};
Picture picture_of(const std::filesystem::path& png) {
  Picture p;
  const auto size = korv_test::run_capture({"identify", "-format", "%w %h", png.string()});
  if (std::sscanf(size.out.c_str(), "%d %d", &p.width, &p.height) != 2) return {};
  p.rgb = korv_test::run_capture({"convert", png.string(), "-depth", "8", "rgb:-"}).out;
  if (p.rgb.size() != static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 3) return {};
  return p;
}

// A history of values within ±0.004: the table and the Selected panel show a value as the node
// page does (-0.0032353191964947722, not -0.0032), and the chart's line for the selected value
// is one pixel column of the accent's blue.
TEST(GuiOpcuaKinds, SmallHistoryValuesReadWholeAndTheSelectionIsOneColumn) {
  ConnectedPlant plant({"--kinds"});
  ASSERT_EQ(plant.start(), "");
  auto& gui = plant.gui;
  const std::string& window = plant.window;
  ASSERT_TRUE(gui.click_text(window, "History", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Nothing to chart", 60s)) << read_file(gui.ui_trace_file());
  std::optional<korv_test::TraceText> field;
  korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.role == "field" && t.text.find("Line1.P101.") != std::string::npos) field = t;
        return field.has_value();
      },
      60s);
  ASSERT_TRUE(field) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::edit_text(gui, window, *field, "nsu=urn:korvel:test:plant;s=Line1.P101.Drift", 0, 0, false))
      << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::window_keys(gui, window, {"key", "Return"}));
  // The cell holds every digit (cut at its edge, whole in its tooltip); the Selected panel too.
  const auto cell = text_starting(gui, "-0.0032", "cell", 60s);
  ASSERT_TRUE(cell) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(cell->text.starts_with("-0.00323531919")) << cell->text;
  ASSERT_TRUE(gui.click_at(window, cell->centre_x(), cell->centre_y()));
  EXPECT_TRUE(korv_test::wait_until([&] { return shown_count(gui, "-0.0032353191964947722") >= 1; }, 60s))
      << read_file(gui.ui_trace_file());

  // A value in the middle of the plot selected.
  const auto middle = text_starting(gui, "0.0039", "cell", 60s);
  ASSERT_TRUE(middle) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_at(window, middle->centre_x(), middle->centre_y()));
  ASSERT_TRUE(korv_test::wait_until([&] { return shown_count(gui, "0.0039") >= 2; }, 60s))
      << read_file(gui.ui_trace_file());
  gui.run({"xdotool", "mousemove", "--sync", "--window", window, "5", "5"});

  // The selection line: the one column whose blue runs down the plot, its neighbours without it.
  struct Column {
    int x = -1, count = 0;
  };
  Column line;
  int left = 0, right = 0;
  std::string colour;
  const auto shot = korv_test::screenshot_when(gui, window, "gui_opcua_kinds_history_selection",
                                               [&](const std::filesystem::path& png) {
    const Picture p = picture_of(png);
    if (p.width == 0) return false;
    std::vector<int> blue(static_cast<std::size_t>(p.width), 0);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const auto c = p.at(x, y);
        if (c[2] - c[0] > 80 && c[2] - c[1] > 30) ++blue[static_cast<std::size_t>(x)];
      }
    line = {};
    for (int x = 1; x + 1 < p.width; ++x)
      if (blue[static_cast<std::size_t>(x)] > line.count) line = {x, blue[static_cast<std::size_t>(x)]};
    if (line.x < 0) return false;
    left = blue[static_cast<std::size_t>(line.x - 1)];
    right = blue[static_cast<std::size_t>(line.x + 1)];
    // Its colour halfway down its blue run.
    std::vector<int> ys;
    for (int y = 0; y < p.height; ++y) {
      const auto c = p.at(line.x, y);
      if (c[2] - c[0] > 80 && c[2] - c[1] > 30) ys.push_back(y);
    }
    const auto c = p.at(line.x, ys.empty() ? 0 : ys[ys.size() / 2]);
    colour = fmt::format("{:02X}{:02X}{:02X}", c[0], c[1], c[2]);
    return line.count >= 80;
  });
  EXPECT_GE(line.count, 80) << shot << " " << colour;
  // The accent #3574F0 at 55 % over the window's #1E1F22.
  EXPECT_EQ(colour, "2B4E93") << shot;
  EXPECT_LT(left * 4, line.count) << shot;
  EXPECT_LT(right * 4, line.count) << shot;
}

// A Double[4] in the item details: the Write section's Variant preview and the "Writes this
// session" line after a write stay inside the window, wrapped where they are long.
TEST(GuiOpcuaKinds, TheWriteSectionsLongLinesStayInTheWindow) {
  ConnectedPlant plant({"--kinds"});
  plant.safety = R"({"confirm_writes": false})";
  plant.tags = {{"p101.quad", "Quad", ""}};
  ASSERT_EQ(plant.start(), "");
  auto& gui = plant.gui;
  const std::string& window = plant.window;
  ASSERT_EQ(click_project_tag(gui, window, "Quad"), "") << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Write", 60s)) << read_file(gui.ui_trace_file());
  auto field = text_starting(gui, "0.1, 1234.5678", "field", 60s);
  ASSERT_TRUE(field) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(wait_contains(gui, "Double[4]", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(type_into_field(gui, window, *field, "0.25, 1234.5678, -0.004, 6.02214076e23", true))
      << read_file(gui.ui_trace_file());
  ASSERT_TRUE(wait_log(plant.log, {"\"service\":\"Write\"", "Line1.P101.Quad"})) << read_file(plant.log);
  ASSERT_TRUE(gui.wait_for_text("Writes this session", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(wait_contains(gui, "Quad \u2192", 60s)) << read_file(gui.ui_trace_file());
  const auto shot = gui.screenshot(window, "gui_opcua_kinds_write_lines");
  const Picture p = picture_of(shot);
  ASSERT_GT(p.width, 0) << shot;
  for (const auto& t : gui.trace()) {
    const bool variant = t.text.starts_with("Variant ") && t.text.find("Double[4]") != std::string::npos;
    const bool written = t.text.find("Quad \u2192") != std::string::npos;
    if (variant || written) {
      EXPECT_LE(t.x + t.w, p.width) << t.text << " at x " << t.x << " w " << t.w;
    }
  }
}

TEST(GuiOpcuaKinds, HistoryExportKeepsSixtyFourBitIntegersAndDateTimes) {
  ConnectedPlant plant({"--kinds"});
  const auto csv = plant.gui.root() / "kinds.csv";
  plant.environment = stub_zenity(plant.gui, csv);
  ASSERT_EQ(plant.start(), "");
  auto& gui = plant.gui;
  const std::string& window = plant.window;

  ASSERT_TRUE(gui.click_text(window, "History", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Nothing to chart", 60s)) << read_file(gui.ui_trace_file());
  // The value column of every row, as Python's csv reads the file.
  const std::string values =
      "import csv,sys;r=list(csv.reader(open(sys.argv[1],newline='')));"
      "assert r[0]==['source_timestamp','value','status_code','status'];print('|'.join(x[1] for x in r[1:]))";
  struct Case {
    const char* node;
    const char* cell;    // how a value cell of the table that only this node's rows hold starts
    const char* values;  // the rows' values in the server's order
  };
  const Case cases[] = {
      {"BigI", "-9,007,199,254", "9007199254740993|-9007199254740993"},
      {"BigU", "18,446,744,073", "18446744073709551615|1"},
      {"Stamp", "DateTime", "2026-03-01T08:15:30.250Z|1999-12-31T23:59:59.999Z"},
  };
  std::string field_text = "Line1.P101.";  // the field holds a prefilled node of the pump
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    std::filesystem::remove(csv);
    std::optional<korv_test::TraceText> field;
    korv_test::wait_until(
        [&] {
          for (const auto& t : gui.trace())
            if (t.role == "field" && t.text.find(field_text) != std::string::npos) field = t;
          return field.has_value();
        },
        60s);
    ASSERT_TRUE(field) << read_file(gui.ui_trace_file());
    const std::string node = std::string("nsu=urn:korvel:test:plant;s=Line1.P101.") + c.node;
    ASSERT_TRUE(korv_test::edit_text(gui, window, *field, node, 0, 0, false)) << read_file(gui.ui_trace_file());
    field_text = node;
    EXPECT_TRUE(korv_test::window_keys(gui, window, {"key", "Return"}));
    EXPECT_TRUE(text_starting(gui, c.cell, "cell", 60s)) << read_file(gui.ui_trace_file());
    ASSERT_TRUE(gui.click_text(window, "Export CSV", 60s)) << read_file(gui.ui_trace_file());
    korv_test::RunResult read;
    EXPECT_TRUE(korv_test::wait_until(
        [&] {
          if (!std::filesystem::exists(csv)) return false;
          read = korv_test::run_capture({"/usr/bin/python3", "-c", values, csv.string()});
          return read.status.code == 0;
        },
        60s))
        << read.err << "\n" << read_file(gui.ui_trace_file());
    EXPECT_EQ(korv_test::first_line(read.out), c.values) << read_file(csv);
  }
}

}  // namespace
