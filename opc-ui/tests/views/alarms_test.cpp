// The alarms and events page's model: toolbar layouts, banners, refresh texts, selection at
// the ends, comment ownership, severity bands, the EventId caption, two-state texts, the
// method section's cases, chips, the Event log's line and the refusals with nothing sent.
#include <gtest/gtest.h>

#include "views/alarms/alarms_model.hpp"

namespace opc::ui::views {
namespace {

using vantry::Role;

// U is a third state of its own, not a kind of False: the tests below expect it to leave a table
// cell blank, to read "not reported" and to stay out of the counts.
constexpr TriState F = TriState::False, T = TriState::True, U = TriState::Unknown;

// Rows built here differ by NodeId and the three states alone. condition_name and client_user_id
// are left for the tests that need them, and the EventId has five bytes.
ConditionRow condition(std::uint32_t id, TriState active, TriState acked, TriState confirmed) {
  ConditionRow c;
  c.condition_id = NodeId::string(2, "Line1.P101.TemperatureHigh." + std::to_string(id));
  c.source_name = "P-101";
  c.message = "Pump P-101 temperature high";
  c.severity = 700;
  c.active = active;
  c.acknowledged = acked;
  c.confirmed = confirmed;
  c.event_id = {0x0a, 0x1b, 0x2c, 0x3d, 0x4e};
  return c;
}

// The first three arguments are the widths of the tabs and the two buttons, the last is the room
// there is. Each threshold is inclusive, so every pair of checks stands on the threshold and one
// below it, where the layout steps down.
TEST(OpcPagesAlarms, ToolbarLayouts) {
  // Tabs 200, buttons 150 and 110: full at 200 + 150 + 110 + 8 + 12 = 480, compact at 276.
  EXPECT_EQ(alarms_layout(200, 150, 110, 480), AlarmsLayout::Full);
  EXPECT_EQ(alarms_layout(200, 150, 110, 479), AlarmsLayout::Compact);
  EXPECT_EQ(alarms_layout(200, 150, 110, 276), AlarmsLayout::Compact);
  EXPECT_EQ(alarms_layout(200, 150, 110, 275), AlarmsLayout::Narrow);
  // Without tabs both thresholds drop by 204, the tabs' 200 and one gap of 4: Full from 480 to
  // 276, Compact from 276 to 72. That 276 turns up in both sets is a coincidence of these widths.
  EXPECT_EQ(alarms_layout(0, 150, 110, 276), AlarmsLayout::Full);  // one gap: 150 + 110 + 4 + 12
  EXPECT_EQ(alarms_layout(0, 150, 110, 72), AlarmsLayout::Compact);
  EXPECT_EQ(alarms_layout(0, 150, 110, 71), AlarmsLayout::Narrow);
}

TEST(OpcPagesAlarms, RefreshButtonBannerAndFilterTexts) {
  LiveConnection conn;
  conn.connected = true;
  AlarmSnapshot alarms;
  alarms.subscription_id = 12;
  // The button needs both a connected session and an Active event subscription. The checks take
  // away one at a time, so neither condition can stand in for the other.
  EXPECT_FALSE(condition_refresh_enabled(conn, alarms));  // not up yet
  EXPECT_FALSE(alarms_banner(alarms));
  alarms.subscription_state.kind = EventSubscriptionState::Active;
  EXPECT_TRUE(condition_refresh_enabled(conn, alarms));
  conn.connected = false;
  EXPECT_FALSE(condition_refresh_enabled(conn, alarms));
  EXPECT_EQ(condition_refresh_tooltip(12), "Calls ConditionRefresh (i=3875) for subscription 12");
  EXPECT_EQ(condition_refresh_action("line1"), OpcUiAction(action::ConditionRefresh{"line1"}));

  // The subscription is still Active here, so a failed refresh only warns: events go on arriving
  // and the rows stay on screen, though they may not be the full set the server retains.
  alarms.refresh_state = {AlarmRefreshState::Failed, 0, "Bad_NotSupported"};
  auto banner = alarms_banner(alarms);
  ASSERT_TRUE(banner);
  EXPECT_EQ(banner->severity, korv::Severity::warning);
  EXPECT_EQ(banner->message, "The server answered Bad_NotSupported. The conditions below are what the events told so far.");
  // refresh_state is still Failed from the step above, so both causes are present and the check is
  // about which one is told. Clearing it first would make this pass without testing the
  // precedence.
  alarms.subscription_state = {EventSubscriptionState::Refused, "Bad_EventFilterInvalid"};
  banner = alarms_banner(alarms);  // a refusal wins over a failed refresh
  ASSERT_TRUE(banner);
  EXPECT_EQ(banner->title, "The server refused the event subscription.");
  EXPECT_EQ(banner->message, "Bad_EventFilterInvalid. No alarms or events arrive until it is created again.");
  EXPECT_EQ(banner->colour, Role::danger);

  EXPECT_EQ(where_clause_text({}), "no where clause: every event");
  const std::string types[] = {"AlarmConditionType", "SystemEventType"};
  EXPECT_EQ(where_clause_text(types), "OfType AlarmConditionType or SystemEventType");
  EXPECT_TRUE(event_filter_note(types).ends_with("WhereClause: OfType AlarmConditionType or SystemEventType"));

  // The number in the chip is the index as passed, with no shift to counting from one. The third
  // field of the clause decides the rest: no value means accepted, a status text means refused and
  // is shown in brackets in the danger colour.
  const ClauseChip accepted = clause_chip(2, {"Severity", "BaseEventType", std::nullopt});
  EXPECT_EQ(accepted.text, "2: Severity");
  EXPECT_EQ(accepted.colour, Role::text_muted);
  EXPECT_EQ(accepted.tooltip, "Severity on BaseEventType");
  const ClauseChip refused = clause_chip(0, {"ConfirmedState/Id", "ConditionType", "Bad_BrowseNameInvalid"});
  EXPECT_EQ(refused.text, "0: ConfirmedState/Id (Bad_BrowseNameInvalid)");
  EXPECT_EQ(refused.colour, Role::danger);
  EXPECT_EQ(refused.tooltip, "ConfirmedState/Id on ConditionType: the server refused it");
}

TEST(OpcPagesAlarms, RefreshTextsAndCounts) {
  // The number counts only for Done, where 0 is still written out, because a finished refresh that
  // retained nothing is an answer. The default state, checked after the loop, gives no text at
  // all.
  const std::pair<AlarmRefreshState, const char*> cases[] = {
      {{AlarmRefreshState::Requested, 0, ""}, "ConditionRefresh asked"},
      {{AlarmRefreshState::Running, 0, ""}, "ConditionRefresh running"},
      {{AlarmRefreshState::Done, 0, ""}, "ConditionRefresh done \xC2\xB7 0 retained"},
      {{AlarmRefreshState::Done, 3, ""}, "ConditionRefresh done \xC2\xB7 3 retained"},
      {{AlarmRefreshState::Failed, 0, "Bad_Timeout"}, "ConditionRefresh Bad_Timeout"},
  };
  for (const auto& [state, text] : cases) EXPECT_EQ(refresh_text(state), text);
  EXPECT_FALSE(refresh_text({}));
  // Row 1 is active and unacknowledged and counts in both numbers. Row 2 is Unknown throughout and
  // row 3 is inactive and acknowledged, so neither adds anything. Taking Unknown for False would
  // make it 2 unacknowledged.
  const ConditionRow rows[] = {condition(1, T, F, U), condition(2, U, U, U), condition(3, F, T, F)};
  EXPECT_EQ(condition_counts_text(rows), "1 unacknowledged \xC2\xB7 1 active");
}

TEST(OpcPagesAlarms, SelectionEndsAndCommentOwnership) {
  const ConditionRow rows[] = {condition(1, T, F, U), condition(2, T, F, U), condition(3, T, F, U)};
  // The selection is kept as a NodeId and looked up in the current rows, so it follows its
  // condition when the rows change places. No selection yet gives the first row.
  EXPECT_EQ(selected_condition(rows, std::nullopt), 0u);
  EXPECT_EQ(selected_condition(rows, rows[2].condition_id), 2u);
  EXPECT_EQ(selected_condition(rows, NodeId::numeric(0, 9)), 0u);  // gone: the first row
  // The arguments are the index, the row count and the step. Both ends clamp instead of wrapping
  // round: up from row 0 stays at 0, down from row 2 of 3 stays at 2.
  EXPECT_EQ(move_condition(0, 3, -1), 0u);
  EXPECT_EQ(move_condition(2, 3, 1), 2u);
  EXPECT_EQ(move_condition(1, 3, 1), 2u);
  EXPECT_EQ(move_condition(1, 3, -1), 0u);

  AlarmsPageState state;
  // The first call makes this row the owner of the comment. The second call with the same id must
  // leave the text alone, otherwise a page that calls it while drawing would wipe what is being
  // typed.
  own_comment(state, rows[0].condition_id);
  state.comment = "checked";
  own_comment(state, rows[0].condition_id);
  EXPECT_EQ(state.comment, "checked");
  own_comment(state, rows[1].condition_id);  // another row drops it
  EXPECT_EQ(state.comment, "");
  own_comment(state, rows[0].condition_id);  // coming back does not restore it
  EXPECT_EQ(state.comment, "");
  EXPECT_EQ(condition_id_text(rows[0].condition_id), "ns=2;s=Line1.P101.TemperatureHigh.1");
  EXPECT_EQ(condition_id_text(NodeId::numeric(0, 2253)), "i=2253");
  EXPECT_EQ(inspector_foot_text(12), "From subscription 12 \xC2\xB7 Alarms");
}

TEST(OpcPagesAlarms, SeverityBandsAndStateCells) {
  // Both sides of each edge are listed: the colour changes at 400, 600 and 800, and the lower edge
  // belongs to the higher band. 1 and 1000 are the ends of the OPC UA severity range.
  const std::pair<std::uint16_t, Role> bands[] = {{1, Role::text_muted},  {399, Role::text_muted}, {400, Role::warning},
                                                  {599, Role::warning},   {600, Role::series2},    {799, Role::series2},
                                                  {800, Role::danger},    {1000, Role::danger}};
  for (const auto& [severity, role] : bands) EXPECT_EQ(severity_colour(severity), role) << severity;
  // A text 30 wide gets a badge of 40, which is 10 of room. One of 7 gets 34 and not 17, so narrow
  // numbers share a minimum width.
  EXPECT_EQ(severity_badge_width(7), 34);
  EXPECT_EQ(severity_badge_width(30), 40);
  EXPECT_EQ(active_cell(T).text, "Active");
  EXPECT_EQ(active_cell(T).colour, Role::danger);
  EXPECT_EQ(active_cell(U).text, "");
  EXPECT_EQ(acked_cell(F).colour, Role::warning);
  EXPECT_EQ(acked_cell(T).text, "Acked");
  EXPECT_EQ(confirmed_cell(F).text, "Unconfirmed");
  EXPECT_EQ(confirmed_cell(U).text, "");
}

TEST(OpcPagesAlarms, EventIdCaptionAndTwoStates) {
  // The caption shows at most four bytes of the EventId. Exactly four stand without an ellipsis, a
  // fifth adds it, and an empty id leaves the caption ending after "EventId ". event_id_hex on its
  // own does not shorten.
  const std::vector<std::uint8_t> four = {0xde, 0xad, 0xbe, 0xef}, five = {0xde, 0xad, 0xbe, 0xef, 0x01}, none;
  EXPECT_EQ(event_id_hex(five), "deadbeef01");
  EXPECT_EQ(method_caption(false, four), "Acknowledge i=9111 \xC2\xB7 EventId deadbeef");
  EXPECT_EQ(method_caption(true, five), "Confirm i=9113 \xC2\xB7 EventId deadbeef\xE2\x80\xA6");
  EXPECT_EQ(method_caption(false, none), "Acknowledge i=9111 \xC2\xB7 EventId ");

  // The text comes in pieces because each has its own colour. Joining them checks the wording as a
  // whole, and the first piece's colour is checked apart.
  auto joined = [](const std::vector<TwoStatePiece>& pieces) {
    std::string s;
    for (const auto& p : pieces) s += p.text;
    return s;
  };
  EXPECT_EQ(joined(two_state_text(U, "Active", "Inactive")), "not reported");
  EXPECT_EQ(two_state_text(U, "Active", "Inactive")[0].colour, Role::text_faint);
  EXPECT_EQ(joined(two_state_text(T, "Active", "Inactive")), "Active /Id true");
  EXPECT_EQ(two_state_text(T, "Active", "Inactive")[0].colour, Role::value3);
  EXPECT_EQ(joined(two_state_text(F, "Active", "Inactive")), "Inactive /Id false");
  EXPECT_EQ(condition_time_text(0), "1970-01-01 00:00:00");
  // Times are milliseconds from 1970, and 0 is a real time. The largest value has no printable
  // date, and -11644473600001 is one millisecond before 1601-01-01, where OPC UA's DateTime
  // starts; both give a dash.
  EXPECT_EQ(condition_time_text(std::numeric_limits<std::int64_t>::max()), "-");
  EXPECT_EQ(condition_time_text(-11644473600001), "-");
  EXPECT_EQ(high_limit_text(90), "90.00");
}

TEST(OpcPagesAlarms, MethodSectionCasesAndTheRequest) {
  LiveConnection conn;
  conn.connected = true;
  struct Case {
    TriState active, acked, confirmed;
    MethodCase expected;
    const char* title;
  };
  // Unknown is read differently in the two columns. An unknown acknowledged state still offers the
  // Acknowledge form, while an unknown confirmed state offers no Confirm form and counts as Done.
  // Done keeps the title "Acknowledge".
  const Case cases[] = {
      {T, F, F, MethodCase::AcknowledgeForm, "Acknowledge"}, {T, U, U, MethodCase::AcknowledgeForm, "Acknowledge"},
      {T, T, F, MethodCase::ConfirmForm, "Confirm"},         {F, T, U, MethodCase::Done, "Acknowledge"},
      {T, T, T, MethodCase::Done, "Acknowledge"},
  };
  for (const Case& c : cases) {
    const ConditionRow row = condition(1, c.active, c.acked, c.confirmed);
    EXPECT_EQ(method_case(row, conn), c.expected);
    EXPECT_EQ(method_section_title(row), c.title);
  }
  ConditionRow row = condition(1, T, T, T);
  row.client_user_id = "operator.k";
  EXPECT_EQ(acknowledged_note(row), "Acknowledged by operator.k. Stays retained while active.");
  row.active = TriState::False;
  row.client_user_id.clear();
  EXPECT_EQ(acknowledged_note(row), "Acknowledged. Confirmed: it leaves the table.");
  EXPECT_EQ(confirm_form_note(row), "Acknowledged. Confirm to clear it.");

  conn.connected = false;
  EXPECT_EQ(method_case(condition(1, T, F, F), conn), MethodCase::NotConnected);
  // The connection is still down here, so this also shows that ReadOnly is decided before
  // NotConnected.
  conn.write_guard = WriteGuard::ReadOnly;
  EXPECT_EQ(method_case(condition(1, T, F, F), conn), MethodCase::ReadOnly);

  ConditionRow named = condition(4, T, F, U);
  named.condition_name.clear();
  // The last three bytes are U+2003, an em space, so trimming has to know Unicode blanks and not
  // just ASCII ones. With condition_name empty, the request takes its name from the source,
  // "P-101".
  ConditionMethodRequest r = condition_request(named, "line1", " \t checked\xE2\x80\x83", false);
  EXPECT_EQ(r.comment, "checked");
  EXPECT_EQ(r.name, "P-101");
  EXPECT_EQ(r.event_id, named.event_id);
  EXPECT_FALSE(r.confirm);
  named.condition_name = "TemperatureHigh";
  // A comment of blanks alone becomes empty and the request is still built, since the comment is
  // optional.
  r = condition_request(named, "line1", "   ", true);
  EXPECT_EQ(r.comment, "");
  EXPECT_EQ(r.name, "TemperatureHigh");
  EXPECT_TRUE(r.confirm);
}

TEST(OpcPagesAlarms, EventLogLine) {
  AlarmSnapshot alarms;
  alarms.subscription_id = 12;
  alarms.notifier = "i=2253";
  alarms.notifier_name = "Server";
  EXPECT_EQ(event_log_line(alarms),
            "subscription 12 \xC2\xB7 EventNotifier on i=2253 (Server) \xC2\xB7 newest received first");
  for (int i = 0; i < 3; ++i) alarms.events.push_back(std::make_shared<const EventRow>());
  alarms.event_total = 3;
  EXPECT_TRUE(event_log_line(alarms).ends_with("newest received first"));
  // event_total counts what was received and events holds what is kept. The ending changes only
  // when the two differ: 3 of 3 keeps "newest received first", 3 of 1000 says how much is missing.
  alarms.event_total = 1000;
  EXPECT_TRUE(event_log_line(alarms).ends_with(" \xC2\xB7 the last 3 of 1000"));
}

TEST(OpcPagesAlarms, RefusalsInTheirOrder) {
  ConditionMethodRequest ack;
  ack.conn = "line1";
  ConditionSendContext ctx{false, true, true, WriteGuard::ReadOnly, "Line 1 bench"};
  auto refusal = condition_method_refusal(ack, ctx);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->title, "Acknowledge was not sent");
  EXPECT_EQ(refusal->text, "Line 1 bench is read-only: acknowledgements are hidden for this connection.");
  // Only ReadOnly refuses at this point. LivePlant lets the request through.
  ctx.write_guard = WriteGuard::LivePlant;
  EXPECT_FALSE(condition_method_refusal(ack, ctx));
  // From here each step adds a cause and leaves the earlier ones in place, so each new text also
  // proves its rank: the fixture comes before the stopped engine, and that before the missing
  // session.
  ctx.session = false;
  EXPECT_EQ(condition_method_refusal(ack, ctx)->text, "That server is not connected.");
  ctx.engine_running = false;
  EXPECT_EQ(condition_method_refusal(ack, ctx)->text, "The engine is not running.");
  ctx.fixture = true;
  ack.confirm = true;
  EXPECT_EQ(condition_method_refusal(ack, ctx)->title, "Confirm was not sent");
  EXPECT_EQ(condition_method_refusal(ack, ctx)->text, "This run shows the fixture: nothing is sent.");

  // The read-only mend: refused with its text, nothing posted; otherwise the command goes out.
  std::vector<ConditionCommand> posted;
  auto post = [&](ConditionCommand c) { posted.push_back(std::move(c)); };
  ack.confirm = false;
  ack.comment = "checked";
  ack.event_id = {9, 8};
  const ConditionSendContext read_only{false, true, true, WriteGuard::ReadOnly, "Line 1 bench"};
  // The return value is the refusal, so an empty one means the command went to post. A refused
  // request must return before post is called, which the empty list checks.
  EXPECT_EQ(send_condition_method(ack, read_only, ConnId{3}, RequestId{40}, post)->text,
            "Line 1 bench is read-only: acknowledgements are hidden for this connection.");
  EXPECT_TRUE(posted.empty());
  const ConditionSendContext open{false, true, true, WriteGuard::None, "Line 1 bench"};
  EXPECT_FALSE(send_condition_method(ack, open, ConnId{3}, RequestId{40}, post));
  ASSERT_EQ(posted.size(), 1u);
  const auto* sent = std::get_if<cmd::Acknowledge>(&posted[0]);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->comment, "checked");
  EXPECT_EQ(sent->event_id, (ByteString{9, 8}));
  EXPECT_EQ(sent->request.value, 40u);
  // The confirm flag picks the command type: false posted cmd::Acknowledge above, true posts
  // cmd::Confirm.
  ack.confirm = true;
  EXPECT_FALSE(send_condition_method(ack, open, ConnId{3}, RequestId{41}, post));
  EXPECT_TRUE(std::holds_alternative<cmd::Confirm>(posted.back()));

  // The flags stand for fixture, engine, session and event subscription, in that order. The first
  // row has everything else in order and is refused for the fixture alone; the others lack one
  // thing each. No write guard takes part in a refresh.
  const std::pair<RefreshContext, const char*> refresh[] = {
      {{true, true, true, true}, "This run shows the fixture: nothing is sent."},
      {{false, false, true, true}, "The engine is not running."},
      {{false, true, false, true}, "That server is not connected."},
      {{false, true, true, false}, "This server has no event subscription."},
  };
  for (const auto& [c, text] : refresh) EXPECT_EQ(condition_refresh_refusal(c)->text, text);
  EXPECT_FALSE(condition_refresh_refusal({false, true, true, true}));
}

}  // namespace
}  // namespace opc::ui::views
