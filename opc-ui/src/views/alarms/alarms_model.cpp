// The alarms and events page's decisions: layout, banner, filter texts, selection, counts,
// cells, the condition inspector's texts and method section, requests and refusals.
#include "views/alarms/alarms_model.hpp"

#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "model/texts.hpp"
#include "views/common/detail_rows.hpp"

namespace opc::ui::views {

using vantry::Role;

// Chooses the toolbar's form from the labelled widths. Tabs of 220 with buttons of 140 and 110
// need 220 + 140 + 110 + 8 + 12 = 490 for Full; with each button counted at 28 they need 220 + 56
// + 8 + 12 = 296 for Compact. Anything below that is Narrow. A part of width 0 counts as absent
// and adds no gap.
AlarmsLayout alarms_layout(float tabs, float refresh_button, float filter_button, float width) {
  const int parts = (tabs > 0) + (refresh_button > 0) + (filter_button > 0);
  const float gaps = 4.0f * static_cast<float>(parts > 1 ? parts - 1 : 0);
  const float full = tabs + refresh_button + filter_button + gaps + 12;
  const float compact = tabs + 28 + 28 + (tabs > 0 ? 8 : 4) + 12;
  if (width >= full) return AlarmsLayout::Full;
  if (width >= compact) return AlarmsLayout::Compact;
  return AlarmsLayout::Narrow;
}

// The toolbar uses this both to grey the button and to decide whether a click may push the action.
bool condition_refresh_enabled(const LiveConnection& conn, const AlarmSnapshot& alarms) {
  return conn.connected && alarms.subscription_state.kind == EventSubscriptionState::Active;
}

std::string condition_refresh_tooltip(std::uint32_t subscription_id) {
  return fmt::format("Calls ConditionRefresh (i=3875) for subscription {}", subscription_id);
}

OpcUiAction condition_refresh_action(const std::string& conn) { return action::ConditionRefresh{conn}; }

// At most one banner is returned. The refusal is tested first, so it hides a failed refresh that
// is reported at the same time.
std::optional<AlarmsBanner> alarms_banner(const AlarmSnapshot& alarms) {
  if (alarms.subscription_state.kind == EventSubscriptionState::Refused)
    return AlarmsBanner{korv::Severity::error, Role::danger, "The server refused the event subscription.",
                        alarms.subscription_state.status_name +
                            ". No alarms or events arrive until it is created again."};
  if (alarms.refresh_state.kind == AlarmRefreshState::Failed)
    return AlarmsBanner{korv::Severity::warning, Role::warning, "ConditionRefresh failed.",
                        "The server answered " + alarms.refresh_state.status_name +
                            ". The conditions below are what the events told so far."};
  return std::nullopt;
}

// The operator's name is written once, before the joined list: types A and B give "OfType A or B".
std::string where_clause_text(std::span<const std::string> of_types) {
  if (of_types.empty()) return "no where clause: every event";
  return fmt::format("OfType {}", fmt::join(of_types, " or "));
}

std::string event_filter_note(std::span<const std::string> of_types) {
  return "SelectClauses: SimpleAttributeOperand on BaseEventType / ConditionType \xC2\xB7 WhereClause: " +
         where_clause_text(of_types);
}

// The position is printed as passed, and filter_panel counts from 0, so the first clause reads "0:
// " and its field. A refused clause keeps its chip, with the failure in brackets, the danger
// colour and a longer tooltip.
ClauseChip clause_chip(std::size_t position, const SelectClauseRow& clause) {
  ClauseChip chip;
  chip.text = fmt::format("{}: {}", position, clause.field);
  chip.tooltip = clause.field + " on " + clause.defined_by;
  if (clause.failure) {
    chip.text += " (" + *clause.failure + ")";
    chip.colour = Role::danger;
    chip.tooltip += ": the server refused it";
  }
  return chip;
}

// The strip leaves the text out when nothing is returned. The return after the switch covers a
// kind that matches none of the cases.
std::optional<std::string> refresh_text(const AlarmRefreshState& refresh) {
  switch (refresh.kind) {
    case AlarmRefreshState::Idle: return std::nullopt;
    case AlarmRefreshState::Requested: return "ConditionRefresh asked";
    case AlarmRefreshState::Running: return "ConditionRefresh running";
    case AlarmRefreshState::Done: return fmt::format("ConditionRefresh done \xC2\xB7 {} retained", refresh.count);
    case AlarmRefreshState::Failed: return "ConditionRefresh " + refresh.status_name;
  }
  return std::nullopt;
}

std::string condition_counts_text(std::span<const ConditionRow> conditions) {
  std::size_t unacked = 0, active = 0;
  for (const ConditionRow& c : conditions) {
    // Each comparison adds 0 or 1. The two tests are independent, so a row that is active and
    // unacknowledged counts in both numbers.
    unacked += c.acknowledged == TriState::False;
    active += c.active == TriState::True;
  }
  return fmt::format("{} unacknowledged \xC2\xB7 {} active", unacked, active);
}

// Matching by ConditionId keeps the selection on its condition when rows are added, removed or
// reordered. The fallback 0 is also returned for an empty span, so a caller must rule that out
// before indexing.
std::size_t selected_condition(std::span<const ConditionRow> conditions, const std::optional<NodeId>& selected) {
  if (!selected) return 0;
  for (std::size_t i = 0; i < conditions.size(); ++i)
    if (conditions[i].condition_id == *selected) return i;
  return 0;
}

// The sign of the step decides the direction and the move is one row, whatever its size. Comparing
// index + 1 with the count, rather than index with count - 1, avoids unsigned wrap-around when the
// count is 0.
std::size_t move_condition(std::size_t index, std::size_t count, int step) {
  if (step < 0 && index > 0) return index - 1;
  if (step > 0 && index + 1 < count) return index + 1;
  return index;
}

// Has to run before the comment field is drawn for a row; otherwise text typed for one condition
// could be sent with another. On the first call comment_for is empty, so the comment is cleared
// and the owner recorded. Later calls for the same condition leave the text alone.
void own_comment(AlarmsPageState& state, const NodeId& condition) {
  if (!state.comment_for || !(*state.comment_for == condition)) {
    state.comment.clear();
    state.comment_for = condition;
  }
}

std::string condition_id_text(const NodeId& id) { return node_index_text(id); }

std::string inspector_foot_text(std::uint32_t subscription_id) {
  return fmt::format("From subscription {} \xC2\xB7 Alarms", subscription_id);
}

// Each bound belongs to the higher band: 800 is danger and 799 is series2, 400 is warning and 399
// is muted.
vantry::Role severity_colour(std::uint16_t severity) {
  if (severity >= 800) return Role::danger;
  if (severity >= 600) return Role::series2;
  if (severity >= 400) return Role::warning;
  return Role::text_muted;
}

// Text 20 wide would need 30 and gets the minimum of 34; text 30 wide gets 40.
float severity_badge_width(float text_width) { return std::max(34.0f, text_width + 10); }

// A state that was not reported yields empty text, which leaves the table's cell blank.
StateCell active_cell(TriState active) {
  if (active == TriState::True) return {"Active", Role::danger};
  if (active == TriState::False) return {"Inactive", Role::text_faint};
  return {"", Role::text_faint};
}
// Here the false state takes the strong colour, the reverse of active_cell, because an
// unacknowledged alarm is the one that waits for the user.
StateCell acked_cell(TriState acked) {
  if (acked == TriState::False) return {"Unacked", Role::warning};
  if (acked == TriState::True) return {"Acked", Role::text_faint};
  return {"", Role::text_faint};
}
StateCell confirmed_cell(TriState confirmed) {
  if (confirmed == TriState::False) return {"Unconfirmed", Role::text_faint};
  if (confirmed == TriState::True) return {"Confirmed", Role::text_faint};
  return {"", Role::text_faint};
}

// Each byte becomes two lower-case digits with a leading zero kept, so the bytes 0x0a 0x1b give
// "0a1b".
std::string event_id_hex(std::span<const std::uint8_t> event_id) {
  std::string out;
  out.reserve(event_id.size() * 2);
  for (std::uint8_t b : event_id) out += fmt::format("{:02x}", b);
  return out;
}

std::string method_caption(bool confirm, std::span<const std::uint8_t> event_id) {
  std::string hex = event_id_hex(event_id);
  // Four bytes make exactly 8 digits and stay whole; a fifth byte brings the cut and the ellipsis.
  // The digits are plain ASCII, so the cut cannot split a character.
  if (hex.size() > 8) hex = hex.substr(0, 8) + "\xE2\x80\xA6";
  return fmt::format("{} {} \xC2\xB7 EventId {}", confirm ? "Confirm" : "Acknowledge", confirm ? "i=9113" : "i=9111",
                     hex);
}

// Returns the text in pieces so that the inspector can colour each one. A reported state shows its
// name and then the boolean behind it, as in "Active /Id true"; an unreported one is a single
// faint piece.
std::vector<TwoStatePiece> two_state_text(TriState state, std::string_view if_true, std::string_view if_false) {
  if (state == TriState::True)
    return {{std::string(if_true), Role::value3}, {" /Id ", Role::text_faint}, {"true", Role::text_faint}};
  if (state == TriState::False)
    return {{std::string(if_false), Role::text_faint}, {" /Id ", Role::text_faint}, {"false", Role::text_faint}};
  return {{"not reported", Role::text_faint}};
}

std::string condition_time_text(std::int64_t ms) { return utc_date_clock_text(ms); }

std::string high_limit_text(double limit) { return fmt::format("{:.2f}", limit); }

// The order of the tests sets the priority: a read-only connection reports ReadOnly even while it
// is disconnected. A confirmed state that was not reported counts as nothing left to confirm, so
// such a row is Done once acknowledged. An acknowledged state that was not reported still gets the
// acknowledge form.
MethodCase method_case(const ConditionRow& row, const LiveConnection& conn) {
  if (conn.write_guard == WriteGuard::ReadOnly) return MethodCase::ReadOnly;
  if (!conn.connected) return MethodCase::NotConnected;
  if (row.acknowledged == TriState::True && row.confirmed != TriState::False) return MethodCase::Done;
  if (row.acknowledged == TriState::True) return MethodCase::ConfirmForm;
  return MethodCase::AcknowledgeForm;
}

// Looks at the row alone, so the title can read "Confirm" while method_case returns ReadOnly or
// NotConnected.
std::string_view method_section_title(const ConditionRow& row) {
  return row.acknowledged == TriState::True && row.confirmed == TriState::False ? "Confirm" : "Acknowledge";
}

namespace {
std::string acknowledged_by(const ConditionRow& row) {
  std::string text = "Acknowledged";
  // Without a user id the sentence stops at "Acknowledged" rather than naming an empty user.
  if (!row.client_user_id.empty()) text += " by " + row.client_user_id;
  return text;
}
}  // namespace

std::string acknowledged_note(const ConditionRow& row) {
  return acknowledged_by(row) + ". " +
         (row.active == TriState::True ? "Stays retained while active." : "Confirmed: it leaves the table.");
}

std::string confirm_form_note(const ConditionRow& row) { return acknowledged_by(row) + ". Confirm to clear it."; }

// Gathers what the sending step and its messages need from the row. The event id is the one the
// row holds at the moment of the press.
ConditionMethodRequest condition_request(const ConditionRow& row, const std::string& conn, std::string_view comment,
                                         bool confirm) {
  ConditionMethodRequest r;
  r.conn = conn;
  r.event_id = row.event_id;
  // A comment of nothing but white space is sent as an empty one.
  r.comment = std::string(korv::text::trim_white_space(comment));
  r.source_name = row.source_name;
  r.message = row.message;
  // A condition without a name of its own goes by its source.
  r.name = row.condition_name.empty() ? row.source_name : row.condition_name;
  r.condition = row.condition_id;
  r.confirm = confirm;
  return r;
}

std::string event_log_line(const AlarmSnapshot& alarms) {
  std::string line = fmt::format("subscription {} \xC2\xB7 EventNotifier on {} ({}) \xC2\xB7 newest received first",
                                 alarms.subscription_id, alarms.notifier, alarms.notifier_name.value_or(alarms.notifier));
  if (alarms.event_total > alarms.events.size())
    line += fmt::format(" \xC2\xB7 the last {} of {}", alarms.events.size(), alarms.event_total);
  return line;
}

// The first reason that applies wins, so a read-only connection is reported as such even when the
// engine has stopped as well.
std::optional<Refusal> condition_method_refusal(const ConditionMethodRequest& request, const ConditionSendContext& ctx) {
  const std::string title = request.confirm ? "Confirm was not sent" : "Acknowledge was not sent";
  if (ctx.fixture) return Refusal{title, "This run shows the fixture: nothing is sent."};
  if (ctx.write_guard == WriteGuard::ReadOnly)
    return Refusal{title, ctx.connection_name + " is read-only: acknowledgements are hidden for this connection."};
  if (!ctx.engine_running) return Refusal{title, "The engine is not running."};
  if (!ctx.session) return Refusal{title, "That server is not connected."};
  return std::nullopt;
}

// Posts at most one command, and hands back nothing when it did. On a refusal the request id goes
// unused. The callback must hold a target, since calling an empty std::function throws.
std::optional<Refusal> send_condition_method(const ConditionMethodRequest& request, const ConditionSendContext& ctx,
                                             ConnId conn, RequestId request_id,
                                             const std::function<void(ConditionCommand)>& post) {
  if (auto refusal = condition_method_refusal(request, ctx)) return refusal;
  if (request.confirm) {
    post(cmd::Confirm{conn, request_id, request.condition, request.event_id, request.comment});
  } else {
    post(cmd::Acknowledge{conn, request_id, request.condition, request.event_id, request.comment});
  }
  return std::nullopt;
}

// No write guard is consulted here, so a read-only connection can still ask for a refresh.
std::optional<Refusal> condition_refresh_refusal(const RefreshContext& ctx) {
  const std::string title = "ConditionRefresh was not sent";
  if (ctx.fixture) return Refusal{title, "This run shows the fixture: nothing is sent."};
  if (!ctx.engine_running) return Refusal{title, "The engine is not running."};
  if (!ctx.session) return Refusal{title, "That server is not connected."};
  if (!ctx.event_subscription) return Refusal{title, "This server has no event subscription."};
  return std::nullopt;
}

}  // namespace opc::ui::views
