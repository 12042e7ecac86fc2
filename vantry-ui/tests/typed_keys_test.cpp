// Keys typed faster than the frames: a burst of presses, releases and characters that a slow
// frame gets all at once reaches the fields in the order it was typed, one key a frame, with
// nothing lost and every modifier with the press it came with.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include <GLFW/glfw3.h>

#include "vantry/buttons.hpp"
#include "vantry/events.hpp"
#include "vantry/headless.hpp"
#include "vantry/inputs.hpp"
#include "vantry/repaint.hpp"

using namespace vantry;

namespace {

// The events a window gets for keys typed in one burst, as X11 and GLFW give them: a press
// carries the modifiers held before it, a plain key its character after its press.
struct Burst {
  EventList& list;
  int mods = 0;

  Burst& modifier(int key, bool down) {
    list.key(key, down, mods);
    const int bit = key == GLFW_KEY_LEFT_CONTROL ? kModCtrl : kModShift;
    mods = down ? (mods | bit) : (mods & ~bit);
    return *this;
  }
  Burst& key(int key) {
    list.key(key, true, mods);
    list.key(key, false, mods);
    return *this;
  }
  Burst& ctrl(int key) { return modifier(GLFW_KEY_LEFT_CONTROL, true).key(key).modifier(GLFW_KEY_LEFT_CONTROL, false); }
  Burst& tap_ctrl() { return modifier(GLFW_KEY_LEFT_CONTROL, true).modifier(GLFW_KEY_LEFT_CONTROL, false); }
  Burst& text(std::string_view chars) {
    for (char c : chars) {
      const int key = c >= 'a' && c <= 'z'   ? GLFW_KEY_A + (c - 'a')
                      : c >= '0' && c <= '9' ? GLFW_KEY_0 + (c - '0')
                                             : GLFW_KEY_SPACE;
      list.key(key, true, mods);
      list.character(static_cast<unsigned char>(c));
      list.key(key, false, mods);
    }
    return *this;
  }
};

// Two fields one above the other.
struct Form {
  HeadlessUi ui;
  std::string first, second;
  Response a, b;
  bool keep_after_enter = false;

  void body() {
    ImGui::PushID("first");
    a = kit_text_field(first, "", false, 200);
    if (keep_after_enter && a.lost_focus && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)))
      kit_keep_editing(a);
    ImGui::PopID();
    ImGui::PushID("second");
    b = kit_text_field(second, "", false, 200);
    ImGui::PopID();
  }
};

struct Case {
  const char* name;
  std::string first_before;
  bool keep_after_enter;
  void (*type)(Burst&);
  // The texts of both fields as the frames go, each change once, and the field focused at the end.
  std::vector<std::string> first_seen, second_seen;
  bool second_focused;
};

void record_change(std::vector<std::string>& seen, const std::string& text) {
  if (seen.empty() || seen.back() != text) seen.push_back(text);
}

}  // namespace

TEST(TypedKeys, ABurstInOneFrameReachesTheFieldsKeyByKeyInItsOrder) {
  const Case cases[] = {
      {"Ctrl+A, a tap on Ctrl and 1500",
       "250",
       false,
       [](Burst& b) { b.ctrl(GLFW_KEY_A).tap_ctrl().text("1500"); },
       {"250", "1", "15", "150", "1500"},
       {""},
       false},
      {"Return refused, then Ctrl+A, Backspace and text",
       "nope",
       true,
       [](Burst& b) { b.key(GLFW_KEY_ENTER).ctrl(GLFW_KEY_A).key(GLFW_KEY_BACKSPACE).text("yes"); },
       {"nope", "", "y", "ye", "yes"},
       {""},
       false},
      {"Tab, then text",
       "kept",
       false,
       [](Burst& b) { b.key(GLFW_KEY_TAB).text("ab"); },
       {"kept"},
       {"", "a", "ab"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Form f;
    f.first = c.first_before;
    f.keep_after_enter = c.keep_after_enter;
    const auto body = [&] { f.body(); };
    f.ui.frame(body);
    f.ui.click(f.a.rect.GetCenter(), body);
    f.ui.frame(body);
    ASSERT_TRUE(f.a.focused);

    Burst burst{f.ui.events()};
    c.type(burst);
    std::vector<std::string> first_seen{f.first}, second_seen{f.second};
    // Each frame asks at once for the next while the burst waits.
    for (int frames = 0; frames < 100; ++frames) {
      (void)kit_take_repaint_deadline();
      f.ui.step(body);
      record_change(first_seen, f.first);
      record_change(second_seen, f.second);
      // Enter and Tab hand the keyboard over within their own frame; in every later frame a
      // field has it.
      if (frames > 0) {
        EXPECT_TRUE(f.a.focused || f.b.focused) << "no field focused after frame " << frames;
      }
      if (!kit_keys_waiting()) break;
      const auto asked = kit_peek_repaint_deadline();
      ASSERT_TRUE(asked && *asked <= f.ui.now()) << "keys wait, but no frame was asked for at once";
    }
    f.ui.step(body);
    EXPECT_EQ(first_seen, c.first_seen);
    EXPECT_EQ(second_seen, c.second_seen);
    EXPECT_EQ(f.b.focused, c.second_focused);
    EXPECT_EQ(f.a.focused, !c.second_focused);
  }
}

// frame() draws the frames a burst needs, as the window does: a test that types a word and then
// draws one frame finds the whole word in the field.
TEST(TypedKeys, OneFrameCallTakesAWholeTypedWord) {
  Form f;
  const auto body = [&] { f.body(); };
  f.ui.frame(body);
  f.ui.click(f.a.rect.GetCenter(), body);
  Burst burst{f.ui.events()};
  burst.text("line 3");
  f.ui.frame(body);
  EXPECT_EQ(f.first, "line 3");
  EXPECT_FALSE(kit_keys_waiting());
}

// A word typed and a button pressed at once, on a slow frame: the platform's pointer is on the
// button and its button down before the feed has handed on the text, and the click still comes
// after the whole word, once.
TEST(TypedKeys, AClickRightAfterTypingComesAfterTheWholeWord) {
  HeadlessUi ui;
  std::string comment;
  std::vector<std::string> sent;
  Response field, button;
  const auto body = [&] {
    field = kit_text_field(comment, "Comment", false, 200);
    KitButton b;
    b.label = "Acknowledge";
    button = kit_button(b);
    if (button.clicked) sent.push_back(comment);
  };
  ui.frame(body);
  ui.click(field.rect.GetCenter(), body);
  ui.frame(body);
  ASSERT_TRUE(field.focused);

  Burst{ui.events()}.text("checked");
  ui.move(button.rect.GetCenter());
  ui.press();
  ui.step(body);
  ui.release();
  for (int frames = 0; frames < 100 && sent.empty(); ++frames) ui.step(body);
  ui.frame(body);
  ui.frame(body);
  EXPECT_EQ(sent, std::vector<std::string>{"checked"});
}
