// Headless frames of the palette, tab strip, toast, dialog, inspector and status bar.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include <array>
#include <numbers>
#include <vector>

#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/dialog.hpp"
#include "vantry/headless.hpp"
#include "vantry/inputs.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/palette.hpp"
#include "vantry/record.hpp"
#include "vantry/repaint.hpp"
#include "vantry/statusbar.hpp"
#include "vantry/tabs.hpp"
#include "vantry/text.hpp"
#include "vantry/toast.hpp"
#include "vantry/trace.hpp"

using namespace vantry;

// The probe stands between the field and the palette in the frame, so the palette has to keep a
// key from code that runs before its own call. Taking the key only inside kit_palette_show would
// be too late for this test.
TEST(Palette, KeysAreConsumedSoTheFieldBehindSeesNone) {
  HeadlessUi ui;
  std::string field = "abc";
  PaletteState state;
  std::vector<PaletteItem> items = {palette_item("Actions", icon_glyph("plus").c_str(), "Connect", ""),
                                    palette_item("Actions", icon_glyph("plus").c_str(), "Disconnect", ""),
                                    palette_item("Actions", icon_glyph("plus").c_str(), "Open file", "")};
  Response rf;
  bool behind_saw = false;
  std::optional<std::size_t> chosen;
  auto body = [&] {
    rf = kit_text_field(field, "", false, 200);
    // Both ways of asking for a key are probed, ImGui's and the kit's own event list, since a key
    // withheld from one could still reach the field through the other.
    for (int k : {GLFW_KEY_DOWN, GLFW_KEY_J, GLFW_KEY_ENTER})
      if (ImGui::IsKeyPressed(k) || kit_events().key_pressed(k)) behind_saw = true;
    // A frame without a choice returns nothing, so the result is kept only when there is one. A
    // later pass of the body then cannot wipe an earlier choice.
    if (auto c = kit_palette_show(state, items)) chosen = c;
  };
  ui.frame(body);
  ui.click(rf.rect.GetCenter(), body);
  ASSERT_TRUE(rf.focused);
  state.open_with();
  ui.frame(body);
  ui.frame(body);
  // Cleared once the palette has been open for two frames, so that only the keys sent from here on
  // count.
  behind_saw = false;
  // The selection starts at 0. Down moves it to 1, Ctrl+J to 2, and Enter then reports index 2,
  // "Open file".
  ui.key(GLFW_KEY_DOWN);
  ui.frame(body);
  EXPECT_EQ(state.selected, 1u);
  // J needs its modifier on the event itself, so it goes straight into the event list. A plain J
  // would be a letter for the query.
  ui.events().key(GLFW_KEY_J, true, kModCtrl);
  ui.events().key(GLFW_KEY_J, false, kModCtrl);
  ui.frame(body);
  EXPECT_EQ(state.selected, 2u);
  ui.key(GLFW_KEY_ENTER);
  ui.frame(body);
  EXPECT_FALSE(behind_saw);
  EXPECT_EQ(chosen, std::optional<std::size_t>(2));
  EXPECT_FALSE(state.open);
  EXPECT_EQ(field, "abc");
}

TEST(Palette, NoMatchTextShowsTheQueryAsTyped) {
  HeadlessUi ui;
  PaletteState state;
  // The query has a space at each end, and the message must repeat both between its quotation
  // marks. A trimmed query would fail the search for the text below.
  state.open_with(" Zz ");
  std::vector<PaletteItem> items = {palette_item("Actions", "", "Connect", "")};
  ui.frame([&] { kit_palette_show(state, items); });
  EXPECT_NE(kit_find_text("Nothing matches \xE2\x80\x9C Zz \xE2\x80\x9D."), nullptr);
  // A backdrop click closes it.
  ui.frame([&] { kit_palette_show(state, items); });
  ui.click({4, 700}, [&] { kit_palette_show(state, items); });
  EXPECT_FALSE(state.open);
}

namespace {
std::vector<TabItem> four_tabs() {
  std::vector<TabItem> tabs;
  for (const char* t : {"Line A", "Broker", "Plant", "Tele"}) {
    TabItem it;
    it.glyph = icon_glyph("server").c_str();
    it.title = t;
    it.second_label = "tcp";
    it.colour = rgb(0x3574F0);
    tabs.push_back(it);
  }
  return tabs;
}
}  // namespace

TEST(Tabs, MiddleClickClosesWithoutSelecting) {
  HeadlessUi ui;
  auto tabs = four_tabs();
  TabStripOutput out;
  auto body = [&] {
    // The strip writes into the caller's output, so it is emptied before each pass. What is read
    // after a frame then belongs to that frame and not to an earlier one.
    out = {};
    kit_tab_strip(tabs, 0, true, 240, {}, false, out);
  };
  ui.frame(body);
  ASSERT_EQ(out.responses.size(), 4u);
  ImVec2 at{out.responses[2].rect.Min.x + 30, out.responses[2].rect.GetCenter().y};
  ui.move(at);
  ui.press(2);
  ui.frame(body);
  // The close is reported in the frame that sees the release, and that frame must leave select
  // empty: the middle button closes tab 2 without first making it the active one.
  ui.release(2);
  ui.frame(body);
  EXPECT_EQ(out.close, std::optional<std::size_t>(2));
  EXPECT_EQ(out.select, std::nullopt);
}

TEST(Tabs, DraggingTabThreeOntoTabOneReportsMove) {
  HeadlessUi ui;
  auto tabs = four_tabs();
  TabStripOutput out;
  std::optional<std::pair<std::size_t, std::size_t>> move;
  bool bar = false;
  auto body = [&] {
    out = {};
    kit_tab_strip(tabs, 0, true, 240, {}, false, out);
    // The move is copied out because out is emptied on each pass. Two frames follow the release,
    // and the second would otherwise erase what the first reported.
    if (out.move) move = out.move;
  };
  ui.frame(body);
  auto r3 = out.responses[3].rect, r1 = out.responses[1].rect;
  ui.move({r3.Min.x + 30, r3.GetCenter().y});
  ui.frame(body);
  ui.press();
  ui.frame(body);
  // The pointer travels in quarters of the way, ending 30 pt inside tab 1. Moving over several
  // frames lets the strip see a drag under way before the drop.
  for (int step = 1; step <= 4; ++step) {
    float x = r3.Min.x + 30 + (r1.Min.x + 30 - (r3.Min.x + 30)) * step / 4.0f;
    ui.move({x, r1.GetCenter().y});
    ui.frame(body);
  }
  // The drop mark is a fill 2 pt wide at the left edge of tab 1. It is looked for before the
  // release, while the drag is still in flight, because the records hold just the last frame.
  for (const auto& rec : kit_recorded())
    if (rec.kind == DrawKind::fill && rec.min.x == r1.Min.x && rec.max.x == r1.Min.x + 2) bar = true;
  EXPECT_TRUE(bar);
  ui.release();
  ui.frame(body);
  ui.frame(body);
  // The pair is the tab's old index and the index it was dropped on, both counted from zero:
  // "Tele" at 3 goes to the place of "Broker" at 1.
  EXPECT_EQ(move, (std::optional<std::pair<std::size_t, std::size_t>>{{3, 1}}));
  EXPECT_FALSE(kit_tab_drag_in_flight());
}

TEST(Toast, LoweredAndFadedThenGone) {
  HeadlessUi ui({1280, 800});
  std::optional<Toast> slot;
  ui.frame([&] { slot = kit_toast_new("Recording stopped", "", icon_glyph("check").c_str()); });
  // The card is 40 pt high and its bottom rests 36 pt above the window's, so its top is at 800 -
  // 36 - 40 = 724.
  auto rest_top = 800.0f - 36 - 40;
  ui.set_delta(0.5);
  ui.frame([&] { kit_toast_show(slot); });
  const DrawRecord* shown = kit_find_text("Recording stopped");
  ASSERT_NE(shown, nullptr);
  // Position and colour are copied now, because the record belongs to this frame and the next one
  // replaces it.
  float shown_y = shown->min.y;
  Color shown_colour = shown->color;
  for (const auto& r : kit_recorded())
    if (r.kind == DrawKind::fill && r.rounding == 8) {
      EXPECT_FLOAT_EQ(r.min.x, 1280 - 16 - 356);
      EXPECT_FLOAT_EQ(r.min.y, rest_top);
      EXPECT_FLOAT_EQ(r.max.y - r.min.y, 40);
    }
  ui.set_delta(3.6);  // to 4.1 s since the toast was made
  ui.frame([&] { kit_toast_show(slot); });
  const DrawRecord* low = kit_find_text("Recording stopped");
  ASSERT_NE(low, nullptr);
  EXPECT_GT(low->min.y, shown_y);
  EXPECT_LT(low->color.a, shown_colour.a);
  // 4.1 s + 0.11 s = 4.21 s after the toast was made. By then the fade is over and kit_toast_show
  // has emptied the caller's slot, so the owner needs no timer of its own.
  ui.set_delta(0.11);
  ui.frame([&] { kit_toast_show(slot); });
  EXPECT_FALSE(slot.has_value());
  EXPECT_EQ(kit_find_text("Recording stopped"), nullptr);
}

// A front end hands a toast its glyph by name or as the character: either is drawn as the
// icon, and a name the icon font lacks draws nothing, never its letters in the icon font.
TEST(Toast, AGlyphGivenByNameIsTheIconAndAnUnknownNameIsNotDrawn) {
  struct Case {
    std::string_view glyph;
    std::string_view drawn;  // the icon's character in the trace; empty: no icon at all
  };
  // The table below keeps string views of these two, so they are named objects that outlive it and
  // not temporaries.
  static constexpr IconText dot = icon_glyph("circle-dot"), check = icon_glyph("check-circle-2");
  // Names match exactly, so "Circle-Dot" counts as unknown just as "no-such-icon" does. The third
  // case hands over the character itself, which must pass through unchanged.
  const Case cases[] = {{"circle-dot", dot.view()},
                        {"check-circle-2", check.view()},
                        {dot.view(), dot.view()},
                        {"no-such-icon", ""},
                        {"Circle-Dot", ""},
                        {"", ""}};
  for (const auto& c : cases) {
    HeadlessUi ui({1280, 800});
    std::optional<Toast> slot;
    ui.frame([&] { slot = kit_toast_new("Recording saved", "Values to CSV", std::string(c.glyph)); });
    ui.set_delta(0.5);
    ui.frame([&] { kit_toast_show(slot); });
    ASSERT_NE(kit_find_text("Recording saved"), nullptr) << c.glyph;
    std::vector<std::string> icons;
    // Collecting each text set in the icon font catches a name drawn there letter by letter as
    // well as a missing icon or one drawn twice.
    for (const auto& r : kit_recorded())
      if (r.kind == DrawKind::text && r.font.family == FontFamily::icons) icons.push_back(r.text);
    EXPECT_EQ(icons, c.drawn.empty() ? std::vector<std::string>{} : std::vector<std::string>{std::string(c.drawn)})
        << c.glyph;
    // The name must not appear in the trace. The character itself is left out, since the trace
    // should contain it, and so is the empty glyph, which find() would report at position 0.
    if (c.glyph.size() > 3) {
      EXPECT_EQ(kit_trace_lines(kit_recorded()).find(c.glyph), std::string::npos) << c.glyph;
    }
  }
}

TEST(Toast, PausedWhileHovered) {
  HeadlessUi ui({1280, 800});
  std::optional<Toast> slot;
  ui.frame([&] { slot = kit_toast_new("Saved", "", icon_glyph("check").c_str()); });
  // The point is (1164, 744), inside the resting card, which spans 908 to 1264 across and 724 to
  // 764 down.
  ui.move({1280 - 16 - 100, 800 - 36 - 20});
  ui.set_delta(1.0);
  // Eight seconds pass under the pointer, about twice the life of a toast left alone. Once the
  // pointer has gone, the six one-second frames below must be enough to end it.
  for (int i = 0; i < 8; ++i) ui.frame([&] { kit_toast_show(slot); });
  EXPECT_TRUE(slot.has_value());
  ui.move({10, 10});
  ui.set_delta(1.0);
  for (int i = 0; i < 6 && slot; ++i) ui.frame([&] { kit_toast_show(slot); });
  EXPECT_FALSE(slot.has_value());
}

// A toast raised from a panel's foot rests above the foot: the buttons stay uncovered and the
// pointer left on the one that raised it does not hold the toast up.
TEST(Toast, RestsAboveAPanelsFootOfButtons) {
  HeadlessUi ui({1280, 800});
  std::optional<Toast> slot;
  bool opened = false;
  std::vector<StatusItem> status(1);
  status[0].text = "Ready";
  // The workbench's layout: the view over a 26-pt status bar, the toast last.
  auto body = [&] {
    ImGui::SetCursorScreenPos({0, 0});
    ImGui::BeginChild("##view", {1280, 800 - 26});
    InspectorPanel::show(
        "##insp-foot", {"Frame", std::nullopt, std::nullopt}, [] {},
        [&] {
          KitButton copy;
          copy.label = "Copy frames";
          // The toast is made in the middle of the frame, inside the foot's callback, and the same
          // pass reaches kit_toast_show at its end.
          if (kit_button(copy).clicked) slot = kit_toast_new("Frames copied", "", icon_glyph("check").c_str());
          ImGui::SameLine(0, 6);
          KitButton open;
          open.label = "Open in decoder";
          if (kit_button(open).clicked) opened = true;
        });
    ImGui::EndChild();
    ImGui::SetCursorScreenPos({0, 800 - 26});
    ImGui::BeginChild("##status", {1280, 26});
    kit_status_bar(status);
    ImGui::EndChild();
    kit_toast_show(slot);
  };
  ui.frame(body);
  ui.frame(body);
  // The records go with their frame: keep copies of the two buttons' records.
  ASSERT_NE(kit_find_text("Copy frames"), nullptr);
  const DrawRecord copy = *kit_find_text("Copy frames");
  const ImVec2 at{(copy.min.x + copy.max.x) / 2, (copy.min.y + copy.max.y) / 2};
  // The click also leaves the pointer on "Copy frames". The wait further down depends on that: a
  // toast resting over this button would count as hovered and stay.
  ui.click(at, body);
  ASSERT_TRUE(slot.has_value());
  // Half a second on, the card has reached its resting place, so its rectangle can be compared
  // with the foot.
  ui.set_delta(0.5);
  ui.frame(body);
  ASSERT_NE(kit_find_text("Open in decoder"), nullptr);
  const DrawRecord button = *kit_find_text("Open in decoder");
  bool card = false;
  for (const auto& r : kit_recorded()) {
    // The card is known by its corner radius of 8, the other records are passed over. The flag
    // guards against a frame without a card, in which no comparison would run at all.
    if (r.kind != DrawKind::fill || r.rounding != 8) continue;
    card = true;
    EXPECT_LT(r.max.y, copy.min.y) << "the toast stands over the foot";
    EXPECT_LT(r.max.y, button.min.y);
  }
  EXPECT_TRUE(card);
  ui.set_delta(1.0);
  for (int i = 0; i < 6 && slot; ++i) ui.frame(body);
  EXPECT_FALSE(slot.has_value()) << "the pointer on the button held the toast";
  // Back to short frames before the click, which draws frames of its own: with one-second steps
  // its press and release would lie seconds apart.
  ui.set_delta(1.0 / 60);
  ui.click({(button.min.x + button.max.x) / 2, (button.min.y + button.max.y) / 2}, body);
  EXPECT_TRUE(opened);
}

// Placement by itself: the standard place, a rise above a foot in the toast's column, none for
// a rectangle beside it, and the standard place again when the rise would leave the content.
TEST(Toast, RestingBottomKeepsClearWhereItFits) {
  const ImRect content({0, 0}, {1280, 800});
  // The card is 356 pt wide and ends 16 pt from the right edge, so its column runs from 908 to
  // 1264. Only rectangles reaching into that column can lift it.
  const float left = 1280 - 16 - 356;
  struct Case {
    const char* name;
    std::vector<ImRect> keep_clear;
    float bottom;
  };
  // The standard bottom is 800 - 36 = 764, and a rise leaves 12 pt: a foot at 730 gives 718. In
  // "stacked" the card then spans 678 to 718 and meets the rectangle at 690, so it rises again to
  // 678. In "beside" the rectangle merely touches the column's edge. In "too tall" the bottom
  // would be 18 and the top -22, outside the content, so 764 stands.
  const std::vector<Case> cases{
      {"nothing", {}, 764},
      {"status bar", {ImRect({0, 774}, {1280, 800})}, 764},
      {"foot", {ImRect({900, 730}, {1280, 774}), ImRect({0, 774}, {1280, 800})}, 718},
      {"stacked", {ImRect({900, 730}, {1280, 774}), ImRect({1000, 690}, {1100, 712})}, 678},
      {"beside", {ImRect({0, 730}, {left, 774})}, 764},
      {"too tall", {ImRect({900, 30}, {1280, 790})}, 764},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(toast_resting_bottom(content, left, 40, c.keep_clear), c.bottom) << c.name;
}

TEST(Dialog, BareFormIsTheFrameAroundTheContent) {
  HeadlessUi ui({900, 700});
  bool close = false;
  DialogSettings s;
  s.id = "korv-bare";
  s.title = "not drawn";
  s.width = 780;
  // Setting bare gives the height of the whole frame and leaves out header, footer and margins, so
  // the content starts at the frame's own corner.
  s.bare = 640;
  ModalResponse resp;
  // Starts at a point outside the window, so that a content callback that never ran fails the
  // comparison with the frame.
  ImVec2 content_at{-1, -1};
  auto body = [&] {
    resp = kit_dialog(s, close, [&] {
      content_at = ImGui::GetCursorScreenPos();
      ImGui::Dummy({780, 640});
    });
  };
  ui.raw_frame(body);
  ui.raw_frame(body);
  const DrawRecord* frame = nullptr;
  int separators = 0;
  for (const auto& r : kit_recorded()) {
    if (r.kind == DrawKind::stroke && r.rounding == 10) frame = &r;
    if (r.kind == DrawKind::line && r.color == palette_dark()[Role::separator]) ++separators;
  }
  ASSERT_NE(frame, nullptr);
  EXPECT_FLOAT_EQ(frame->max.x - frame->min.x, 780);
  EXPECT_FLOAT_EQ(frame->max.y - frame->min.y, 640);
  EXPECT_FLOAT_EQ(frame->min.y, 30);  // centred
  EXPECT_EQ(separators, 0);           // no header or footer lines
  EXPECT_EQ(kit_find_text("not drawn"), nullptr);
  EXPECT_EQ(kit_find_text(icon_glyph("x").c_str()), nullptr);
  EXPECT_FLOAT_EQ(content_at.x, frame->min.x);
  EXPECT_FLOAT_EQ(content_at.y, frame->min.y);
  EXPECT_TRUE(resp.topmost);
  // The closing rule is the same: a backdrop click.
  ui.move({2, 2});
  ui.raw_frame(body);
  ui.press();
  ui.raw_frame(body);
  ui.release();
  ui.raw_frame(body);
  // A backdrop click is reported through the response alone and the close flag stays false. The
  // caller has to ask dialog_should_close as well as look at its flag.
  EXPECT_TRUE(dialog_should_close(resp));
  EXPECT_FALSE(close);
}

TEST(Dialog, KeepsItsTopEdgeWhenItsContentGrowsOrShrinks) {
  HeadlessUi ui({1440, 900});
  bool close = false;
  DialogSettings s;
  s.id = "korv-growing";
  s.title = "Growing";
  float body_height = 200;
  auto body = [&] {
    kit_dialog(s, close, [&] { ImGui::Dummy({10, body_height}); }, [] { ImGui::Dummy({60, 28}); });
  };
  // Draws one frame and gives the top of the dialog's outline, or nothing when no outline was
  // drawn. After a change of height it is called twice: the first frame measures the new body, the
  // second is placed by that measure.
  auto frame_top = [&] {
    ui.raw_frame(body);
    std::optional<float> top;
    for (const auto& r : kit_recorded())
      if (r.kind == DrawKind::stroke && r.rounding == 10) top = r.min.y;
    return top;
  };
  frame_top();
  const auto opened = frame_top();  // settled on the measured body: centred
  ASSERT_TRUE(opened);
  // Header 48, margins 18 and 18, body 200 and footer 56 make 340, so the centred top is (900 -
  // 340) / 2 = 280.
  EXPECT_FLOAT_EQ(*opened, std::round((900 - (48 + 18 + 200 + 18 + 56)) / 2.0f));
  // The tallest of these, 420, makes a dialog of 560 that ends at 280 + 560 = 840. That is above
  // the limit of 900 - 16 = 884, so nothing forces the top edge to move.
  for (float h : {420.0f, 120.0f, 300.0f}) {
    body_height = h;
    frame_top();
    EXPECT_EQ(frame_top(), opened) << h;
  }
  // Content too tall to fit below the kept edge moves it up only as far as needed.
  body_height = 700;
  frame_top();
  const auto tall = frame_top();
  ASSERT_TRUE(tall);
  // With a body of 700 the dialog is 840 high and would end at 1120 from the kept edge. Its bottom
  // is held at 884 instead, which puts the top at 44.
  EXPECT_FLOAT_EQ(*tall, 900 - 16 - (48 + 18 + 700 + 18 + 56));
  // Opened again, it is centred on its content once more.
  ui.raw_frame([] {});
  // Frames without the dialog end its opening, and with it the kept edge. Without them the next
  // frames would still go by the edge at 44.
  ui.raw_frame([] {});
  body_height = 200;
  frame_top();
  EXPECT_EQ(frame_top(), opened);
}

// A body that sizes itself from what it measured on the frame before (a scrolled child that
// starts at its largest): the dialog shows only once placed on the settled measure, and the
// first opening stands where the later ones do.
TEST(Dialog, FirstShowsWhereItStaysAndOpensAgainThere) {
  HeadlessUi ui({1440, 900});
  DialogSettings s;
  s.id = "korv-self-sized";
  s.title = "Self sized";
  bool close = false;
  auto body = [&] {
    kit_dialog(s, close, [&] {
      const ImGuiID measure = ImGui::GetID("self-sized-height");
      // The height is read before BeginChild and written after EndChild, so both use the dialog
      // window's storage. Inside the child, GetStateStorage would give the child's own, and the
      // next frame would find nothing here.
      const float last = ImGui::GetStateStorage()->GetFloat(measure, 680);
      ImGui::BeginChild("##self-sized", {0, last}, false);
      const float top = ImGui::GetCursorPosY();
      ImGui::Dummy({10, 180});
      // The measure is how far the cursor moved, so it includes the item spacing after the 180-pt
      // dummy. The first frame is laid out at 680 and a later one at this smaller height.
      const float content = ImGui::GetCursorPosY() - top;
      ImGui::EndChild();
      if (std::abs(content - last) > 0.5f) ImGui::GetStateStorage()->SetFloat(measure, content);
    }, [] { ImGui::Dummy({60, 28}); });
  };
  // Every top the dialog was shown at over an opening of `frames` frames; a frame drawn hidden
  // leaves the trace without the dialog's texts.
  auto opening = [&](int frames) {
    std::vector<float> tops;
    for (int i = 0; i < frames; ++i) {
      ui.raw_frame(body);
      bool shown = false;
      for (const auto& r : kit_recorded())
        if (r.kind == DrawKind::stroke && r.rounding == 10 && !r.unshown) {
          tops.push_back(r.min.y);
          shown = true;
        }
      // A hidden frame still records its outline, marked unshown, while the trace leaves the title
      // out. The two signs must agree in each frame.
      EXPECT_EQ(kit_trace_lines(kit_recorded()).find("Self sized") != std::string::npos, shown) << i;
    }
    return tops;
  };
  const std::vector<float> first = opening(8);
  // Of eight frames at most three may be hidden while the measure settles.
  ASSERT_GE(first.size(), 5u) << "shown within a few frames";
  for (float t : first) EXPECT_FLOAT_EQ(t, first.front());
  ui.raw_frame([] {});
  ui.raw_frame([] {});
  // The stored height outlives the closing, so this opening starts from the settled measure and
  // all four of its frames are shown.
  const std::vector<float> again = opening(4);
  ASSERT_FALSE(again.empty());
  for (float t : again) EXPECT_FLOAT_EQ(t, first.front());
  EXPECT_EQ(again.size(), 4u) << "a measure already known shows on the first frame";
}

TEST(Dialog, GeometryCloseButtonAndBackdrop) {
  // The second width is no multiple of 1/32 pt, the grid the dialog's edges are on. 401.3 * 32 =
  // 12841.6 rounds to 12842, which gives 401.3125 usable and a dialog of 369.3125. The first width
  // leaves room for the full 448.
  for (float display_w : {1280.0f, 401.3f}) {
    HeadlessUi ui({display_w, 700});
    bool close = false;
    DialogSettings s;
    s.id = "korv-test";
    s.title = "Delete tag";
    ModalResponse resp;
    auto body = [&] {
      resp = kit_dialog(s, close, [] { ImGui::Dummy({10, 40}); }, [] { ImGui::Dummy({60, 28}); });
    };
    ui.raw_frame(body);
    ui.raw_frame(body);
    float usable = std::round(display_w * 32) / 32;
    float w = std::min(448.0f, usable - 32);
    const DrawRecord* frame = nullptr;
    std::vector<float> lines;
    for (const auto& r : kit_recorded()) {
      if (r.kind == DrawKind::stroke && r.rounding == 10) frame = &r;
      if (r.kind == DrawKind::line && r.color == palette_dark()[Role::separator]) lines.push_back(r.min.y);
    }
    ASSERT_NE(frame, nullptr);
    EXPECT_FLOAT_EQ(frame->max.x - frame->min.x, std::round(w * 32) / 32);
    EXPECT_FLOAT_EQ(frame->min.x * 32, std::round(frame->min.x * 32));
    EXPECT_FLOAT_EQ(frame->max.x * 32, std::round(frame->max.x * 32));
    ASSERT_EQ(lines.size(), 2u);
    // A separator is recorded at the middle of its 1-pt stroke, so half a point leads to its outer
    // edge. The header's line lies inside the 48 and the footer's inside the 56, which is why the
    // distance between them is the body's 76 plus 1.
    EXPECT_FLOAT_EQ(lines[0] + 0.5f - frame->min.y, 48);            // header
    EXPECT_FLOAT_EQ(frame->max.y - (lines[1] - 0.5f), 56);          // footer
    EXPECT_FLOAT_EQ(lines[1] - lines[0], 18 + 40 + 18 + 1);  // the body between them
    EXPECT_TRUE(resp.topmost);
    // The close button sets the flag.
    const DrawRecord* x = kit_find_text(icon_glyph("x").c_str());
    ASSERT_NE(x, nullptr);
    // The pointer goes to the glyph's centre before another frame is drawn, as x points into this
    // frame's records. Move, press and release then get a frame each.
    ui.move({(x->min.x + x->max.x) / 2, (x->min.y + x->max.y) / 2});
    ui.raw_frame(body);
    ui.press();
    ui.raw_frame(body);
    ui.release();
    ui.raw_frame(body);
    EXPECT_TRUE(close);
    // Pressing the close button must not count as a click on the backdrop too, or one press would
    // close the dialog in two ways.
    EXPECT_FALSE(resp.backdrop.clicked);
    // A click on the backdrop shows in the response.
    ui.move({2, 2});
    ui.raw_frame(body);
    ui.press();
    ui.raw_frame(body);
    ui.release();
    ui.raw_frame(body);
    EXPECT_TRUE(resp.backdrop.clicked);
  }
}

// The body's margins: 22 pt from the window's edge, or 22 pt inside its 1-pt border.
TEST(Dialog, BodyMarginsFromTheEdgeOrInsideTheBorder) {
  struct Case {
    bool inside_border;
    float left, width;
  };
  // The dialog's left edge is at (1440 - 640) / 2 = 400, so the body starts at 422, or at 423 with
  // the border counted. The width loses the same on both sides: 596 or 594.
  for (const Case c : {Case{false, 22, 640 - 44}, Case{true, 23, 640 - 46}}) {
    HeadlessUi ui({1440, 900});
    bool close = false;
    DialogSettings s;
    s.id = "korv-margins";
    s.title = "Margins";
    s.width = 640;
    s.margins_inside_border = c.inside_border;
    ImVec2 at{-1, -1};
    float avail = -1;
    auto body = [&] {
      kit_dialog(s, close, [&] {
        at = ImGui::GetCursorScreenPos();
        avail = ImGui::GetContentRegionAvail().x;
        ImGui::Dummy({10, 40});
      });
    };
    ui.raw_frame(body);
    ui.raw_frame(body);
    EXPECT_FLOAT_EQ(at.x, (1440 - 640) / 2 + c.left) << c.inside_border;
    EXPECT_FLOAT_EQ(avail, c.width) << c.inside_border;
  }
}

TEST(Inspector, DragDoubleClickAndSetWidth) {
  HeadlessUi ui({1400, 800});
  auto body = [&] { InspectorPanel::show("##insp", {"Register 40001", std::nullopt, "40001"}, [] {}); };
  ui.frame(body);
  float edge = 1400 - 8 - 380;  // the host window's padding is 8 on the right
  float x = ImGui::GetStyle().WindowPadding.x;
  // The panel opens 380 wide against the host window's right padding, so this is its left edge,
  // the one to drag.
  edge = 1400 - x - 380;
  ui.move({edge, 300});
  ui.frame(body);
  ui.press();
  ui.frame(body);
  // Five moves of 10 pt to the left widen the panel by 50, from 380 to 430. The drag width follows
  // while the button is down, and the stored width is read after the release.
  for (int i = 1; i <= 5; ++i) {
    ui.move({edge - 10.0f * i, 300});
    ui.frame(body);
  }
  EXPECT_EQ(inspector_drag_width(), 430);
  ui.release();
  ui.frame(body);
  ui.frame(body);
  EXPECT_EQ(inspector_stored_width(), std::optional<float>(430));
  // A double click resets it.
  ui.move({1400 - x - 430, 300});
  ui.frame(body);
  // The pointer is on the edge's new place and does not move between the two presses, which come a
  // few short frames apart, so they count as a double click.
  for (int i = 0; i < 2; ++i) {
    ui.press();
    ui.frame(body);
    ui.release();
    ui.frame(body);
  }
  EXPECT_EQ(inspector_stored_width(), std::optional<float>(380));
  // Storing what is stored asks for no repaint.
  kit_take_repaint_deadline();
  ui.frame([] {
    inspector_set_width(380);
    EXPECT_FALSE(kit_peek_repaint_deadline().has_value());
    // A width beyond the limit is stored as 640, and since that differs from the 380 held before,
    // it asks for a repaint.
    inspector_set_width(1000);
    EXPECT_EQ(inspector_stored_width(), std::optional<float>(640));
    EXPECT_TRUE(kit_peek_repaint_deadline().has_value());
  });
}

TEST(StatusBar, ItemBeyondTheRightEdgeGetsNoSlot) {
  HeadlessUi ui({600, 400});
  std::vector<StatusItem> items(3);
  items[0].kind = StatusKind::text;
  items[0].text = std::string(60, 'w');
  items[1].kind = StatusKind::action;
  items[1].text = std::string(80, 'm');
  items[2].kind = StatusKind::text;
  items[2].text = "last";
  // This limit hides the item whatever room there is. It is lifted for the second frame, where the
  // long texts before the item are the one cause left. The result keeps one entry per item, empty
  // for those not shown.
  items[2].min_window_width = 2000;
  std::vector<std::optional<Response>> slots;
  ui.frame([&] { slots = kit_status_bar(items); });
  ASSERT_EQ(slots.size(), 3u);
  EXPECT_TRUE(slots[0].has_value());
  EXPECT_FALSE(slots[2].has_value());  // hidden below its window width
  items[2].min_window_width.reset();
  ui.frame([&] { slots = kit_status_bar(items); });
  EXPECT_FALSE(slots[2].has_value());  // starts beyond the right edge
}

namespace {

// The title takes a click (its owner opens the connection's menu from it) but, unlike the
// cells, paints no hover fill; a note only hovers.
TEST(StatusBar, TheTitleTakesClicksWithoutAHoverFill) {
  HeadlessUi ui({800, 400});
  std::vector<StatusItem> items(3);
  items[0].kind = StatusKind::workspace;
  items[0].text = "Boiler PLC";
  items[0].mark = rgb(0x3574F0);
  items[1].kind = StatusKind::text;
  items[1].text = "a note";
  items[2].kind = StatusKind::action;
  items[2].text = "3 of 4 connected";
  std::vector<std::optional<Response>> slots;
  auto body = [&] { slots = kit_status_bar(items); };
  ui.frame(body);
  ASSERT_EQ(slots.size(), 3u);
  ASSERT_TRUE(slots[0] && slots[1] && slots[2]);
  // The rectangles are copied because each pass of the body replaces slots, and the clicks below
  // run it many times.
  const std::array<ImRect, 3> rects{slots[0]->rect, slots[1]->rect, slots[2]->rect};
  const Color hover = kit_theme()[Role::hover];
  struct Case {
    std::size_t item;
    bool clicks, fill;
  } cases[] = {{0, true, false}, {1, false, false}, {2, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    // A click spans several frames and shows in one of them, so the flag gathers it over all the
    // passes.
    bool clicked = false;
    ui.click(rects[c.item].GetCenter(), [&] {
      body();
      if (slots[c.item] && slots[c.item]->clicked) clicked = true;
    });
    EXPECT_EQ(clicked, c.clicks);
    kit_record_start();
    // The pointer still rests on the item after the click, so this frame shows its hovered look.
    ui.frame(body);
    kit_record_stop();
    bool filled = false;
    // A fill counts when it has the hover colour and spans the item's full width to within half a
    // point. The frame holds other fills, and those must not pass for the hover.
    for (const auto& r : kit_recorded())
      if (r.kind == DrawKind::fill && r.color == hover && r.min.x <= rects[c.item].Min.x + 0.5f &&
          r.max.x >= rects[c.item].Max.x - 0.5f)
        filled = true;
    EXPECT_EQ(filled, c.fill) << "hover fill";
  }
}

}  // namespace

TEST(Inspector, ShowReportsTheCopyClickAndHasNoButtonWithoutACopyText) {
  HeadlessUi ui({1400, 800});
  // A copy text gives the button; none or an empty one gives none.
  for (const std::optional<std::string>& copy_text : {std::optional<std::string>("01 03"), std::optional<std::string>(),
                                                      std::optional<std::string>("")}) {
    const bool with_copy = copy_text && !copy_text->empty();
    bool copied = false;
    InspectorHeader header{"Frame", std::string("#1"), copy_text};
    // The call stands before the || on purpose. The other way round, a copied that is already true
    // would skip it, and the panel would be missing from the frames that follow.
    auto body = [&] { copied = InspectorPanel::show("##insp-copy", header, [] {}) || copied; };
    ui.frame(body);
    const ImVec2 pad = ImGui::GetStyle().WindowPadding;
    const ImVec2 button{1400 - pad.x - 18, pad.y + 18};  // the header's 24-pt button, 6 pt from the right
    ui.move(button);
    ui.frame(body);
    ui.press();
    ui.frame(body);
    ui.release();
    ui.frame(body);
    EXPECT_EQ(copied, with_copy);
    EXPECT_EQ(kit_find_text(icon_glyph("copy").view()) != nullptr, with_copy) << "the button's glyph";
  }
}

TEST(Inspector, TheCompactLayoutIsAWindowOf960PointsOrLess) {
  // The two widths lie on either side of the limit, and 960 itself is still compact.
  for (const float width : {960.0f, 961.0f}) {
    SCOPED_TRACE(width);
    HeadlessUi ui({width, 800});
    bool compact = false;
    auto body = [&] {
      compact = inspector_compact();
      InspectorPanel::show("##insp-compact", {"Packet", std::nullopt, std::nullopt}, [] {});
    };
    ui.frame(body);
    ui.frame(body);
    EXPECT_EQ(compact, width <= 960);
    const DrawRecord* title = kit_find_text("Packet");
    ASSERT_TRUE(title);
    // Compact: the panel stands at the bottom; else at the right, from the top.
    EXPECT_EQ(title->min.y > 400, compact) << title->min.y;
    EXPECT_EQ(title->min.x > width / 2, !compact) << title->min.x;
  }
}

TEST(Inspector, TheHeaderNoteStandsAtTheRightBeforeTheCopyButton) {
  HeadlessUi ui({1400, 800});
  for (const bool with_copy : {true, false}) {
    InspectorHeader header{"Faults", std::string("test a client against them"), std::nullopt};
    header.note = "Faults apply at once";
    if (with_copy) header.copy_text = "x";
    ui.frame([&] { InspectorPanel::show("##insp-note", header, [] {}); });
    const DrawRecord* note = kit_find_text("Faults apply at once");
    const DrawRecord* second = kit_find_text("test a client against them");
    ASSERT_TRUE(note && second);
    const float right = 1400 - ImGui::GetStyle().WindowPadding.x;
    // Going left from the panel's edge come 6 pt of margin, the 24-pt button and a gap of 12.
    // Without the button the note ends 12 pt from the edge.
    EXPECT_NEAR(note->max.x, with_copy ? right - 6 - 24 - 12 : right - 12, 1.5) << with_copy;
    EXPECT_LT(second->max.x, note->min.x);
    EXPECT_FLOAT_EQ(note->font.size, 11);
  }
}

TEST(SegControlLayout, ItemWidthsFollowTheShownTexts) {
  HeadlessUi ui({800, 600});
  ui.frame([] {
    const Palette pal = kit_theme();
    SegItem<int> plain{std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Registers", 0, true};
    const auto a = SegControl<int>::item_layout(plain, false, pal[Role::text], pal[Role::text_faint]);
    // ASSERT_TRUE returns from the lambda alone. It keeps the lines after it from reading an empty
    // label, while the frame still ends normally.
    ASSERT_TRUE(a.label);
    EXPECT_FLOAT_EQ(a.width, 20 + a.label->size.x);
    SegItem<int> icon{std::string(icon_glyph("activity").view()), std::nullopt, std::string("3"), std::nullopt, "Faults", 1, true};
    const auto b = SegControl<int>::item_layout(icon, true, pal[Role::text], pal[Role::text_faint]);
    EXPECT_FALSE(b.label) << "compact without a short label shows the icon alone";
    ASSERT_TRUE(b.secondary);
    // In the compact form the icon and its spacing take 30 pt beside the secondary text. With that
    // text removed below, the item is a fixed 26 wide.
    EXPECT_FLOAT_EQ(b.width, b.secondary->size.x + 30);
    icon.secondary.reset();
    EXPECT_FLOAT_EQ(SegControl<int>::item_layout(icon, true, pal[Role::text], pal[Role::text_faint]).width, 26);
    const auto c = SegControl<int>::item_layout(icon, false, pal[Role::text], pal[Role::text_faint]);
    ASSERT_TRUE(c.label);
    EXPECT_EQ(c.shown, "Faults");
    // The same item out of its compact form shows its label again. It is wider than the plain item
    // by the 20 pt that its icon takes.
    EXPECT_FLOAT_EQ(c.width, 20 + c.label->size.x + 20);
  });
}

// A turned glyph keeps its centre and moves every vertex by the angle about it; the angle
// makes one full turn per second.
TEST(TurnedGlyph, VerticesTurnAboutTheCentre) {
  for (const auto& [seconds, want] : std::vector<std::pair<double, float>>{
           {0.0, 0.0f}, {0.25, 0.5f * std::numbers::pi_v<float>}, {1.5, std::numbers::pi_v<float>}, {-0.25, 1.5f * std::numbers::pi_v<float>}}) {
    // Whole turns drop out, so 1.5 s gives half a turn. A negative time wraps to a positive angle:
    // -0.25 s gives three quarters of a turn, not minus one quarter.
    EXPECT_NEAR(kit_turn_angle(seconds), want, 1e-5f) << seconds;
  }
  HeadlessUi ui({400, 300});
  ui.frame([] {
    const ImVec2 centre{100, 100};
    const Painter painter = Painter::window();
    ImDrawList* list = painter.list();
    // Both glyphs go into the same draw list, and its size before, between and after them marks
    // their vertices: a to b for the plain glyph, b to c for the turned one.
    const int a = list->VtxBuffer.Size;
    kit_paint_glyph(painter, centre, icon_glyph("refresh-cw").view(), 14, kit_theme()[Role::text]);
    const int b = list->VtxBuffer.Size;
    kit_paint_glyph_turned(painter, centre, icon_glyph("refresh-cw").view(), 14, kit_theme()[Role::text],
                           0.5f * std::numbers::pi_v<float>);
    const int c = list->VtxBuffer.Size;
    ASSERT_GT(b - a, 0);
    // Equal counts let the loop pair the vertices by index. The check before it makes sure there
    // is at least one pair to compare.
    ASSERT_EQ(c - b, b - a) << "the same glyph";
    for (int i = 0; i < b - a; ++i) {
      // For example, a plain vertex at (105, 98) is (5, -2) from the centre. Turned it is (2, 5)
      // from it, at (102, 105), which is clockwise on a screen where y runs down.
      const ImVec2 plain = list->VtxBuffer[a + i].pos, turned = list->VtxBuffer[b + i].pos;
      // A quarter turn: (dx, dy) becomes (-dy, dx).
      EXPECT_NEAR(turned.x - centre.x, -(plain.y - centre.y), 0.01f);
      EXPECT_NEAR(turned.y - centre.y, plain.x - centre.x, 0.01f);
    }
  });
}
