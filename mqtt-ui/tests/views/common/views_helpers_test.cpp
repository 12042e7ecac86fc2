// The shared helpers of the MQTT views: number, time and topic texts, topic paths, the
// disconnected notice's rows, grid columns fitted to a narrow grid, and the property row and
// status banner as drawn.
#include <cstdlib>
#include <ctime>
#include <limits>

#include <gtest/gtest.h>

#include "env_guard.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"
#include "views/common/disconnected.hpp"
#include "views/common/draw.hpp"
#include "views/common/fitted_columns.hpp"
#include "views/common/glyph.hpp"
#include "views/common/page_frame.hpp"
#include "model/text/texts.hpp"

namespace mqtt::ui {
namespace {

TEST(FloatText, EdgeCases) {
  struct Case {
    double value;
    bool single;
    const char* text;
  };
  // From 0.001 up to but not including 10000000 the number is written plainly, and outside that
  // range with four decimals and an exponent; the sign does not count for the choice, and zero is
  // plain. 12345678 shows the rounding to 1.2346e7. The `single` flag asks for the digits a 32-bit
  // float needs, yet 1e300, far beyond a float, must not turn into "inf".
  const Case cases[] = {
      {0.0, false, "0.0"},
      {5.0, false, "5.0"},
      {-0.0, false, "-0.0"},
      {0.001, false, "0.001"},
      {0.00099, false, "9.9000e-4"},
      {9999999.5, false, "9999999.5"},
      {10000000.0, false, "1.0000e7"},
      {12345678.0, false, "1.2346e7"},
      {-0.0005, false, "-5.0000e-4"},
      {0.1, true, "0.1"},
      {0.1 + 0.2, false, "0.30000000000000004"},
      {1e300, true, "1.0000e300"},
      {std::numeric_limits<double>::quiet_NaN(), false, "NaN"},
      {std::numeric_limits<double>::infinity(), false, "inf"},
      {-std::numeric_limits<double>::infinity(), true, "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(float_text(c.value, c.single), c.text) << c.value;
}

TEST(TimeOfDay, CountsBackFromTheEpochInLocalTime) {
  // The variable has to be set before `tzset`, which is when the C library reads it. Without a
  // fixed zone the expected times would depend on the machine.
  mqtt_ui_test::EnvGuard tz("TZ", "UTC");
  ::tzset();
  // One millisecond before the epoch belongs to the previous day. Division that rounds toward zero
  // would give second 0 and a remainder of -1, so the split has to round down.
  EXPECT_EQ(time_of_day_ms(-1), "23:59:59.999");
  EXPECT_EQ(time_of_day_ms(0), "00:00:00.000");
  // 9 h is 32400000 ms, 5 min 300000 and 7 s 7000, which leaves 42; each part is padded with
  // zeros.
  EXPECT_EQ(time_of_day_ms(32'707'042), "09:05:07.042");
  EXPECT_EQ(time_of_day_ms(std::numeric_limits<std::int64_t>::max()), "") << "past the calendar's range";
}

TEST(ShortTopic, KeepsTheLastThreeLevels) {
  EXPECT_EQ(short_topic_text("a/b/c"), "a/b/c");
  EXPECT_EQ(short_topic_text("a/b/c/d"), "\u2026/b/c/d");
  // A leading slash makes an empty first level, so this topic has four levels and the mark stands
  // for the empty one. A trailing slash likewise makes an empty last level, which counts as one of
  // the three kept.
  EXPECT_EQ(short_topic_text("/a/b/c"), "\u2026/a/b/c");
  EXPECT_EQ(short_topic_text(""), "");
  EXPECT_EQ(short_topic_text("a/b/c/"), "\u2026/b/c/");
}

TEST(TopicPath, SectionsDimUpToTheLastLevel) {
  const vantry::Color last = vantry::rgb(0x111111), path = vantry::rgb(0x999999);
  // Each level and each slash is a section of its own, so n levels give 2n - 1 sections: three
  // levels give five.
  const vantry::TextJob job = topic_path_job({}, "a/b/c", last, path);
  // Fatal, because the loops below index five sections and would read past the end of a shorter
  // job.
  ASSERT_EQ(job.sections.size(), 5u);
  const char* texts[] = {"a", "/", "b", "/", "c"};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(job.sections[i].text, texts[i]);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(job.sections[i].color, path);
  EXPECT_EQ(job.sections[4].color, last);
  EXPECT_EQ(job.sections[4].font, vantry::kit_font_mono_medium(12));
  // An empty topic is one empty level, so a single empty section remains and the job is not
  // without sections.
  const vantry::TextJob empty = topic_path_job({}, "", last, path);
  ASSERT_EQ(empty.sections.size(), 1u);
  EXPECT_EQ(empty.sections[0].text, "");
  EXPECT_EQ(topic_path_job({}, "a/", last, path).sections.size(), 3u) << "a, / and an empty last level";
}

// One record is changed from step to step, and what an earlier step sets stays set. The later
// checks rely on this to show that each phase picks its own fields and ignores leftovers.
TEST(DisconnectedNotice, OneRowPerSessionState) {
  MqttProfile profile;
  profile.name = "Line A";
  profile.url = "mqtt://127.0.0.1:1883";
  mqtt::engine::MqttSessionRecord s;
  const std::string unplug = MQ_GLYPH("unplug");
  const std::string idle_body = "Connect it from its menu in the explorer.";

  EXPECT_EQ(disconnected_text(profile, nullptr), (DisconnectedText{unplug, "Line A is not connected", idle_body}));

  s.phase.tag = mqtt::engine::PhaseTag::Connecting;
  EXPECT_EQ(disconnected_text(profile, &s),
            (DisconnectedText{MQ_GLYPH("loader-2"), "Connecting to Line A\u2026", "mqtt://127.0.0.1:1883"}));

  s.phase = {mqtt::engine::PhaseTag::Reconnecting, 3, 0};
  const std::string tail =
      "Korvel reconnects with the same client identifier (attempt 3); the session expiry decides whether "
      "subscriptions survive.";
  EXPECT_EQ(disconnected_text(profile, &s), (DisconnectedText{unplug, "Line A is reconnecting", tail}));
  // The broker's reason goes in front of the reconnect sentence and does not replace it. The code
  // is written in hex, followed by its text.
  s.broker_disconnect = mqtt::engine::BrokerDisconnectInfo{"Server shutting down", std::nullopt, 0, 0x8B};
  EXPECT_EQ(disconnected_text(profile, &s).body, "The broker sent DISCONNECT 0x8B Server shutting down. " + tail);

  // The broker's DISCONNECT is still in the record here, yet the body is the idle one: in this
  // phase it plays no part.
  s.phase.tag = mqtt::engine::PhaseTag::Failed;
  EXPECT_EQ(disconnected_text(profile, &s).body, idle_body) << "Failed without an error";
  s.last_error.emplace();
  s.last_error->text = "connection refused";
  EXPECT_EQ(disconnected_text(profile, &s),
            (DisconnectedText{MQ_GLYPH("alert-circle"), "Line A is not connected", "connection refused"}));

  // Both the error and the broker's DISCONNECT are left over from above, and neither may appear in
  // these two phases.
  for (auto tag : {mqtt::engine::PhaseTag::Connected, mqtt::engine::PhaseTag::Disconnected}) {
    s.phase.tag = tag;
    EXPECT_EQ(disconnected_text(profile, &s), (DisconnectedText{unplug, "Line A is not connected", idle_body}));
  }
}

// A page drawn in the frame: the notice only without a session, no spacing inside, and the
// spacing back after the page, also where it leaves early.
TEST(PageFrame, NoticeWithoutASessionAndTheSpacingGivenBack) {
  vantry::HeadlessUi ui;
  MqttProfile profile;
  profile.name = "Line A";
  std::vector<MqttUiRequest> actions;
  mqtt::engine::MqttSessionRecord record;
  const mqtt::engine::MqttSessionRecord* const sessions[] = {nullptr, &record};
  for (const auto* session : sessions) {
    SCOPED_TRACE(session ? "with a session" : "without a session");
    // Starts at -1 because zero is the value expected inside the page; with a zero start, a
    // callback that did not run would pass unnoticed.
    ImVec2 inside{-1, -1};
    ImVec2 before{-1, -1};
    ImVec2 after{-1, -1};
    const mqtt::engine::MqttSessionRecord* seen = nullptr;
    ui.frame([&] {
      before = ImGui::GetStyle().ItemSpacing;
      {
        const MqttViewContext ctx{profile, actions, session, 0};
        // The page lives until the end of this inner block, and its end gives the spacing back.
        // The block must therefore close before `after` is read. Tying this to the object's
        // lifetime also covers a page that returns early.
        const PageFrame page(ctx);
        inside = ImGui::GetStyle().ItemSpacing;
        seen = page.session();
      }
      after = ImGui::GetStyle().ItemSpacing;
    });
    EXPECT_EQ(seen, session);
    // The notice must be there without a session and absent with one; comparing the two conditions
    // checks both directions in one line.
    EXPECT_EQ(vantry::kit_find_text("Line A is not connected") != nullptr, session == nullptr);
    EXPECT_EQ(inside.x, 0);
    EXPECT_EQ(inside.y, 0);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_GT(before.y, 0) << "the frame's own spacing is not nil";
  }
}

// The rectangle the text was painted in, in the last frame's recording.
ImRect painted(std::string_view text) {
  // Takes the first text that contains the given one, so the argument has to be unique among the
  // painted texts.
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.find(text) != std::string::npos) return ImRect(r.min, r.max);
  // The fatal gtest macros work only in functions that return void. This one records the failure
  // and returns an empty rectangle, so the caller's comparisons still run.
  ADD_FAILURE() << "not painted: " << text;
  return ImRect();
}

TEST(FittedColumns, TheGrowingColumnsGiveUpWhatTheGridLacksDownToTheirLeast) {
  // The last flag marks a column that grows, and so one that may shrink. These three need 100 +
  // 220 + 60 = 380 points.
  const vantry::GridColumn one[] = {{std::nullopt, "a", 100, false, false},
                                    {std::nullopt, "b", 220, false, true},
                                    {std::nullopt, "c", 60, true, false}};
  // These need 300, so a width of 240 is 60 short. The first is at 100, already under the least of
  // 120, and is neither cut nor raised to it; the second goes from 200 to 140.
  const vantry::GridColumn two[] = {{std::nullopt, "a", 100, false, true}, {std::nullopt, "b", 200, false, true}};
  const vantry::GridColumn pair[] = {{std::nullopt, "a", 150, false, true}, {std::nullopt, "b", 200, false, true}};
  const vantry::GridColumn none[] = {{std::nullopt, "a", 100, false, false}, {std::nullopt, "b", 80, false, false}};
  struct Case {
    // A span does not own its columns, so the arrays above have to outlive the table of cases.
    std::span<const vantry::GridColumn> columns;
    float width;
    std::vector<float> widths;
  };
  const Case cases[] = {
      {one, 500, {100, 220, 60}},  // room to spare: the grid gives it out, not this
      {one, 380, {100, 220, 60}},  // just fits
      {one, 320, {100, 160, 60}},  // 60 short: taken from the growing column
      {one, 200, {100, 120, 60}},  // never below the least; the grid scrolls for the rest
      {two, 240, {100, 140}},      // one already under its least: the other gives it all
      {pair, 250, {120, 130}},     // 100 short: 30 and 50, then the 20 the first could not give
      {none, 100, {100, 80}},      // nothing grows: nothing gives
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    std::vector<float> got;
    // The 120 is the least width that a growing column can be cut to. It does not apply to fixed
    // columns, which keep 60 or 80 here.
    for (const auto& column : fitted_columns(c.columns, c.width, 120)) got.push_back(column.width);
    EXPECT_EQ(got, c.widths);
  }
}

TEST(FieldRow, OneLineIs23PointsAndTheLabelStaysInTheFirst24) {
  vantry::HeadlessUi ui;
  EXPECT_EQ(field_row_height(14), 23);
  // The height is not the content plus a constant: 14 gives 9 more and 48 gives 6 more.
  EXPECT_EQ(field_row_height(48), 54);
  vantry::Response one, three;
  ui.frame([&] {
    // Spacing is set to zero as it is inside a page. The push and the pop both have to happen
    // within the frame's callback.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
    vantry::TextJob job;
    job.add("v1", vantry::monospace(12), vantry::kit_theme()[vantry::Role::text]);
    one = field_row("Label one", std::move(job));
    vantry::TextJob lines;
    lines.add("first\nsecond\nthird", vantry::monospace(12), vantry::kit_theme()[vantry::Role::text]);
    three = field_row("Label three", std::move(lines));
    ImGui::PopStyleVar();
  });
  EXPECT_FLOAT_EQ(one.rect.GetHeight(), 23);
  EXPECT_GT(three.rect.GetHeight(), 40);
  const ImRect label = painted("Label three");
  // Measured from the top of the row. The row is over 40 points high, so a label centred on the
  // whole row would sit below 20 and fail.
  const float centre = (label.Min.y + label.Max.y) / 2 - three.rect.Min.y;
  EXPECT_NEAR(centre, 12, 1.0) << "centred in the row's first 24 points";
}

TEST(StatusBanner, ButtonBesideTheNoticeFrom480Points) {
  // The two widths are the last one that stacks the button under the notice and the first one that
  // puts it beside.
  for (float width : {479.0f, 480.0f}) {
    // The window is 100 points wider than the child that holds the banner. At 479 the window
    // itself is 579 wide, so the case passes only if the banner goes by the space it is given and
    // not by the window.
    vantry::HeadlessUi ui({width + 100, 400});
    vantry::KitButton button;
    button.label = "Retry now";
    ui.frame([&] {
      // ImGui reads the window padding when a window begins, so the push need only cover
      // `BeginChild`. It is popped before the banner is drawn, which therefore sees the usual
      // style.
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
      ImGui::BeginChild("host", {width, 300});
      ImGui::PopStyleVar();
      status_banner(korv::Severity::warning, vantry::kit_theme()[vantry::Role::warning], "Title", "The body text", true, button);
      // ImGui wants `EndChild` after each `BeginChild`, whatever that returned.
      ImGui::EndChild();
    });
    const ImRect body = painted("The body text");
    const ImRect label = painted("Retry now");
    if (width < 480) {
      EXPECT_GT(label.Min.y, body.Max.y) << "a line of its own at " << width;
    } else {
      // Beside means that the two overlap in height and the button starts to the right of the
      // text. The first check alone would also hold for a button above the notice.
      EXPECT_LT(label.Min.y, body.Max.y) << "beside the notice at " << width;
      EXPECT_GT(label.Min.x, body.Max.x);
    }
  }
}

}  // namespace
}  // namespace mqtt::ui
