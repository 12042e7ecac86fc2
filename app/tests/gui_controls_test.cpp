// The kit's choice controls driven as a user drives them, through the real event path (Xvfb,
// openbox, xdotool clicks and keys), read back through the UI trace: the decoder page's modes
// and samples, the new-connection form, and the kit gallery's segmented control and select.
// On every frame a step shows, no two interactive elements share an id.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "korv_test/gui_app.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;

// The trace's lines marking an interactive item whose id an earlier one of its frame had.
std::string duplicate_ids(const korv_test::GuiSession& gui) {
  std::string out;
  for (const auto& t : gui.trace())
    if (t.role == "duplicate-id") out += "id " + std::to_string(t.id.value_or(0)) + " at y " + std::to_string(t.y) + "\n";
  return out;
}

// Waits for `text` in the trace: true, or false with the trace in the failure message.
::testing::AssertionResult shows(const korv_test::GuiSession& gui, std::string_view text, std::string_view role = {}) {
  if (gui.wait_for_text(text, 60s, role)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << text << "\" not shown\n" << read_file(gui.ui_trace_file());
}

// Where the trace marks the keyboard focus (its "focus" record), when it marks one.
std::optional<std::pair<double, double>> focus_at(const korv_test::GuiSession& gui) {
  for (const auto& t : gui.trace())
    if (t.role == "focus") return std::pair{t.x, t.y};
  return std::nullopt;
}

// Presses `key` `times` times, each once the last one has moved the focus: two presses that
// land in one frame count as one.
void keys(const korv_test::GuiSession& gui, const std::string& key, int times) {
  for (int i = 0; i < times; ++i) {
    const auto before = focus_at(gui);
    auto mark = gui.frame_mark();
    gui.run({"xdotool", "key", key});
    gui.wait_for_frame_after(mark);
    korv_test::wait_until([&] { return focus_at(gui) != before; }, std::chrono::seconds(10));
  }
}

// Moves the open list's keyboard focus onto its row `text` with Down and Up, as a user watching
// the highlight does: a key the program lost under load is pressed again. False when the focus
// does not reach the row.
bool focus_row(const korv_test::GuiSession& gui, const std::string& text) {
  for (int presses = 0; presses < 40; ++presses) {
    std::optional<korv_test::TraceText> focus, row;
    korv_test::wait_until([&] {
      focus.reset();
      row.reset();
      for (const auto& t : gui.trace()) {
        if (t.role == "focus") focus = t;
        if (t.role == "menu-item" && t.text == text) row = t;
      }
      return focus && row;
    }, std::chrono::seconds(10));
    if (!focus || !row) return false;
    const double centre = row->y + row->h / 2;
    if (centre >= focus->y && centre <= focus->y + focus->h) return true;
    keys(gui, centre > focus->y ? "Down" : "Up", 1);
  }
  return false;
}

// Moves the pointer off every list, so no row is highlighted by it, and lets the open list
// settle (it takes the keyboard focus a frame or two after it shows).
void pointer_away(const korv_test::GuiSession& gui, const std::string& window) {
  auto mark = gui.frame_mark();
  gui.run({"xdotool", "mousemove", "--sync", "--window", window, "700", "820"});
  gui.wait_for_frame_after(mark);
  gui.wait_for_frame_after(gui.frame_mark());
}

TEST(GuiControls, DecoderPageModesAndSamples) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = korv_test::open_korvel(gui, {}, "All 14 connections", 60s);
  ASSERT_TRUE(window) << window.error();
  korv_test::open_decoder_page(gui, *window);
  ASSERT_TRUE(gui.wait_for_text("45 bytes \xC2\xB7 detected Modbus RTU", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_EQ(duplicate_ids(gui), "");

  // The samples in the order of the list; the first is the seeded one.
  const std::vector<std::string> samples = {
      "Modbus: RTU response, unit 10 cold room", "Modbus: TCP response, unit 1 irrigation PLC",
      "Modbus: RTU exception 02, unit 30",       "Modbus: RTU request FC16, controller clock",
      "OPC UA: PublishResponse",                 "OPC UA: ReadRequest",
      "OPC UA: HEL",                             "OPC UA: ERR Bad_SecurityChecksFailed",
      "OPC UA: Truncated chunk",                 "MQTT: v5 PUBLISH QoS 1 with properties",
      "MQTT: CONNACK with properties",           "MQTT: SUBSCRIBE, shared, QoS 2",
      "MQTT: Sparkplug DDATA payload (protobuf)"};
  // Each sample chosen by a click on its row: the field then shows it.
  std::string current = samples[0];
  for (const auto& s : samples) {
    SCOPED_TRACE("click " + s);
    ASSERT_TRUE(gui.click_text(*window, current, 60s, "button")) << read_file(gui.ui_trace_file());
    ASSERT_TRUE(shows(gui, s, "menu-item"));
    EXPECT_EQ(duplicate_ids(gui), "");
    ASSERT_TRUE(gui.click_text(*window, s, 60s, "menu-item"));
    EXPECT_TRUE(shows(gui, s, "button"));
    EXPECT_TRUE(gui.wait_for_text_gone("pasted", 60s)) << "the list stayed open";
    current = s;
  }
  // And by the keyboard: the list opens on the current sample; Up and Down move, Enter chooses.
  std::size_t at = samples.size() - 1;
  for (std::size_t target : {0u, 5u, 2u, 12u, 7u}) {
    SCOPED_TRACE("Enter on " + samples[target]);
    ASSERT_TRUE(gui.click_text(*window, samples[at], 60s, "button")) << read_file(gui.ui_trace_file());
    ASSERT_TRUE(shows(gui, "pasted", "menu-item"));
    pointer_away(gui, *window);
    if (target > at) keys(gui, "Down", static_cast<int>(target - at));
    else keys(gui, "Up", static_cast<int>(at - target));
    ASSERT_TRUE(focus_row(gui, samples[target])) << read_file(gui.ui_trace_file());
    gui.run({"xdotool", "key", "Return"});
    EXPECT_TRUE(shows(gui, samples[target], "button"));
    EXPECT_TRUE(gui.wait_for_text_gone("pasted", 60s)) << "the list stayed open";
    at = target;
  }

  // Each mode clicked in turn becomes the current one: the caption loses "detected", and the
  // verdict or a row only that mode gives shows. The sample is a 30-byte MQTT 5 CONNACK.
  ASSERT_TRUE(gui.click_text(*window, samples[at], 60s, "button"));
  ASSERT_TRUE(gui.click_text(*window, "MQTT: CONNACK with properties", 60s, "menu-item"));
  ASSERT_TRUE(shows(gui, "30 bytes \xC2\xB7 detected MQTT 5"));
  struct Mode {
    const char* label;
    const char* caption;
    const char* shown;
  } modes[] = {
      {"Modbus RTU", "30 bytes", "RTU frame \xC2\xB7 CRC wrong"},
      {"Modbus TCP", "30 bytes", "MBAP length does not match the bytes"},
      {"OPC UA TCP", "30 bytes", "truncated: 30 of 4377 bytes"},
      {"MQTT 5", "30 bytes", "reason code:0x00"},
      {"MQTT 3.1.1", "30 bytes", "return code:0x00"},
      {"Sparkplug B payload", "30 bytes", "not a whole protobuf message"},
      {"Auto-detect", "30 bytes \xC2\xB7 detected MQTT 5", "reason code:0x00"},
  };
  for (const auto& m : modes) {
    SCOPED_TRACE(m.label);
    ASSERT_TRUE(gui.click_text(*window, m.label, 60s, "button"));
    EXPECT_TRUE(shows(gui, m.shown));
    EXPECT_TRUE(shows(gui, m.caption));
    EXPECT_EQ(duplicate_ids(gui), "");
  }
  gui.screenshot(*window, "gui_controls_decoder");
}

TEST(GuiControls, NewConnectionFormProtocolNameAndAddress) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = korv_test::open_korvel(gui, {}, "All 14 connections", 60s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(gui.click_text(*window, "New connection", 60s, "button"));
  // The chooser settles (it fades in) before its card is clicked.
  ASSERT_TRUE(shows(gui, "What does it speak? You can switch later in the dialog."));
  ASSERT_TRUE(korv_test::click_until_shown(gui, *window, "MQTT", "button", "New MQTT connection"));
  ASSERT_TRUE(shows(gui, "New MQTT connection"));
  EXPECT_EQ(duplicate_ids(gui), "");
  // The Protocol row switches (the dialog fades in too).
  ASSERT_TRUE(korv_test::click_until_shown(gui, *window, "OPC UA", "button", "New OPC UA connection"));
  ASSERT_TRUE(shows(gui, "New OPC UA connection"));
  ASSERT_TRUE(shows(gui, "opc.tcp://server.example.com:4840"));
  EXPECT_EQ(duplicate_ids(gui), "");
  // Name and Address typed apart stay apart.
  for (const auto& [hint, typed] : {std::pair{"Cold rooms, line B", "Line C panel"},
                                    std::pair{"opc.tcp://server.example.com:4840", "opc.tcp://10.0.0.5:4840"}}) {
    const auto field = gui.wait_for_text(hint, 60s);
    ASSERT_TRUE(field) << read_file(gui.ui_trace_file());
    ASSERT_TRUE(korv_test::edit_text(gui, *window, *field, typed, 0, 0, false)) << typed;
    ASSERT_TRUE(shows(gui, typed));
  }
  const auto trace = gui.trace();
  EXPECT_EQ(korv_test::find_trace_text(trace, "Line C panelopc.tcp://10.0.0.5:4840"), nullptr);
  EXPECT_EQ(korv_test::find_trace_text(trace, "opc.tcp://10.0.0.5:4840Line C panel"), nullptr);
  ASSERT_NE(korv_test::find_trace_text(trace, "Line C panel"), nullptr) << read_file(gui.ui_trace_file());
  EXPECT_EQ(duplicate_ids(gui), "");
  // Saved apart: the connection is named by its Name.
  ASSERT_TRUE(gui.click_text(*window, "Add connection", 60s));
  EXPECT_TRUE(gui.wait_for_text_gone("New OPC UA connection", 60s));
  EXPECT_TRUE(korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.role == "tree-row" && t.text.starts_with("Line C panel")) return true;
        return false;
      },
      60s))
      << read_file(gui.ui_trace_file());
  for (const auto& t : gui.trace()) EXPECT_FALSE(t.role == "tree-row" && t.text.starts_with("opc.tcp://")) << t.text;
}

TEST(GuiControls, KitGallerySegmentedAndSelect) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  gui.start({{"KORVEL_GALLERY_PAGE", "controls"}}, korv_test::bin_dir() / "kit-gallery");
  ASSERT_TRUE(gui.wait_ready(60s)) << read_file(gui.program_stderr());
  auto found = gui.run({"xdotool", "search", "--sync", "--name", "^Korvel kit gallery$"}, 30s);
  const std::string window = korv_test::first_line(found.out);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(shows(gui, "chosen: Table / Read input registers"));
  EXPECT_EQ(duplicate_ids(gui), "");
  // Segments by a click each, back to the first.
  for (const char* seg : {"Chart", "Raw", "Table"}) {
    SCOPED_TRACE(seg);
    ASSERT_TRUE(gui.click_text(window, seg, 60s, "button")) << read_file(gui.ui_trace_file());
    EXPECT_TRUE(shows(gui, std::string("chosen: ") + seg + " / Read input registers"));
  }
  // The select: a row by a click, then by the keyboard with Enter.
  ASSERT_TRUE(gui.click_text(window, "Read input registers", 60s, "button"));
  ASSERT_TRUE(gui.click_text(window, "Write single coil", 60s, "menu-item"));
  EXPECT_TRUE(shows(gui, "chosen: Table / Write single coil"));
  ASSERT_TRUE(gui.click_text(window, "Write single coil", 60s, "button"));
  ASSERT_TRUE(shows(gui, "Read holding registers", "menu-item"));
  EXPECT_EQ(duplicate_ids(gui), "");
  pointer_away(gui, window);
  keys(gui, "Up", 2);
  ASSERT_TRUE(focus_row(gui, "Read holding registers")) << read_file(gui.ui_trace_file());
  gui.run({"xdotool", "key", "Return"});
  EXPECT_TRUE(shows(gui, "chosen: Table / Read holding registers"));
  gui.screenshot(window, "gui_controls_gallery");
}

}  // namespace

namespace {

// The select drawn on the row of a dialog's caption, to the caption's right: a tag id, in the
// monospace face (the page behind the dialog has buttons on that row too).
std::optional<korv_test::TraceText> select_on_row(const korv_test::GuiSession& gui, const std::string& caption) {
  const auto texts = gui.trace();
  const auto label = std::find_if(texts.begin(), texts.end(), [&](const auto& t) { return t.text == caption; });
  if (label == texts.end()) return std::nullopt;
  for (const auto& t : texts)
    if (t.role == "button" && t.font == "monospace" && !t.text.empty() && t.x > label->x + label->w &&
        std::abs(t.centre_y() - label->centre_y()) <= 4)
      return t;
  return std::nullopt;
}

// The focus ring stands on the target's text.
bool focus_on(const korv_test::GuiSession& gui, const korv_test::TraceText& target) {
  for (const auto& t : gui.trace())
    if (t.role == "focus")
      return target.centre_x() >= t.x && target.centre_x() <= t.x + t.w && target.centre_y() >= t.y &&
             target.centre_y() <= t.y + t.h;
  return false;
}

}  // namespace

// A pair of two chosen tags made through the drawn dialog: the pointer opens each select, and
// from there the keys alone choose (Down and Up, Enter) and submit (Tab to the button, Space).
// The Gateway check then lists the new pair with the others.
TEST(GuiControls, APairOfTwoChosenTagsIsMadeThroughThePairDialog) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = korv_test::open_korvel(gui, {}, "Search devices, nodes, topics, tags", 60s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "Add pair")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_settled_text("Published", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_EQ(duplicate_ids(gui), "");

  const auto choose = [&](const std::string& caption, const std::string& tag) -> ::testing::AssertionResult {
    std::optional<korv_test::TraceText> select;
    korv_test::wait_until([&] { return (select = select_on_row(gui, caption)).has_value(); }, 60s);
    if (!select) return ::testing::AssertionFailure() << "no select beside " << caption;
    if (!gui.click_on(*window, *select)) return ::testing::AssertionFailure() << "the click on " << caption;
    if (!shows(gui, tag, "menu-item")) return ::testing::AssertionFailure() << caption << "'s list did not open";
    pointer_away(gui, *window);
    // The first arrow shows the keyboard's place in the list; the next ones move it to the tag.
    keys(gui, "Down", 1);
    if (!focus_row(gui, tag)) return ::testing::AssertionFailure() << "the keys did not reach " << tag;
    gui.run({"xdotool", "key", "Return"});
    const bool chosen = korv_test::wait_until(
        [&] {
          const auto now = select_on_row(gui, caption);
          return now && now->text == tag;
        },
        60s);
    if (!chosen) return ::testing::AssertionFailure() << caption << " does not show " << tag;
    return ::testing::AssertionSuccess();
  };
  ASSERT_TRUE(choose("Source", "cr3.temp")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(choose("Published", "cr3.temp.mq")) << read_file(gui.ui_trace_file());
  EXPECT_EQ(duplicate_ids(gui), "");

  // Tab until the focus ring is on Add pair, then Space.
  std::optional<korv_test::TraceText> submit;
  for (const auto& t : gui.trace())
    if (t.text == "Add pair" && t.role == "button") submit = t;
  ASSERT_TRUE(submit) << read_file(gui.ui_trace_file());
  for (int i = 0; i < 16 && !focus_on(gui, *submit); ++i) keys(gui, "Tab", 1);
  ASSERT_TRUE(focus_on(gui, *submit)) << read_file(gui.ui_trace_file());
  gui.run({"xdotool", "key", "space"});
  EXPECT_TRUE(gui.wait_for_text("cr3.temp \xE2\x86\x92 cr3.temp.mq \xC2\xB7 Ctrl S saves the project", 60s))
      << read_file(gui.ui_trace_file());
  EXPECT_TRUE(
      gui.wait_for_text_gone("The gateway check compares the published tag with what the source held lately.", 60s))
      << "the dialog stayed open";
  // The Gateway check shows the new pair among the built-in project's five.
  EXPECT_TRUE(korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.text.find("6 pairs") != std::string::npos) return true;
        return false;
      },
      60s))
      << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("cr3.temp.pair", 60s)) << read_file(gui.ui_trace_file());
}
