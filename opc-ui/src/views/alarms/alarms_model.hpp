#pragma once
// What the alarms and events page decides without drawing: its page state, the toolbar's
// layout and ConditionRefresh button, the banner, the filter panel's texts, the Conditions
// tab's selection, counts and refresh text, the cells and severity badge, the condition
// inspector's rows and method section, the request a press builds, and the Event log's line.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korv/severity.hpp"
#include "opc/engine/commands.hpp"
#include "actions/ui_action.hpp"
#include "model/model.hpp"
#include "views/items/page_requests.hpp"
#include "vantry/theme.hpp"

namespace opc::ui::views {

enum class AlarmsTab : std::uint8_t { Conditions = 0, EventLog = 1 };

// One per connection, kept in the GUI memory under ("alarms-tab", connection id).
struct AlarmsPageState {
  std::string comment;
  std::optional<NodeId> selected;
  std::optional<NodeId> comment_for;
  AlarmsTab tab = AlarmsTab::Conditions;
  bool filter_open = false;
};

// ---- toolbar ----
enum class AlarmsLayout : std::uint8_t { Full, Compact, Narrow };
AlarmsLayout alarms_layout(float tabs, float refresh_button, float filter_button, float width);
// Enabled on a connection with a session whose event subscription is active.
bool condition_refresh_enabled(const LiveConnection& conn, const AlarmSnapshot& alarms);
std::string condition_refresh_tooltip(std::uint32_t subscription_id);
OpcUiAction condition_refresh_action(const std::string& conn);

// ---- banner and filter panel ----
struct AlarmsBanner {
  korv::Severity severity = korv::Severity::error;
  vantry::Role colour = vantry::Role::danger;
  std::string title;
  std::string message;
};
// A refused event subscription first, then a failed ConditionRefresh; none otherwise.
std::optional<AlarmsBanner> alarms_banner(const AlarmSnapshot& alarms);
std::string where_clause_text(std::span<const std::string> of_types);
std::string event_filter_note(std::span<const std::string> of_types);
struct ClauseChip {
  std::string text;
  vantry::Role colour = vantry::Role::text_muted;
  std::string tooltip;
};
ClauseChip clause_chip(std::size_t position, const SelectClauseRow& clause);

// ---- Conditions tab ----
// The refresh text of the header strip; none while idle.
std::optional<std::string> refresh_text(const AlarmRefreshState& refresh);
// "2 unacknowledged · 1 active"; states not reported count in neither.
std::string condition_counts_text(std::span<const ConditionRow> conditions);
// The row of the selected ConditionId, 0 when none matches.
std::size_t selected_condition(std::span<const ConditionRow> conditions, const std::optional<NodeId>& selected);
// Up (-1) or Down (+1), kept inside the rows.
std::size_t move_condition(std::size_t index, std::size_t count, int step);
// The comment belongs to one condition: showing another one empties it.
void own_comment(AlarmsPageState& state, const NodeId& condition);
// "ns=2;s=…", or the identifier alone in namespace 0.
std::string condition_id_text(const NodeId& id);
std::string inspector_foot_text(std::uint32_t subscription_id);

// ---- cells and badge ----
vantry::Role severity_colour(std::uint16_t severity);
float severity_badge_width(float text_width);
struct StateCell {
  std::string text;
  vantry::Role colour = vantry::Role::text_faint;
};
StateCell active_cell(TriState active);
StateCell acked_cell(TriState acked);
StateCell confirmed_cell(TriState confirmed);

// ---- condition inspector ----
std::string event_id_hex(std::span<const std::uint8_t> event_id);
// "Acknowledge i=9111 · EventId 0a1b2c3d…": the hex cut after 8 digits.
std::string method_caption(bool confirm, std::span<const std::uint8_t> event_id);
struct TwoStatePiece {
  std::string text;
  vantry::Role colour;
};
std::vector<TwoStatePiece> two_state_text(TriState state, std::string_view if_true, std::string_view if_false);
// The inspector's time: the UTC date and time, "-" outside the DateTime range.
std::string condition_time_text(std::int64_t ms);
std::string high_limit_text(double limit);

enum class MethodCase : std::uint8_t { ReadOnly, NotConnected, Done, AcknowledgeForm, ConfirmForm };
MethodCase method_case(const ConditionRow& row, const LiveConnection& conn);
// "Confirm" when acknowledged and not confirmed, else "Acknowledge".
std::string_view method_section_title(const ConditionRow& row);
// The note once acknowledged: "Acknowledged by operator.k. Stays retained while active."
std::string acknowledged_note(const ConditionRow& row);
std::string confirm_form_note(const ConditionRow& row);
ConditionMethodRequest condition_request(const ConditionRow& row, const std::string& conn, std::string_view comment,
                                         bool confirm);

// ---- Event log ----
std::string event_log_line(const AlarmSnapshot& alarms);

// ---- sending ----
// Why an Acknowledge or Confirm cannot be sent, checked in order: the fixture, a read-only
// connection, the engine, the session; none when it can go out.
using Refusal = PageNotice;
struct ConditionSendContext {
  bool fixture = false;
  bool engine_running = false;
  bool session = false;
  WriteGuard write_guard = WriteGuard::None;
  std::string connection_name;
};
std::optional<Refusal> condition_method_refusal(const ConditionMethodRequest& request, const ConditionSendContext& ctx);
// Sends the request as Acknowledge, or Confirm when it says so, under a new request id, unless
// it is refused; the refusal is returned and nothing is posted then.
using ConditionCommand = std::variant<cmd::Acknowledge, cmd::Confirm>;
std::optional<Refusal> send_condition_method(const ConditionMethodRequest& request, const ConditionSendContext& ctx,
                                             ConnId conn, RequestId request_id,
                                             const std::function<void(ConditionCommand)>& post);
// Why ConditionRefresh is not sent: the fixture, the engine, the session, no event subscription.
struct RefreshContext {
  bool fixture = false;
  bool engine_running = false;
  bool session = false;
  bool event_subscription = false;
};
std::optional<Refusal> condition_refresh_refusal(const RefreshContext& ctx);

}  // namespace opc::ui::views
