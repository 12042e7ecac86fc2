// What the program shows under Xvfb when the link or the device fails it, against pymodbus: the
// Devices tab of a refused connection is the offline panel; a map register past the server's
// range shows the exception in its row and inspector, one banner and a problem, while the other
// reads stay fresh; a killed server is a lost link whose age counts, and values come back once
// the server is up again; an unreadable connections file is an error that names the kept file.
#include <nlohmann/json.hpp>

#include "korv_test/pm_log.hpp"
#include "korv_test/ports.hpp"
#include "mb_device_gui.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/severity.hpp"

namespace {

using namespace mb_device_gui;
using korv_test::read_file;

// The bench map with two holding registers past the 48 that unit 1 of the bench seed holds: the
// poll reads them in a block of their own, which the server refuses with exception 02.
void write_map_past_range(const korv_test::GuiSession& gui) {
  const auto map = gui.config_dir() / "modbus" / "maps" / "bench-plc.mbmap.json";
  auto json = nlohmann::json::parse(read_file(map));
  json["registers"].push_back({{"address", 100}, {"name", "past_end_a"}, {"type", "uint16"}});
  json["registers"].push_back({{"address", 101}, {"name", "past_end_b"}, {"type", "uint16"}});
  korv_test::write_file(map, json.dump(2));
}

// The icon-font text drawn on the same line as `text` (a grid cell) and left of it.
std::optional<std::string> glyph_left_of(const std::vector<korv_test::TraceText>& trace, std::string_view text) {
  const korv_test::TraceText* cell = nullptr;
  for (const auto& t : trace) {
    if (t.text == text && t.role == "cell") cell = &t;
  }
  if (!cell) return std::nullopt;
  for (const auto& t : trace) {
    if (t.font == "icons" && t.x < cell->x && std::abs(t.centre_y() - cell->centre_y()) <= 2 && cell->x - t.x < 120)
      return t.text;
  }
  return std::nullopt;
}

std::size_t count_of(const std::vector<korv_test::TraceText>& trace, std::string_view text) {
  std::size_t n = 0;
  for (const auto& t : trace) n += t.text == text;
  return n;
}

// A first number in a text after `prefix`, e.g. 12 from "Connection lost 12 s ago · retrying".
std::optional<int> seconds_after(std::string_view text, std::string_view prefix, std::string_view suffix) {
  if (!text.starts_with(prefix) || !text.ends_with(suffix)) return std::nullopt;
  const std::string_view middle = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
  if (middle.empty() || middle.size() > 3) return std::nullopt;
  int v = 0;
  for (char c : middle) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

TEST(GuiMbLinkFaults, TheDevicesTabOfARefusedConnectionIsTheOfflinePanel) {
  const int port = korv_test::free_port();
  ASSERT_NE(port, 0);
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  write_config(gui, port, 1000, false);
  auto window = korv_test::open_korvel(gui, {}, "Bench PLC", 60s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(gui.click_text(*window, "Bench PLC")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Devices", 60s)) << read_file(gui.ui_trace_file());
  const std::string headline = "Connection refused 127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(gui.wait_for_text(headline, 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_for_prefix(gui, "The last connect failed ", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Retry", 60s, "button")) << read_file(gui.ui_trace_file());
  EXPECT_FALSE(wait_for_prefix(gui, "", 1s, "not polled yet")) << "no healthy-looking grid behind the failure";
  ASSERT_TRUE(korv_test::click_until_shown(gui, *window, "Edit connection", "button", "Test connection"))
      << read_file(gui.ui_trace_file());
  gui.program().stop(10s);
}

TEST(GuiMbLinkFaults, ARefusedReadShowsItsExceptionOnceAndTheOtherReadsStayFresh) {
  Bench bench;
  ASSERT_TRUE(bench.start_server());
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  write_config(gui, bench.port, 1000, false);
  write_map_past_range(gui);
  auto window = korv_test::open_korvel(gui, {}, "Bench PLC", 60s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "unit 1 Bench controller")) << read_file(gui.ui_trace_file());

  // One banner names the refused block.
  ASSERT_TRUE(gui.wait_for_text("Unit 1 refuses a read.", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Read HR 100\u2013101 (2): exception 02 (Illegal data address). Its registers show the "
                                "exception; the other reads go on.",
                                60s))
      << read_file(gui.ui_trace_file());
  // Both registers of the refused block show the exception with the ban mark; a register of
  // another block is fresh.
  const std::string fresh(vantry::icon_glyph("check-circle-2").view());
  const std::string ban(vantry::icon_glyph("ban").view());
  EXPECT_TRUE(korv_test::wait_until(
      [&] {
        const auto trace = gui.trace();
        return glyph_left_of(trace, "past_end_a") == ban && glyph_left_of(trace, "past_end_b") == ban &&
               glyph_left_of(trace, "temp_room") == fresh && count_of(trace, "exception 02") >= 2;
      },
      60s))
      << read_file(gui.ui_trace_file());

  // The inspector of a refused register says so instead of "Not read yet.".
  ASSERT_TRUE(gui.click_text(*window, "past_end_a", 60s, "cell")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until(
      [&] {
        const auto trace = gui.trace();
        return count_of(trace, "exception 02 (Illegal data address)") >= 1 && count_of(trace, "Not read yet.") == 0;
      },
      60s))
      << read_file(gui.ui_trace_file());

  // Problems lists it: the status bar's count opens the list.
  ASSERT_TRUE(gui.click_text(*window, "1 problem", 60s, "status")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Read refused", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_for_prefix(gui, "Read HR 100\u2013101 (2): exception 02 (Illegal data address)", 60s))
      << read_file(gui.ui_trace_file());
  gui.program().stop(10s);
}

TEST(GuiMbLinkFaults, ALostLinkCountsItsAgeWhileRetryingAndValuesComeBack) {
  Bench bench;
  ASSERT_TRUE(bench.start_server());
  const int port = bench.port;
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  write_config(gui, port, 1000, false);
  auto window = korv_test::open_korvel(gui, {}, "Bench PLC", 60s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "unit 1 Bench controller")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(wait_for_prefix(gui, "Polling", 60s)) << read_file(gui.ui_trace_file());

  // The server goes away after the link was up: a lost link, retried, whose age counts.
  bench.server.reset();
  const auto lost_age = [&]() -> std::optional<int> {
    for (const auto& t : gui.trace())
      if (auto s = seconds_after(t.text, "Connection lost ", " s ago \u00B7 retrying")) return s;
    return std::nullopt;
  };
  std::optional<int> first;
  ASSERT_TRUE(korv_test::wait_until([&] { return (first = lost_age()).has_value(); }, 60s))
      << read_file(gui.ui_trace_file());
  EXPECT_FALSE(gui.wait_for_text("Not connected \u00B7 first connect failed", 1s));
  EXPECT_TRUE(korv_test::wait_until([&] { return lost_age().value_or(0) >= *first + 2; }, 60s))
      << "the age counts\n" << read_file(gui.ui_trace_file());
  // The banner's last try counts between the engine's tries too (the third waits 4 s).
  EXPECT_TRUE(wait_for_prefix(gui, "Last try 3 s ago", 60s)) << read_file(gui.ui_trace_file());

  // The server is back on the same port: the engine's next try connects and the polls go on.
  const std::size_t before = probe::read_pm_log(bench.log).size();
  ASSERT_TRUE(bench.start_server(port));
  EXPECT_TRUE(korv_test::wait_until([&] { return probe::read_pm_log(bench.log).size() > before; }, 60s));
  EXPECT_TRUE(wait_for_prefix(gui, "Polling", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until([&] { return !lost_age(); }, 60s)) << read_file(gui.ui_trace_file());
  gui.program().stop(10s);
}

TEST(GuiMbLinkFaults, AnUnreadableConnectionsFileIsAnErrorNamingTheKeptFileAndThePosition) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  const auto modbus = gui.config_dir() / "modbus";
  fs::create_directories(modbus);
  korv_test::write_file(modbus / "connections.json", "[\n  {\"id\": \"a\",\n");
  gui.write_settings(R"({"window": [1800, 1000], "side": "problems", "side_width": 640})");
  auto window = korv_test::open_korvel(gui, {}, "Saved Modbus connections could not be read", 60s);
  ASSERT_TRUE(window) << window.error();
  std::string kept;
  for (const auto& e : fs::directory_iterator(modbus))
    if (e.path().filename().string().starts_with("connections.json.broken-")) kept = e.path().filename().string();
  ASSERT_FALSE(kept.empty());
  EXPECT_TRUE(wait_for_prefix(gui, "", 60s, "Kept as " + kept)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_for_prefix(gui, "", 60s, "at line 3 column 0")) << read_file(gui.ui_trace_file());
  // The row's mark is the error's, on the title's line.
  const auto title = gui.wait_for_text("Saved Modbus connections could not be read", 60s);
  ASSERT_TRUE(title);
  const std::string error(vantry::severity_glyph(korv::Severity::error).view());
  bool marked = false;
  for (const auto& t : gui.trace())
    marked = marked || (t.font == "icons" && t.text == error && std::abs(t.centre_y() - title->centre_y()) <= 4);
  EXPECT_TRUE(marked) << read_file(gui.ui_trace_file());
  gui.program().stop(10s);
}

}  // namespace
