// Headless frames of the alarms and events page: nothing without an event subscription; the
// comment typed in the condition inspector (arrows left to the field while it has focus, trimmed
// into the request and emptied by the press, dropped when another condition is shown); each
// connection's page state of its own; the banner's two sides by the page's width; the filter
// panel's and the method form's margins.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include "views/alarms/alarms_page.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace opc::ui::views {
namespace {

ConditionRow condition(std::string id, std::string source, std::string message) {
  ConditionRow c;
  c.condition_id = NodeId::string(2, std::move(id));
  c.source_name = std::move(source);
  c.type_name = "ExclusiveLimitAlarmType";
  c.message = std::move(message);
  c.event_id = {1, 2, 3, 4, 5};
  c.severity = 700;
  c.active = TriState::True;
  c.acknowledged = TriState::False;
  c.confirmed = TriState::False;
  return c;
}

LiveConnection connection(std::string id, std::vector<ConditionRow> conditions) {
  LiveConnection c;
  c.id = id;
  c.name = id;
  c.connected = true;
  auto alarms = std::make_shared<AlarmSnapshot>();
  alarms->notifier = "i=2253";
  alarms->notifier_name = "Server";
  alarms->subscription_id = 12;
  alarms->subscription_state.kind = EventSubscriptionState::Active;
  alarms->conditions = std::move(conditions);
  c.alarms = alarms;
  return c;
}

struct AlarmsRun {
  LiveModel model;
  std::vector<OpcUiAction> actions;
  vantry::HeadlessUi ui{{1400, 900}};
  std::string shown = "line1";
  std::function<void()> body = [this] { alarms_events_page(model, shown, actions); };

  AlarmsRun() {
    model.connections.push_back(
        connection("line1", {condition("Line1.P101.TemperatureHigh", "P-101", "Pump P-101 temperature high"),
                             condition("Line1.T301.LevelHigh", "T-301", "Tank T-301 level high")}));
    model.connections.push_back(
        connection("line2", {condition("Line2.P201.PressureLow", "P-201", "Pump P-201 pressure low")}));
  }
  void frames(int n = 2) {
    for (int i = 0; i < n; ++i) ui.frame(body);
  }
  // The last text record of that text (the grid's and the inspector's come in that order).
  const vantry::DrawRecord* find(std::string_view text, std::string_view role = {}) const {
    const vantry::DrawRecord* found = nullptr;
    for (const vantry::DrawRecord& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text == text && (role.empty() || r.role == role)) found = &r;
    return found;
  }
  void click(const vantry::DrawRecord* r) {
    ASSERT_TRUE(r);
    ui.click({(r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2}, body);
    frames();
  }
  void type(std::string_view text) {
    for (char c : text) ui.events().character(static_cast<unsigned char>(c));
    frames();
  }
  bool shows(std::string_view text) const { return find(text) != nullptr; }
};

// A connection whose alarm record has no event subscription, or an unknown connection id: the
// page draws nothing at all, the conditions the record holds included.
TEST(OpcAlarmsFrames, WithoutAnEventSubscriptionNothingIsDrawn) {
  AlarmsRun run;
  auto alarms = std::make_shared<AlarmSnapshot>(*run.model.connections[0].alarms);
  alarms->notifier_name.reset();
  run.model.connections[0].alarms = alarms;
  for (const char* conn : {"line1", "line9"}) {
    SCOPED_TRACE(conn);
    run.shown = conn;
    run.frames();
    std::string texts;
    for (const vantry::DrawRecord& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text) texts += "[" + r.text + "]";
    EXPECT_EQ(texts, "");
  }
  run.shown = "line2";  // the other connection's page still draws
  run.frames();
  EXPECT_TRUE(run.shows("Pump P-201 pressure low"));
}

TEST(OpcAlarmsFrames, TheCommentStaysWithItsConditionAndLeavesWithThePress) {
  AlarmsRun run;
  run.frames();
  ASSERT_TRUE(run.shows("ns=2;s=Line1.P101.TemperatureHigh"));
  run.click(run.find("Comment (optional)"));
  run.type("  pump checked  ");
  ASSERT_TRUE(run.shows("  pump checked  ")) << "the typed comment";
  // The field has the focus: the arrows are its own, the selection stays.
  run.ui.key(GLFW_KEY_DOWN);
  run.frames();
  EXPECT_TRUE(run.shows("ns=2;s=Line1.P101.TemperatureHigh"));
  EXPECT_FALSE(run.shows("ns=2;s=Line1.T301.LevelHigh"));
  EXPECT_TRUE(run.shows("  pump checked  "));

  // The press sends the trimmed comment and empties the field.
  run.click(run.find("Acknowledge", "button"));
  ASSERT_EQ(run.actions.size(), 1u);
  const auto* method = action_if<action::ConditionMethod>(run.actions[0]);
  ASSERT_TRUE(method);
  EXPECT_EQ(method->call.comment, "pump checked");
  EXPECT_EQ(method->call.conn, "line1");
  EXPECT_EQ(method->call.condition, NodeId::string(2, "Line1.P101.TemperatureHigh"));
  EXPECT_FALSE(method->call.confirm);
  EXPECT_FALSE(run.shows("  pump checked  "));
  EXPECT_TRUE(run.shows("Comment (optional)"));

  // A comment typed for one condition is dropped when another is shown, and not restored.
  run.click(run.find("Comment (optional)"));
  run.type("for P-101");
  ASSERT_TRUE(run.shows("for P-101"));
  run.click(run.find("Tank T-301 level high"));
  EXPECT_TRUE(run.shows("ns=2;s=Line1.T301.LevelHigh"));
  EXPECT_FALSE(run.shows("for P-101"));
  run.click(run.find("Pump P-101 temperature high"));
  EXPECT_TRUE(run.shows("ns=2;s=Line1.P101.TemperatureHigh"));
  EXPECT_FALSE(run.shows("for P-101"));
}

TEST(OpcAlarmsFrames, EachConnectionKeepsItsOwnPageState) {
  AlarmsRun run;
  run.frames();
  // On line1: the Event log tab, the filter panel, the second condition.
  run.click(run.find("Tank T-301 level high"));
  run.click(run.find("Event filter", "button"));
  ASSERT_TRUE(run.shows("EventFilter"));
  run.click(run.find("Event log"));
  ASSERT_TRUE(run.shows("No events yet"));

  run.shown = "line2";
  run.frames();
  EXPECT_TRUE(run.shows("Pump P-201 pressure low"));
  EXPECT_TRUE(run.shows("ns=2;s=Line2.P201.PressureLow"));
  EXPECT_FALSE(run.shows("EventFilter"));
  EXPECT_FALSE(run.shows("No events yet"));

  run.shown = "line1";
  run.frames();
  EXPECT_TRUE(run.shows("No events yet"));
  EXPECT_TRUE(run.shows("EventFilter"));
  run.click(run.find("Conditions"));
  EXPECT_TRUE(run.shows("ns=2;s=Line1.T301.LevelHigh"));
}

// The refusal banner's body stands alone in the band below 480 pt of page width and is the left
// side of a two-sided row from 480 pt on whose right side is empty, so it takes the whole
// content (the width less 20 pt) either way, never only its left half.
TEST(OpcAlarmsFrames, TheBannerSplitsFromFourHundredEightyPointsOfPageWidth) {
  struct Case {
    float width;
    bool two_sided;
  };
  for (const Case c : {Case{470, false}, Case{479, false}, Case{480, true}, Case{490, true}, Case{700, true}}) {
    SCOPED_TRACE(c.width);
    AlarmsRun run;
    auto alarms = std::make_shared<AlarmSnapshot>(*run.model.connections[0].alarms);
    alarms->subscription_state = {EventSubscriptionState::Refused, "Bad_EventFilterInvalid"};
    run.model.connections[0].alarms = alarms;
    float left = 0;
    run.body = [&] {
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
      ImGui::BeginChild("page", {c.width, 800});
      ImGui::PopStyleVar();
      left = ImGui::GetCursorScreenPos().x;
      alarms_events_page(run.model, "line1", run.actions);
      ImGui::EndChild();
    };
    run.frames();
    const vantry::DrawRecord* message = nullptr;
    for (const vantry::DrawRecord& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text.starts_with("Bad_EventFilterInvalid.")) message = &r;
    ASSERT_TRUE(message);
    const float half_end = left + 12 + (c.width - 20) / 2;
    const float content_end = left + 12 + (c.width - 20);
    EXPECT_LE(message->max.x, content_end + 0.5f) << c.two_sided;
    EXPECT_GT(message->max.x, half_end + 0.5f) << message->max.x << " against " << half_end;
  }
}

// The method form stands in a frame with 12 pt at the left and right, 8 pt above and 6 pt below:
// the comment field 8 pt under the section bar, in line with its title, the Confirm note
// 12 pt further in than the closing note outside the frame, and the closing note 6 pt lower
// under the button than a note standing right under the section bar.
TEST(OpcAlarmsFrames, TheMethodFormsMargins) {
  struct Marks {
    float bar_bottom = 0, note_top = 0;  // the section bar's bottom, the first note's text top
    float title_left = 0;                 // the section bar's title, 12 pt in from the panel
    std::optional<vantry::DrawRecord> field, button;  // copies: the next frame records anew
    std::vector<vantry::DrawRecord> notes;             // the texts of the notes, in order
  };
  const auto marks = [](std::string_view title) {
    Marks m;
    for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
      if (r.kind == vantry::DrawKind::text && r.role == "label" && r.text == title && m.bar_bottom == 0)
        m.bar_bottom = (r.min.y + r.max.y) / 2 + 15, m.title_left = r.min.x;
      if (r.kind == vantry::DrawKind::fill && r.role == "hint") m.field = r;
      if (r.kind == vantry::DrawKind::fill && r.role == "button" && r.min.y > m.bar_bottom && m.bar_bottom > 0)
        m.button = r;
      if (r.kind == vantry::DrawKind::text && r.role == "label" && m.bar_bottom > 0 &&
          (r.text.starts_with("Acknowledged") || r.text.starts_with("Acknowledge sends") ||
           r.text.starts_with("Read-only")))
        m.notes.push_back(r);
    }
    if (!m.notes.empty()) m.note_top = m.notes.front().min.y;
    return m;
  };
  AlarmsRun run;
  run.frames();
  const Marks ack = marks("Acknowledge");
  ASSERT_TRUE(ack.field && ack.button && ack.notes.size() == 1u);
  EXPECT_FLOAT_EQ(ack.field->min.y, ack.bar_bottom + 8);
  EXPECT_FLOAT_EQ(ack.field->min.x, ack.title_left);
  EXPECT_FLOAT_EQ(ack.button->max.x, ack.field->max.x);

  // A note right under the bar: how far its text stands below what is above it.
  run.model.connections[0].write_guard = WriteGuard::ReadOnly;
  run.frames();
  const Marks read_only = marks("Acknowledge");
  ASSERT_EQ(read_only.notes.size(), 2u);
  const float note_lead = read_only.note_top - read_only.bar_bottom;
  EXPECT_FLOAT_EQ(ack.notes.back().min.y, ack.button->max.y + 6 + note_lead);

  // The Confirm form: its note first, 8 pt under the bar and 12 pt in.
  run.model.connections[0].write_guard = WriteGuard::None;
  auto alarms = std::make_shared<AlarmSnapshot>(*run.model.connections[0].alarms);
  alarms->conditions[0].acknowledged = TriState::True;
  run.model.connections[0].alarms = alarms;
  run.frames();
  const Marks confirm = marks("Confirm");
  ASSERT_TRUE(confirm.field && confirm.notes.size() == 2u);
  EXPECT_FLOAT_EQ(confirm.note_top, confirm.bar_bottom + 8 + note_lead);
  EXPECT_FLOAT_EQ(confirm.notes.front().min.x, confirm.notes.back().min.x + 12);
  EXPECT_FLOAT_EQ(confirm.field->min.x, ack.field->min.x);
}

// The event filter panel: the chips start right under the "EventFilter" bar, in line with its
// title, wrap into rows 4 pt apart, and end 8 pt above the panel's closing line.
TEST(OpcAlarmsFrames, TheFilterPanelsChipsAndMargins) {
  AlarmsRun run;
  auto alarms = std::make_shared<AlarmSnapshot>(*run.model.connections[0].alarms);
  for (const char* field : {"EventId", "EventType", "SourceNode", "SourceName", "Time", "Message", "Severity",
                            "ConditionName", "AckedState/Id", "ConfirmedState/Id", "ActiveState/Id", "Retain"})
    alarms->select_clauses.push_back({field, "BaseEventType", std::nullopt});
  run.model.connections[0].alarms = alarms;
  run.body = [&] {
    ImGui::BeginChild("page", {600, 800});
    alarms_events_page(run.model, "line1", run.actions);
    ImGui::EndChild();
  };
  run.frames();
  run.click(run.find("Event filter", "button"));
  const vantry::DrawRecord* title = run.find("EventFilter");
  ASSERT_TRUE(title);
  const float bar_bottom = (title->min.y + title->max.y) / 2 + 15;
  std::vector<ImRect> chips;  // the chips' boxes: the fills under the chip texts
  for (const vantry::DrawRecord& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::fill && r.min.y >= bar_bottom && r.role == "label" && r.max.y - r.min.y < 30)
      chips.emplace_back(r.min, r.max);
  ASSERT_EQ(chips.size(), 12u);
  EXPECT_FLOAT_EQ(chips.front().Min.y, bar_bottom);
  EXPECT_FLOAT_EQ(chips.front().Min.x, title->min.x);
  std::vector<float> rows;
  for (const ImRect& c : chips)
    if (rows.empty() || c.Min.y > rows.back()) rows.push_back(c.Min.y);
  ASSERT_GE(rows.size(), 2u) << "the chips wrap at 600 pt";
  const float chip_height = chips.front().GetHeight();
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_FLOAT_EQ(rows[i], rows[i - 1] + chip_height + 4);
  const float last_bottom = rows.back() + chip_height;
  std::optional<float> closing;  // the first line under the chips: the panel's closing line
  for (const vantry::DrawRecord& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::line && r.min.y > last_bottom && (!closing || r.min.y < *closing)) closing = r.min.y;
  ASSERT_TRUE(closing);
  EXPECT_FLOAT_EQ(*closing, last_bottom + 8 + 0.5f);
}

}  // namespace
}  // namespace opc::ui::views
