// The text trace of a drawn frame: password fields give only their mask, texts survive the
// JSON writer, elements carry their ids and roles, and the kit's timed repaint follows the
// shared rule.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "korv/gui.hpp"
#include "korv/write_file.hpp"
#include "korv_test/gui_trace.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "vantry/buttons.hpp"
#include "vantry/cell_field.hpp"
#include "vantry/headless.hpp"
#include "vantry/inputs.hpp"
#include "vantry/paint.hpp"
#include "vantry/record.hpp"
#include "vantry/repaint.hpp"
#include "vantry/trace.hpp"

using namespace vantry;

namespace {

std::vector<korv_test::TraceText> frame_trace() {
  auto parsed = korv_test::parse_ui_trace(kit_trace_lines(kit_recorded()));
  EXPECT_TRUE(parsed.has_value());
  return parsed.value_or(std::vector<korv_test::TraceText>{});
}

}  // namespace

TEST(UiTrace, PasswordFieldGivesOnlyItsMask) {
  const std::string secret = "Hunter2-wrench";
  HeadlessUi ui;
  std::string password, name = "pump-7";
  Response field;
  auto body = [&] {
    ImGui::PushID("password");
    field = kit_text_field(password, "Password", false, 240, true);
    ImGui::PopID();
    ImGui::PushID("name");
    kit_text_field(name, "Name", false, 240);
    ImGui::PopID();
  };
  ui.frame(body);
  // The empty field shows its hint.
  auto texts = frame_trace();
  const auto* hint = korv_test::find_trace_text(texts, "Password");
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->role, "hint");
  // Typed into, character by character, as the user does.
  ui.click(field.rect.GetCenter(), body);
  for (char c : secret) ui.events().character(static_cast<unsigned char>(c));
  ui.frame(body);
  ui.frame(body);
  ASSERT_EQ(password, secret);

  std::string lines = kit_trace_lines(kit_recorded());
  texts = korv_test::parse_ui_trace(lines).value_or(std::vector<korv_test::TraceText>{});
  const auto* mask = korv_test::find_trace_text(texts, std::string(secret.size(), '*'));
  ASSERT_NE(mask, nullptr) << lines;
  EXPECT_EQ(mask->role, "password");
  ASSERT_TRUE(mask->id.has_value());
  EXPECT_GT(mask->w, 0);
  // The ordinary field shows what it holds.
  const auto* shown = korv_test::find_trace_text(texts, "pump-7");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->role, "field");
  EXPECT_EQ(lines.find("Hunter"), std::string::npos);
  EXPECT_EQ(lines.find("wrench"), std::string::npos);

  // The file a test outside the process reads holds no trace of it either.
  korv_test::TempDir dir("korvel-trace");
  const auto file = dir / "ui.jsonl";
  ASSERT_TRUE(korv::write_text_file(file, lines).has_value());
  auto grep = korv_test::run_capture({"grep", "-c", secret, file.string()});
  EXPECT_EQ(grep.out, "0\n");
  auto mask_count = korv_test::run_capture({"grep", "-cF", std::string(secret.size(), '*'), file.string()});
  EXPECT_EQ(mask_count.out, "1\n") << lines;
}

// A field's size reaches the trace: its text sits in the field less 1 pt above and below and
// the inset at the left, and the frame painted under it has the field's height.
TEST(UiTrace, TextFieldSizesAsSet) {
  struct Case {
    std::optional<TextFieldSize> size;
    float height;
    float inset;
  };
  const Case cases[] = {{std::nullopt, 32, 10}, {TextFieldSize{28, 8}, 28, 8}, {TextFieldSize{24, 8}, 24, 8}};
  for (const Case& c : cases) {
    HeadlessUi ui;
    std::string text = "42.5";
    Response r;
    ui.frame([&] {
      ImGui::SetCursorScreenPos({40, 100});
      r = c.size ? kit_text_field(text, "", true, 130, false, false, *c.size) : kit_text_field(text, "", true, 130);
    });
    EXPECT_FLOAT_EQ(r.rect.GetHeight(), c.height);
    EXPECT_FLOAT_EQ(r.rect.GetWidth(), 130);
    auto texts = frame_trace();
    const auto* shown = korv_test::find_trace_text(texts, "42.5", "field");
    ASSERT_NE(shown, nullptr) << c.height;
    EXPECT_DOUBLE_EQ(shown->h, c.height - 2);
    EXPECT_DOUBLE_EQ(shown->y, 101);
    EXPECT_DOUBLE_EQ(shown->x, 40 + c.inset);
    EXPECT_DOUBLE_EQ(shown->w, 130 - 2 * c.inset);
    int frames = 0;
    for (const DrawRecord& d : kit_recorded()) {
      if (d.kind == DrawKind::fill && d.rounding == 6 && d.min.x == 40 && d.min.y == 100) {
        ++frames;
        EXPECT_FLOAT_EQ(d.max.y - d.min.y, c.height);
      }
    }
    EXPECT_EQ(frames, 1) << c.height;
  }
}

// The value cell's outline shows while the pointer is over it or it holds the focus, as a
// stroke and as the trace's "outline" line on the box; a cell something else fills shows its
// text muted, takes no edit and is never outlined.
TEST(UiTrace, CellFieldOutlinedWhileHoveredOrFocused) {
  HeadlessUi ui;
  std::string typed = "12", filled = "2026";
  Response cell, fixed;
  auto body = [&] {
    ImGui::SetCursorScreenPos({200, 100});
    ImGui::PushID("typed");
    cell = kit_cell_field(typed, CellField{});
    ImGui::PopID();
    ImGui::SetCursorScreenPos({200, 140});
    ImGui::PushID("filled");
    CellField f;
    f.editable = false;
    fixed = kit_cell_field(filled, f);
    ImGui::PopID();
  };
  const auto outlines = [] {
    std::vector<ImRect> out;
    for (const auto& t : frame_trace())
      if (t.role == "outline") out.push_back(ImRect(ImVec2(t.x, t.y), ImVec2(t.x + t.w, t.y + t.h)));
    int strokes = 0;
    for (const DrawRecord& d : kit_recorded())
      if (d.kind == DrawKind::stroke && d.rounding == 3 && d.color == palette_dark()[Role::border]) ++strokes;
    EXPECT_EQ(strokes, static_cast<int>(out.size()));
    return out;
  };
  ui.move({20, 20});
  ui.frame(body);
  ui.frame(body);
  EXPECT_FLOAT_EQ(cell.rect.GetWidth(), 64);
  EXPECT_FLOAT_EQ(cell.rect.GetHeight(), 20);
  EXPECT_TRUE(outlines().empty());
  const DrawRecord* shown = kit_find_text("12");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->color, palette_dark()[Role::value2]);
  const DrawRecord* muted = kit_find_text("2026");
  ASSERT_NE(muted, nullptr);
  EXPECT_EQ(muted->color, palette_dark()[Role::text_muted]);
  EXPECT_FLOAT_EQ(muted->max.x, 200 + 64 - 4);  // right-aligned in the box

  // Hovered: outlined on the box; left: gone.
  ui.move(cell.rect.GetCenter());
  ui.frame(body);
  ui.frame(body);
  const auto hovered = outlines();
  ASSERT_EQ(hovered.size(), 1u);
  EXPECT_FLOAT_EQ(hovered[0].Min.x, 200);
  EXPECT_FLOAT_EQ(hovered[0].Min.y, 100);
  EXPECT_FLOAT_EQ(hovered[0].GetWidth(), 64);
  EXPECT_FLOAT_EQ(hovered[0].GetHeight(), 20);
  ui.move({20, 20});
  ui.frame(body);
  ui.frame(body);
  EXPECT_TRUE(outlines().empty());

  // Clicked: focused, outlined with the pointer elsewhere, and typing edits it.
  ui.click(cell.rect.GetCenter(), body);
  ui.move({20, 20});
  ui.frame(body);
  ui.frame(body);
  EXPECT_TRUE(cell.focused);
  EXPECT_EQ(outlines().size(), 1u);
  ui.events().character('3');
  ui.frame(body);
  ui.frame(body);
  EXPECT_EQ(typed.size(), 3u) << typed;
  EXPECT_NE(typed.find('3'), std::string::npos) << typed;

  // The filled cell: hovered or clicked, never outlined and never edited.
  ui.click(fixed.rect.GetCenter(), body);
  ui.frame(body);
  ui.events().character('7');
  ui.frame(body);
  ui.frame(body);
  EXPECT_TRUE(outlines().empty());
  EXPECT_EQ(filled, "2026");
  EXPECT_FALSE(cell.focused);
}

// An item on the line after a field starts beside its frame, on the same top, and the next
// line starts under the taller of the two.
TEST(UiTrace, ItemAfterAFieldOnItsLineStartsBesideIt) {
  HeadlessUi ui;
  std::string range = "0:1", value = "1, 2";
  Response first, second;
  ImVec2 next_line;
  ui.frame([&] {
    ImGui::SetCursorScreenPos({40, 100});
    ImGui::PushID("range");
    first = kit_text_field(range, "", true, 64, false, false, TextFieldSize{28, 8});
    ImGui::PopID();
    ImGui::SameLine(0, 8);
    ImGui::PushID("value");
    second = kit_text_field(value, "", true, 200);
    ImGui::PopID();
    next_line = ImGui::GetCursorScreenPos();
  });
  EXPECT_FLOAT_EQ(second.rect.Min.x, first.rect.Max.x + 8);
  EXPECT_FLOAT_EQ(second.rect.Min.y, first.rect.Min.y);
  EXPECT_FLOAT_EQ(next_line.y, 100 + 32 + ImGui::GetStyle().ItemSpacing.y);
  auto texts = frame_trace();
  const auto* shown = korv_test::find_trace_text(texts, "1, 2", "field");
  ASSERT_NE(shown, nullptr);
  EXPECT_DOUBLE_EQ(shown->x, 40 + 64 + 8 + 10);
  EXPECT_DOUBLE_EQ(shown->y, 101);
}

TEST(UiTrace, ElementsCarryTheirIdsRolesAndRectangles) {
  HeadlessUi ui;
  KitButton save;
  save.label = "Save project";
  Response r;
  ui.frame([&] {
    Painter::window().text({40, 500}, proportional(13), palette_dark()[Role::text], "Loose words");
    r = kit_button(save);
    // Drawn after the button, away from it: not the button's.
    Painter::window().text({40, 600}, proportional(13), palette_dark()[Role::text], "After words");
  });
  auto texts = frame_trace();
  const auto* button = korv_test::find_trace_text(texts, "Save project");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->role, "button");
  EXPECT_EQ(button->id, std::optional<std::uint64_t>(r.id));
  // The label's centre lies inside the button, so a click there presses it.
  EXPECT_TRUE(r.rect.Contains(ImVec2(static_cast<float>(button->centre_x()), static_cast<float>(button->centre_y()))));
  // A text no element painted: no id, the role "label", and its measured width.
  const auto* loose = korv_test::find_trace_text(texts, "Loose words");
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(loose->role, "label");
  EXPECT_FALSE(loose->id.has_value());
  EXPECT_DOUBLE_EQ(loose->x, 40);
  EXPECT_DOUBLE_EQ(loose->y, 500);
  EXPECT_GT(loose->w, 30) << kit_trace_lines(kit_recorded());
  EXPECT_DOUBLE_EQ(loose->h, 13);
  const auto* after = korv_test::find_trace_text(texts, "After words");
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->role, "label");
  EXPECT_FALSE(after->id.has_value());
  // In drawing order.
  EXPECT_LT(loose, button);
  EXPECT_LT(button, after);
  // Window pixels: the scale multiplies every coordinate.
  auto scaled = korv_test::parse_ui_trace(kit_trace_lines(kit_recorded(), 2.0f)).value();
  const auto* big = korv_test::find_trace_text(scaled, "Loose words");
  ASSERT_NE(big, nullptr);
  EXPECT_DOUBLE_EQ(big->x, 80);
  EXPECT_DOUBLE_EQ(big->h, 26);
}

TEST(UiTrace, TextsSurviveTheJsonWriter) {
  struct Case {
    std::string drawn;
    std::string read;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"say \"on\"", "say \"on\""},
      {"C:\\data\\run", "C:\\data\\run"},
      {"two\nlines\tand tab", "two\nlines\tand tab"},
      {std::string("bell\x07 del\x7f"), std::string("bell\x07 del\x7f")},
      {"Grüße 温度 °C", "Grüße 温度 °C"},
      {"bad \xff byte", "bad \xef\xbf\xbd byte"},
      {"cut \xe2\x82", "cut \xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    DrawRecord r;
    r.kind = DrawKind::text;
    r.min = {1, 2};
    r.max = {11, 22};
    r.text = c.drawn;
    r.widget = 42;
    r.role = "cell";
    r.font = monospace(12.5f);
    DrawRecord fill;
    fill.kind = DrawKind::fill;
    std::vector<DrawRecord> records{fill, r};
    std::string line = kit_trace_lines(records);
    ASSERT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << c.drawn;
    auto parsed = korv_test::parse_ui_trace(line);
    ASSERT_TRUE(parsed && parsed->size() == 1) << line;
    const auto& t = parsed->front();
    EXPECT_EQ(t.text, c.read) << line;
    EXPECT_EQ(t.role, "cell");
    EXPECT_EQ(t.font, "monospace");
    EXPECT_EQ(t.id, std::optional<std::uint64_t>(42));
    EXPECT_DOUBLE_EQ(t.w, 10);
    EXPECT_DOUBLE_EQ(t.h, 20);
  }
  // No number the JSON reader would refuse, whatever the rectangle holds.
  DrawRecord odd;
  odd.kind = DrawKind::text;
  odd.text = "x";
  odd.min = {std::numeric_limits<float>::quiet_NaN(), -0.0f};
  odd.max = {std::numeric_limits<float>::infinity(), 3.04f};
  std::vector<DrawRecord> records{odd};
  std::string line = kit_trace_lines(records);
  EXPECT_EQ(line, "{\"text\": \"x\", \"x\": 0, \"y\": 0, \"w\": 0, \"h\": 3, \"id\": null, \"role\": \"label\", \"font\": \"proportional\"}\n");
}

TEST(UiTrace, RecordingIsOffUntilStarted) {
  HeadlessUi ui;
  KitButton b;
  b.label = "Connect";
  kit_record_clear();
  ui.frame([&] { kit_button(b); }, false);
  EXPECT_FALSE(kit_recording());
  EXPECT_TRUE(kit_recorded().empty());
  EXPECT_EQ(kit_trace_lines(kit_recorded()), "");
}

// The kit's timed repaint is korv-core's rule, with the input clock's frame interval.
TEST(KitRepaint, AnimationRepaintFollowsTheSharedRule) {
  HeadlessUi ui;
  ui.set_delta(0.025);
  const double delays[] = {0.0, 0.1, 1.5, -3.0, -std::numeric_limits<double>::infinity()};
  for (double delay : delays) {
    std::optional<double> deadline;
    double now = 0;
    ui.raw_frame(
        [&] {
          (void)kit_take_repaint_deadline();
          now = ImGui::GetTime();
          request_repaint_after_animation(delay);
          deadline = kit_take_repaint_deadline();
        },
        false);
    ASSERT_TRUE(deadline.has_value()) << delay;
    const double expected =
        std::chrono::duration<double>(korv::repaint_after_animation_delay(delay, 0.025)).count();
    EXPECT_NEAR(*deadline - now, expected, 1e-6) << delay;
    EXPECT_NEAR(*deadline - now, std::max(delay, 0.0) + 0.025 + 0.002, 1e-6) << delay;
  }
  // NaN and endless delays ask for nothing; a huge one asks for a repaint far away.
  const double odd[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
  for (double delay : odd) {
    ui.raw_frame(
        [&] {
          (void)kit_take_repaint_deadline();
          request_repaint_after_animation(delay);
          EXPECT_FALSE(kit_take_repaint_deadline().has_value()) << delay;
        },
        false);
  }
  ui.raw_frame(
      [&] {
        (void)kit_take_repaint_deadline();
        request_repaint_after_animation(1e300);
        auto d = kit_take_repaint_deadline();
        ASSERT_TRUE(d.has_value());
        EXPECT_GT(*d - ImGui::GetTime(), 1e8);
      },
      false);
}

// The multi-line field: its hint shows only while it is empty, a click focuses it, Enter breaks
// the line instead of ending the edit, and what was typed replaces the hint in the trace.
TEST(UiTrace, TextAreaShowsItsHintOnlyWhileEmpty) {
  HeadlessUi ui;
  std::string text;
  Response area;
  float below = 0;
  auto body = [&] {
    area = kit_text_area(text, "ns=2;s=Storage.T301.Level", true, 5);
    below = ImGui::GetCursorScreenPos().y;
  };
  ui.frame(body);
  auto texts = frame_trace();
  const auto* hint = korv_test::find_trace_text(texts, "ns=2;s=Storage.T301.Level");
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->role, "hint");
  // Five lines high, and the layout goes on under it.
  EXPECT_GT(area.rect.GetHeight(), 5 * 12.0f);
  EXPECT_GE(below, area.rect.Max.y);
  // Its frame stands on whole pixels: a half-pixel bottom edge blends over two rows.
  EXPECT_EQ(area.rect.Max.y, std::round(area.rect.Max.y));
  EXPECT_EQ(area.rect.Min.y, std::round(area.rect.Min.y));

  ui.click(area.rect.GetCenter(), body);
  for (char c : std::string("i=2258")) ui.events().character(static_cast<unsigned char>(c));
  ui.frame(body);
  ui.key(GLFW_KEY_ENTER);
  ui.frame(body);
  for (char c : std::string("i=2259")) ui.events().character(static_cast<unsigned char>(c));
  ui.frame(body);
  ui.frame(body);
  EXPECT_EQ(text, "i=2258\ni=2259");
  EXPECT_TRUE(area.focused);
  texts = frame_trace();
  EXPECT_EQ(korv_test::find_trace_text(texts, "ns=2;s=Storage.T301.Level"), nullptr);
  const auto* shown = korv_test::find_trace_text(texts, "i=2258\ni=2259");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->role, "field");
}
