// Headless frames with the draw recording: focus rings, disabled buttons, the search box's
// Escape, a text field kept editing after Enter, the switch's animation and the kit's state per
// context.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <GLFW/glfw3.h>

#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/events.hpp"
#include "vantry/form_fields.hpp"
#include "vantry/headless.hpp"
#include "vantry/inputs.hpp"
#include "vantry/memory.hpp"
#include "vantry/record.hpp"
#include "vantry/repaint.hpp"
#include "vantry/theme.hpp"

using namespace vantry;

namespace {

KitButton button(const char* label, bool enabled = true) {
  KitButton b;
  b.label = label;
  b.enabled = enabled;
  return b;
}

bool has_ring(Color accent) {
  for (const auto& r : kit_recorded())
    if (r.kind == DrawKind::stroke && r.thickness == 2 && r.color == accent) return true;
  return false;
}

// ImGui's allocations through a pool that hands a freed block of the same size out again
// first, as malloc often does: a context made after another's end lies at its address.
struct ReusingAllocator {
  static constexpr std::size_t header = alignof(std::max_align_t);
  std::vector<void*> freed;

  static void* alloc(std::size_t size, void* user) {
    auto& self = *static_cast<ReusingAllocator*>(user);
    for (auto it = self.freed.rbegin(); it != self.freed.rend(); ++it) {
      std::size_t held = 0;
      std::memcpy(&held, static_cast<char*>(*it) - header, sizeof held);
      if (held != size) continue;
      void* block = *it;
      self.freed.erase(std::next(it).base());
      return block;
    }
    auto* raw = static_cast<char*>(std::malloc(size + header));
    std::memcpy(raw, &size, sizeof size);
    return raw + header;
  }
  static void release(void* block, void* user) {
    if (block != nullptr) static_cast<ReusingAllocator*>(user)->freed.push_back(block);
  }
  ~ReusingAllocator() {
    for (void* block : freed) std::free(static_cast<char*>(block) - header);
  }
};

}  // namespace

TEST(KitContext, AContextsStateEndsWithIt) {
  ReusingAllocator pool;
  ImGuiMemAllocFunc old_alloc = nullptr;
  ImGuiMemFreeFunc old_free = nullptr;
  void* old_user = nullptr;
  ImGui::GetAllocatorFunctions(&old_alloc, &old_free, &old_user);
  ImGui::SetAllocatorFunctions(&ReusingAllocator::alloc, &ReusingAllocator::release, &pool);
  const ImGuiID key = kit_global_id("kit-context-test");
  ImGuiContext* first = nullptr;
  {
    HeadlessUi ui;
    first = ui.context();
    ui.frame([&] { kit_memory_set<int>(key, 7, true); });
  }
  {
    HeadlessUi ui;
    ASSERT_EQ(ui.context(), first);
    std::optional<int> kept;
    std::size_t persistent = 99;
    ui.frame([&] {
      kept = kit_memory_get<int>(key);
      persistent = kit_memory_persistent_count();
    });
    EXPECT_FALSE(kept.has_value());
    EXPECT_EQ(persistent, 0u);
  }
  ImGui::SetAllocatorFunctions(old_alloc, old_free, old_user);
}

TEST(FocusRing, TabShowsClickHides) {
  HeadlessUi ui;
  Color accent = palette_dark()[Role::accent];
  KitButton a = button("First"), b = button("Second");
  Response ra, rb;
  auto body = [&] {
    ra = kit_button(a);
    rb = kit_button(b);
  };
  ui.frame(body);
  ui.key(GLFW_KEY_TAB);
  ui.frame(body);
  ui.frame(body);
  ASSERT_TRUE(ra.focused || rb.focused);
  const Response& focused = ra.focused ? ra : rb;
  EXPECT_TRUE(has_ring(accent));
  // The ring is 1 pt outside the button and 2 pt wide (recorded by its outer edge).
  for (const auto& r : kit_recorded())
    if (r.kind == DrawKind::stroke && r.thickness == 2) {
      EXPECT_FLOAT_EQ(r.min.x, focused.rect.Min.x - 3);
      EXPECT_FLOAT_EQ(r.max.y, focused.rect.Max.y + 3);
    }
  ui.click(rb.rect.GetCenter(), body);
  ui.frame(body);
  EXPECT_FALSE(has_ring(accent));
  // Tab and a click in the same frame: none.
  ui.move(ra.rect.GetCenter());
  ui.key(GLFW_KEY_TAB);
  ui.press();
  ui.frame(body);
  ui.release();
  ui.frame(body);
  EXPECT_FALSE(has_ring(accent));
}

// A press and its release in one frame: the release waits for the next frame, which the kit
// asks for, so an idle window still completes the click without further input.
TEST(Buttons, AClickWithinOneFrameAsksForTheFrameThatEndsIt) {
  HeadlessUi ui;
  KitButton b = button("Go");
  Response r;
  int clicks = 0;
  auto body = [&] {
    r = kit_button(b);
    if (r.clicked) ++clicks;
  };
  ui.frame(body);
  ui.move(r.rect.GetCenter());
  for (int i = 0; i < 200 && (ui.frame(body), kit_take_repaint_deadline()); ++i) {
  }
  ASSERT_FALSE(kit_peek_repaint_deadline());
  ui.press();
  ui.release();
  ui.frame(body);
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(kit_take_repaint_deadline());
  ui.frame(body);
  EXPECT_EQ(clicks, 1);
}

// A click that a slow frame took whole, its press and release, while the pointer went on
// before the next frame was drawn: the click is the button's, where it was released, and the
// move comes a frame later. The same for a press in one frame and its release arriving with
// the move in the next.
TEST(Buttons, AClickIsJudgedWhereItWasReleasedThoughThePointerMovedOnBeforeTheFrame) {
  struct Case {
    const char* name;
    bool release_with_press;
  };
  for (const Case& c : {Case{"press and release in one frame", true}, Case{"release and a move in one frame", false}}) {
    SCOPED_TRACE(c.name);
    HeadlessUi ui;
    Response go, other;
    int go_clicks = 0, other_clicks = 0;
    auto body = [&] {
      go = kit_button(button("Go"));
      if (go.clicked) ++go_clicks;
      other = kit_button(button("Elsewhere"));
      if (other.clicked) ++other_clicks;
    };
    ui.frame(body);
    ui.frame(body);
    ui.move(go.rect.GetCenter());
    ui.frame(body);
    ui.press();
    if (c.release_with_press) ui.release();
    ui.frame(body);
    if (!c.release_with_press) ui.release();
    ui.move(other.rect.GetCenter());
    ui.frame(body);
    EXPECT_EQ(go_clicks, 1);
    EXPECT_EQ(other_clicks, 0);
    // The move was kept for a frame of its own, which the kit asks for.
    EXPECT_TRUE(kit_take_repaint_deadline());
    ui.frame(body);
    EXPECT_TRUE(other.hovered);
    EXPECT_EQ(go_clicks, 1);
    EXPECT_EQ(other_clicks, 0);
  }
}

// The same through a choice list: the row picked on a slow frame is the pick, though the
// pointer went on to the button below before that frame, and the button is not pressed.
TEST(ChoiceRow, ARowPickedOnASlowFrameIsPickedThoughThePointerWentOnToTheButton) {
  HeadlessUi ui;
  const std::vector<std::string> files = {"bench-plc.mbmap.json", "late-meter.mbmap.json"};
  std::string picked = files[0];
  Response use;
  int uses = 0;
  auto body = [&] {
    if (auto pick = choice_row("##map", picked, true, files)) picked = files[*pick];
    ImGui::Dummy({0, 80});
    use = kit_button(button("Use map"));
    if (use.clicked) ++uses;
  };
  auto row_of = [](std::string_view text) -> const DrawRecord* {
    for (const auto& r : kit_recorded())
      if (r.kind == DrawKind::text && r.text == text && r.role == "menu-item") return &r;
    return nullptr;
  };
  ui.frame(body);
  ui.frame(body);
  const DrawRecord* field = kit_find_text(files[0]);
  ASSERT_NE(field, nullptr);
  ui.click(ImRect(field->min, field->max).GetCenter(), body);
  ui.frame(body);
  ui.frame(body);
  const DrawRecord* row = row_of(files[1]);
  ASSERT_NE(row, nullptr);
  ui.move(ImRect(row->min, row->max).GetCenter());
  ui.frame(body);
  ui.press();
  ui.release();
  ui.frame(body);
  ui.move(use.rect.GetCenter());
  ui.frame(body);
  EXPECT_EQ(picked, files[1]);
  ui.frame(body);
  ui.frame(body);
  EXPECT_EQ(row_of(files[1]), nullptr);
  EXPECT_EQ(uses, 0);
}

TEST(Buttons, DisabledShowsNoHoverAndFades) {
  HeadlessUi ui;
  KitButton b = button("Off", false);
  Response r;
  ui.frame([&] { r = kit_button(b); });
  ui.move(r.rect.GetCenter());
  ui.frame([&] { r = kit_button(b); });
  Color hover = palette_dark()[Role::hover];
  for (const auto& rec : kit_recorded()) {
    if (rec.kind == DrawKind::fill) {
      EXPECT_NE(rec.color, hover);
    }
    if (rec.kind == DrawKind::stroke) {
      EXPECT_EQ(rec.color, kit_color_scale(palette_dark()[Role::border], 0.45f));
    }
  }
  const DrawRecord* t = kit_find_text("Off");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->color, kit_color_scale(palette_dark()[Role::text], 0.45f));
}

TEST(SearchBox, EscapeEmptiesOnlyWhenFocused) {
  HeadlessUi ui;
  std::string text = "pump", other = "x";
  Response rs, ro;
  auto body = [&] {
    ImGui::PushID("s");
    rs = kit_search_box(text, "Search");
    ImGui::PopID();
    ImGui::PushID("o");
    ro = kit_text_field(other, "", false, 200);
    ImGui::PopID();
  };
  ui.frame(body);
  ui.click(ro.rect.GetCenter(), body);
  ui.key(GLFW_KEY_ESCAPE);
  ui.frame(body);
  EXPECT_EQ(text, "pump");
  ui.click(rs.rect.GetCenter(), body);
  ui.frame(body);
  ASSERT_TRUE(rs.focused);
  ui.key(GLFW_KEY_ESCAPE);
  ui.frame(body);
  ui.frame(body);
  EXPECT_EQ(text, "");
}

// Enter ends a field's editing. Kept editing in that frame, the field takes the very next
// frame's keys (Ctrl+A, Backspace and typing right after Enter), and Escape then goes back to
// the text Enter took; left alone, those keys reach no field.
TEST(TextField, KeptEditingAfterEnterTakesTheNextFramesKeys) {
  for (const bool keep : {true, false}) {
    HeadlessUi ui;
    std::string text;
    Response r;
    auto body = [&] {
      r = kit_text_field(text, "", false, 200);
      if (keep && r.lost_focus && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter))) kit_keep_editing(r);
    };
    const auto type = [&](std::string_view chars) {
      for (char c : chars) ui.events().character(static_cast<unsigned char>(c));
      ui.frame(body);
    };
    ui.frame(body);
    ui.click(r.rect.GetCenter(), body);
    type("nope");
    ASSERT_EQ(text, "nope") << keep;
    ui.key(GLFW_KEY_ENTER);
    ui.frame(body);
    EXPECT_TRUE(r.lost_focus) << keep;
    ui.key(GLFW_KEY_A, kModCtrl);
    ui.frame(body);
    EXPECT_EQ(r.focused, keep);
    ui.key(GLFW_KEY_BACKSPACE);
    ui.frame(body);
    type("yes");
    EXPECT_EQ(text, keep ? "yes" : "nope");
    if (!keep) continue;
    ui.key(GLFW_KEY_ENTER);
    ui.frame(body);
    type("!");
    EXPECT_EQ(text, "yes!");
    ui.key(GLFW_KEY_ESCAPE);
    ui.frame(body);
    EXPECT_EQ(text, "yes");
  }
}

TEST(Switch, KnobMovesOverItsDuration) {
  HeadlessUi ui;
  bool on = false;
  Response r;
  auto knob_x = [&] {
    float x = -1;
    for (const auto& rec : kit_recorded())
      if (rec.kind == DrawKind::circle && rec.color == rgb(0xFFFFFF)) x = (rec.min.x + rec.max.x) / 2;
    return x - r.rect.Min.x;
  };
  auto body = [&] { r = kit_switch(on, "Retain"); };
  ui.frame(body);
  EXPECT_FLOAT_EQ(knob_x(), 11);
  ui.set_delta(0.01);
  ui.click({r.rect.Min.x + 10, r.rect.Min.y + 8}, body);
  EXPECT_TRUE(on);
  ui.set_delta(0.2);
  ui.frame(body);
  EXPECT_FLOAT_EQ(knob_x(), 21);
}

// A button reached with Tab is clicked by Space and by Enter.
TEST(Buttons, AFocusedButtonIsClickedBySpaceAndEnter) {
  HeadlessUi ui;
  int first = 0, second = 0;
  auto body = [&] {
    if (kit_button(button("First")).clicked) ++first;
    if (kit_button(button("Second")).clicked) ++second;
  };
  ui.frame(body);
  ui.key(GLFW_KEY_TAB);
  ui.frame(body);
  ui.key(GLFW_KEY_TAB);
  ui.frame(body);
  ui.frame(body);
  ui.key(GLFW_KEY_SPACE);
  ui.frame(body);
  ui.frame(body);
  EXPECT_EQ(std::pair(first, second), std::pair(0, 1));
  ui.key(GLFW_KEY_ENTER);
  ui.frame(body);
  ui.frame(body);
  EXPECT_EQ(std::pair(first, second), std::pair(0, 2));
}

// Enter is a focused item's click only when Tab gave the focus: after a pointer click and an
// arrow key the focus ring shows, but Enter is left to the view.
TEST(Buttons, EnterAfterAClickAndAnArrowIsNotTheButtons) {
  HeadlessUi ui;
  int clicks = 0;
  bool enter_left = false;
  auto body = [&] {
    if (kit_button(button("Only")).clicked) ++clicks;
    enter_left = kit_events().key_pressed(GLFW_KEY_ENTER, 0);
  };
  ui.frame(body);
  const DrawRecord* only = kit_find_text("Only");
  ASSERT_NE(only, nullptr);
  ui.click({(only->min.x + only->max.x) / 2, (only->min.y + only->max.y) / 2}, body);
  ASSERT_EQ(clicks, 1);
  ui.key(GLFW_KEY_DOWN);
  ui.frame(body);
  ui.key(GLFW_KEY_ENTER);
  ui.frame(body);
  EXPECT_TRUE(enter_left);
  ui.frame(body);
  EXPECT_EQ(clicks, 1);
}

// The style a theme applies keeps the text cursor steady, whatever the context had before.
TEST(Theme, AppliedStyleKeepsTheTextCursorSteady) {
  HeadlessUi ui;
  ImGui::SetCurrentContext(ui.context());
  for (bool dark : {false, true}) {
    ImGui::GetIO().ConfigInputTextCursorBlink = true;
    kit_set_theme(dark);
    EXPECT_FALSE(ImGui::GetIO().ConfigInputTextCursorBlink) << dark;
  }
}
