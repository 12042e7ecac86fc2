// A write to a live plant under Xvfb against the node-opcua plant: the node page's write panel
// opens the typed-name confirmation instead of writing; Cancel sends nothing; the button stays
// inert until the node's name is typed exactly (letter case included, spaces around it
// allowed); once pressed, the server sees one Write and then the read-back with MaxAge 0. The
// confirmation shows the Variant's bytes as they go out.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "gui_opcua.hpp"
#include "korv_test/process.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_opcua;
using korv_test::read_file;

const std::vector<std::string> write_request = {"\"kind\":\"detail\",\"service\":\"Write\""};

// Whether a Read with MaxAge 0 follows the first Write in the request log.
bool read_back_after_write(const std::filesystem::path& log) {
  std::ifstream in(log);
  bool written = false;
  for (std::string line; std::getline(in, line);) {
    if (line.find(write_request[0]) != std::string::npos) written = true;
    else if (written && line.find("\"kind\":\"detail\",\"service\":\"Read\",\"maxAge\":0") != std::string::npos)
      return true;
  }
  return false;
}

// The write panel's field once it shows the node's value (the rightmost field of the page).
std::optional<korv_test::TraceText> write_field(const korv_test::GuiSession& gui) {
  std::optional<korv_test::TraceText> field;
  korv_test::wait_until(
      [&] {
        field = text_starting(gui, "", "field", 1s, true);
        return field && !field->text.empty();
      },
      60s);
  return field;
}

// The field under the live-plant sentence of the confirmation (an empty field draws no text,
// so it is found from the sentence), emptied and given `text`.
bool type_confirmation(const korv_test::GuiSession& gui, const std::string& window, const std::string& text) {
  std::optional<korv_test::TraceText> sentence;
  korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.text.find("is a live plant. Type ") != std::string::npos) sentence = t;
        return sentence.has_value();
      },
      60s);
  if (!sentence) return false;
  korv_test::TraceText field;  // 30 pixels high, 6 below the sentence, from the box's edge
  field.x = sentence->x - 10;
  field.y = sentence->y + sentence->h + 6;
  field.w = 80;
  field.h = 30;
  return type_into_field(gui, window, field, text, false);
}

TEST(GuiOpcuaLivePlantWrite, TheNameTypedExactlySendsOneWriteAndItsReadBack) {
  ConnectedPlant plant;
  plant.safety = R"({"live_plant": true})";
  ASSERT_EQ(plant.start(), "");
  auto& gui = plant.gui;
  const auto& log = plant.log;
  const std::string& window = plant.window;

  // Setpoint's node page, from the Project tags page.
  ASSERT_EQ(click_project_tag(gui, window, "Setpoint"), "") << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(window, "Open node", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("attributes", 60s)) << read_file(gui.ui_trace_file());
  auto shown = write_field(gui);
  ASSERT_TRUE(shown) << read_file(gui.ui_trace_file());

  // The write panel asks first; Cancel sends nothing.
  ASSERT_TRUE(type_into_field(gui, window, *shown, "41", true));
  ASSERT_TRUE(wait_contains(gui, "Write Setpoint?", 20s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, "is a live plant. Type ", 5s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, "AttributeId 13", 5s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(window, "Cancel", 60s, "button")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text_gone("Write Setpoint?", 60s)) << read_file(gui.ui_trace_file());
  // A write would reach the plant's log within moments; none comes.
  EXPECT_FALSE(korv_test::wait_until([&] { return log_count(log, write_request) > 0; }, 2s)) << read_file(log);
  EXPECT_EQ(log_count(log, write_request), 0u) << read_file(log);

  // Again with 42: another letter case leaves the button inert, and Return too.
  shown = write_field(gui);
  ASSERT_TRUE(shown && shown->text == "41") << read_file(gui.ui_trace_file());
  ASSERT_TRUE(type_into_field(gui, window, *shown, "42", true));
  ASSERT_TRUE(wait_contains(gui, "Write Setpoint?", 20s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, "Variant 0B 00 00 00 00 00 00 45 40 Double", 5s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(type_confirmation(gui, window, "setpoint")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::wait_until([&] { return text_starting(gui, "setpoint", "field", 1s).has_value(); }, 60s))
      << read_file(gui.ui_trace_file());
  gui.run({"xdotool", "key", "Return"});
  // The sending button draws as inert text; a click on it does nothing.
  ASSERT_TRUE(gui.click_text(window, "Write Setpoint", 60s, "label")) << read_file(gui.ui_trace_file());
  EXPECT_EQ(korv_test::find_trace_text(gui.trace(), "Write Setpoint", "button"), nullptr);
  EXPECT_FALSE(korv_test::wait_until([&] { return log_count(log, write_request) > 0; }, 2s)) << read_file(log);
  EXPECT_EQ(log_count(log, write_request), 0u) << read_file(log);
  EXPECT_TRUE(trace_contains(gui, "Write Setpoint?"));
  gui.screenshot(window, "gui_opcua_live_plant_wrong_case");

  // The name with a space after it: one Write of 42, then the read-back.
  ASSERT_TRUE(type_confirmation(gui, window, "Setpoint ")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::wait_until([&] { return text_starting(gui, "Setpoint ", "field", 1s).has_value(); }, 60s))
      << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(window, "Write Setpoint", 60s, "button")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_log(log, {write_request[0], "\"value\":42"})) << read_file(log);
  EXPECT_TRUE(korv_test::wait_until([&] { return read_back_after_write(log); }, 60s)) << read_file(log);
  EXPECT_TRUE(gui.wait_for_text("Done", 60s, "button")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, "Setpoint written and verified", 10s)) << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_live_plant_written");
  ASSERT_TRUE(gui.click_text(window, "Done", 60s, "button")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text_gone("Write Setpoint?", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_FALSE(korv_test::wait_until([&] { return log_count(log, write_request) > 1; }, 2s)) << read_file(log);
  EXPECT_EQ(log_count(log, write_request), 1u) << read_file(log);
}

}  // namespace
