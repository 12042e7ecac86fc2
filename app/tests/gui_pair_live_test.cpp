// A gateway pair of two tags on live Modbus TCP connections, made through the drawn pair dialog
// as a user makes it (Xvfb, openbox, xdotool): the pointer chooses the Source, the keys alone
// (Tab, Space, arrows, Enter) choose the Published tag and submit. The Gateway check then shows
// the two ends matching, and after a write to one peer's register, mismatching. Each end is
// pm_server (pymodbus) on loopback, stopped by its pid when the test ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "korv_test/gui_app.hpp"
#include "korv_test/mb_engine_probe.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace probe = mb::engine::probe;
using korv_test::read_file;

const std::string fixtures = std::string(KORVEL_SOURCE_DIR) + "/mb-ui/tests/fixtures";

// Both peers hold the bench controller's registers: unit 1's register 0 is 215, "21.5 °C"
// through the map, and register 20 is 200.
std::optional<probe::Peer> start_plc(const korv_test::TempDir& dir, const std::string& name) {
  return probe::start_peer({"/usr/bin/python3", probe::peers_dir() + "/pm_server.py", "--seed",
                            fixtures + "/bench-plc.seed.json", "tcp", "127.0.0.1:0"},
                           dir.path(), name);
}

std::string connection(const std::string& id, const std::string& name, int port) {
  return R"({"id":")" + id + R"(","name":")" + name + R"(","site":"Bench","color":"#3574F0",)"
         R"("transport":{"type":"tcp","host":"127.0.0.1","port":)" +
         std::to_string(port) +
         R"(},"timeout_ms":300,"interval_ms":500,"devices":[{"unit":1,"name":")" + name +
         R"( controller","map_file":"bench-plc.mbmap.json","interval_ms":500}]})";
}

// The project: a tag first that the dialog proposes as the source, then one on each connection.
constexpr std::string_view project_text =
    "# Korvel project\nversion: 1\nname: Bench pair\nsites:\n  - { id: bench, name: Bench }\ntags:\n"
    "  - id: a.setpoint\n    connection: plc-a\n    unit: 1\n    reg: 20\n"
    "  - id: a.room\n    connection: plc-a\n    unit: 1\n    reg: 0\n"
    "  - id: b.room\n    connection: plc-b\n    unit: 1\n    reg: 0\n"
    "pairs: []\n";

// Where the trace marks the keyboard focus.
std::optional<korv_test::TraceText> focus_of(const std::vector<korv_test::TraceText>& texts) {
  for (const auto& t : texts)
    if (t.role == "focus") return t;
  return std::nullopt;
}

bool inside(const korv_test::TraceText& ring, const korv_test::TraceText& target) {
  return target.centre_x() >= ring.x && target.centre_x() <= ring.x + ring.w && target.centre_y() >= ring.y &&
         target.centre_y() <= ring.y + ring.h;
}

// The select on the row of a dialog caption, to its right: a tag id in the monospace face.
std::optional<korv_test::TraceText> select_on_row(const std::vector<korv_test::TraceText>& texts,
                                                  const std::string& caption) {
  const korv_test::TraceText* label = nullptr;
  for (const auto& t : texts)
    if (t.text == caption) label = &t;
  if (label == nullptr) return std::nullopt;
  for (const auto& t : texts)
    if (t.role == "button" && t.font == "monospace" && !t.text.empty() && t.x > label->x + label->w &&
        std::abs(t.centre_y() - label->centre_y()) <= 4)
      return t;
  return std::nullopt;
}

class GuiPairLive : public ::testing::Test {
 protected:
  // One key to the window, then the frames after it; true when `moved` then holds, a key the
  // program lost under load being pressed again.
  bool key_until(const std::string& key, const std::function<bool()>& moved) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      const auto mark = gui.frame_mark();
      if (!korv_test::window_keys(gui, window, {"key", key})) return false;
      gui.wait_for_frame_after(mark);
      if (korv_test::wait_until(moved, 10s)) return true;
    }
    return false;
  }
  // Presses `key` until the focus ring stands on what `target` finds, at most `limit` times.
  bool key_to(const std::string& key, int limit,
              const std::function<std::optional<korv_test::TraceText>(const std::vector<korv_test::TraceText>&)>& target) {
    for (int i = 0; i < limit; ++i) {
      const auto texts = gui.trace();
      const auto ring = focus_of(texts);
      const auto on = target(texts);
      if (ring && on && inside(*ring, *on)) return true;
      const auto before = ring ? std::optional<std::pair<double, double>>({ring->x, ring->y}) : std::nullopt;
      key_until(key, [&] {
        const auto now = focus_of(gui.trace());
        return (now ? std::optional<std::pair<double, double>>({now->x, now->y}) : std::nullopt) != before;
      });
    }
    return false;
  }
  // The open list's row `text`.
  static std::optional<korv_test::TraceText> row(const std::vector<korv_test::TraceText>& texts,
                                                 const std::string& text) {
    for (const auto& t : texts)
      if (t.role == "menu-item" && t.text == text) return t;
    return std::nullopt;
  }
  // The text `text` on the Gateway check's row of pair `pair`.
  std::optional<korv_test::TraceText> on_pair_row(const std::string& pair, const std::string& text) const {
    const auto texts = gui.trace();
    for (const auto& label : texts) {
      if (label.text != pair) continue;
      for (const auto& t : texts)
        if (t.text == text && std::abs(t.centre_y() - label.centre_y()) <= 4) return t;
    }
    return std::nullopt;
  }
  std::string duplicate_ids() const {
    std::string out;
    for (const auto& t : gui.trace())
      if (t.role == "duplicate-id") out += "id " + std::to_string(t.id.value_or(0)) + "\n";
    return out;
  }

  korv_test::TempDir peers{"gui-pair-live"};
  korv_test::GuiSession gui{{.window_manager = true, .ui_trace = true}};
  std::string window;
};

TEST_F(GuiPairLive, APairOfTwoLiveTagsMatchesAndMismatchesAfterAWrite) {
  auto plc_a = start_plc(peers, "plc-a");
  ASSERT_TRUE(plc_a);
  auto plc_b = start_plc(peers, "plc-b");
  ASSERT_TRUE(plc_b);
  const auto modbus = gui.config_dir() / "modbus";
  fs::create_directories(modbus / "maps");
  fs::copy_file(fixtures + "/bench-plc.mbmap.json", modbus / "maps" / "bench-plc.mbmap.json");
  korv_test::write_file(modbus / "connections.json", "[" + connection("plc-a", "Line A", plc_a->port()) + "," +
                                                         connection("plc-b", "Line B", plc_b->port()) + "]");
  const auto project = gui.root() / "bench.korv.yaml";
  korv_test::write_file(project, project_text);
  gui.write_settings(R"({"window": [1800, 1000], "side_width": 260, "last_project": ")" + project.string() + "\"}");
  auto opened = korv_test::open_korvel(gui, {}, "Search devices, nodes, topics, tags", 60s);
  ASSERT_TRUE(opened) << opened.error();
  window = *opened;
  // Each connection opened as a user opens it, by its device from the palette: it connects.
  for (const char* device : {"unit 1 Line A controller", "unit 1 Line B controller"}) {
    ASSERT_TRUE(korv_test::run_palette_entry(gui, window, device)) << read_file(gui.ui_trace_file());
    ASSERT_TRUE(korv_test::wait_until(
        [&] {
          for (const auto& t : gui.trace())
            if (t.role == "tab" && t.text.find(device + 7) != std::string::npos) return true;
          return false;
        },
        60s))
        << device << "\n"
        << read_file(gui.ui_trace_file());
  }

  ASSERT_TRUE(korv_test::run_palette_entry(gui, window, "Add pair")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_settled_text("Published", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_EQ(duplicate_ids(), "");

  // The Source by the pointer: a click on its select, a click on the row.
  std::optional<korv_test::TraceText> source;
  korv_test::wait_until([&] { return (source = select_on_row(gui.trace(), "Source")).has_value(); }, 60s);
  ASSERT_TRUE(source) << read_file(gui.ui_trace_file());
  ASSERT_EQ(source->text, "a.setpoint");
  ASSERT_TRUE(gui.click_on(window, *source)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("b.room", 60s, "menu-item")) << read_file(gui.ui_trace_file());
  EXPECT_EQ(duplicate_ids(), "");
  ASSERT_TRUE(gui.click_text(window, "a.room", 60s, "menu-item")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        const auto texts = gui.trace();
        const auto now = select_on_row(texts, "Source");
        return now && now->text == "a.room" && !row(texts, "b.room");
      },
      60s))
      << read_file(gui.ui_trace_file());

  // The Published tag by the keys alone: Tab onto its select, Space opens the list, Down
  // moves the focus to the row, Enter chooses it.
  ASSERT_TRUE(korv_test::window_keys(gui, window, {"mousemove", "--window", window, "1700", "960"}));
  ASSERT_TRUE(key_to("Tab", 20, [](const auto& texts) { return select_on_row(texts, "Published"); }))
      << read_file(gui.ui_trace_file());
  ASSERT_TRUE(key_until("space", [&] { return row(gui.trace(), "b.room").has_value(); }))
      << "Space did not open the Published list\n"
      << read_file(gui.ui_trace_file());
  EXPECT_EQ(duplicate_ids(), "");
  ASSERT_TRUE(key_to("Down", 10, [](const auto& texts) { return row(texts, "b.room"); }))
      << read_file(gui.ui_trace_file());
  ASSERT_TRUE(key_until("Return", [&] {
    const auto texts = gui.trace();
    const auto now = select_on_row(texts, "Published");
    return now && now->text == "b.room" && !row(texts, "b.room");
  })) << read_file(gui.ui_trace_file());
  {
    const auto texts = gui.trace();
    const auto now = select_on_row(texts, "Source");
    ASSERT_TRUE(now && now->text == "a.room") << read_file(gui.ui_trace_file());
  }

  // Tab to Add pair, Space submits.
  ASSERT_TRUE(key_to("Tab", 20, [](const auto& texts) -> std::optional<korv_test::TraceText> {
    // The dialog's footer is drawn after the page behind it, which may show an "Add pair" too.
    std::optional<korv_test::TraceText> last;
    for (const auto& t : texts)
      if (t.text == "Add pair" && t.role == "button") last = t;
    return last;
  })) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::window_keys(gui, window, {"key", "space"}));
  EXPECT_TRUE(gui.wait_for_text("a.room \xE2\x86\x92 b.room \xC2\xB7 Ctrl S saves the project", 60s))
      << read_file(gui.ui_trace_file());
  ASSERT_TRUE(
      gui.wait_for_text_gone("The gateway check compares the published tag with what the source held lately.", 60s))
      << "the dialog stayed open";

  // The Gateway check: both ends read 21.5, so the pair matches.
  EXPECT_TRUE(korv_test::wait_until([&] { return on_pair_row("a.room.pair", "match").has_value(); }, 60s))
      << read_file(gui.ui_trace_file());
  EXPECT_EQ(duplicate_ids(), "");

  // A write to the published end's register at its peer: the check turns to a mismatch.
  const std::string script = "from pymodbus.client import ModbusTcpClient\n"
                             "c = ModbusTcpClient('127.0.0.1', port=" +
                             std::to_string(plc_b->port()) +
                             ")\n"
                             "c.connect()\n"
                             "r = c.write_register(0, 300, slave=1)\n"
                             "print('error' if r.isError() else 'written')\n"
                             "c.close()\n";
  const auto wrote = korv_test::run_capture({"/usr/bin/python3", "-c", script});
  ASSERT_EQ(korv_test::first_line(wrote.out), "written") << wrote.out << wrote.err;
  EXPECT_TRUE(korv_test::wait_until([&] { return on_pair_row("a.room.pair", "mismatch").has_value(); }, 60s))
      << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.text.starts_with("1 of 1 pairs disagree.")) return true;
        return false;
      },
      60s))
      << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_pair_live");
  gui.program().stop(10s);
}

}  // namespace
