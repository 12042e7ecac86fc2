#pragma once
// What one run of the queued UI actions reads and changes, and the run itself: every action
// taken in queue order, each carried out or refused with a notice that says why.
#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/opc_dialog.hpp"
#include "actions/action_hooks.hpp"
#include "actions/focus.hpp"
#include "model/flow_engine.hpp"
#include "model/flows.hpp"
#include "actions/module_handlers.hpp"
#include "actions/session_drive.hpp"
#include "actions/ui_action.hpp"
#include "korv/records.hpp"
#include "model/model.hpp"
#include "module/workspace_pages.hpp"
#include "store/connection_store.hpp"
#include "tags/project_tags.hpp"

namespace opc::ui {

// The switches the page and explorer actions flip.
struct ActionViews {
  korv::SideView side_view = korv::SideView::explorer;
  NodeNotation notation = NodeNotation::Index;
  bool variable_properties = false;
  bool publishing = true;  // the publishing switch: on while publishing runs
  std::string space_search;
  std::string current_connection;
};

// The front end's records one dispatch run works on; every reference is the module's own (a
// test's records in the tests), so no action finds a part of them missing.
struct ActionContext {
  LiveModel& model;
  std::vector<LiveSession>& sessions;  // the connections opened in this run
  std::uint64_t& change_counter;
  WorkspaceTabs& tabs;
  std::set<std::string>& explorer_rows;  // "s:" + site id, "c:" + connection id
  std::vector<std::string>& reveal;      // connections the explorer is to scroll to
  std::vector<korv::WorkbenchRequest>& requests;
  FlowsState& flows;
  ActionViews& views;
  DeletedSubscriptions& deleted;
  ModuleHandlers& handlers;  // the connection and module families
  ActionHooks& hooks;        // the module's other operations
  const ConnectionStore& store;
  views::SubscriptionPageStore& subscription_pages;  // the subscription pages' state, their tabs too
  // The one modal dialog slot; opening a dialog drops the one it held.
  std::optional<OpcDialog>& dialog;
  // The (connection, thumbprint) pairs already offered for review.
  std::set<std::pair<std::uint32_t, std::string>>& offered_reviews;
  // The watch list each subscription was saved to or made from, by connection and subscription id.
  std::map<std::pair<std::string, std::uint32_t>, std::string>& subscription_labels;

  bool live = false;             // not the fixture run
  FlowEngine* engine = nullptr;  // none while the engine does not run
  // The connection being recorded (id, display name), none while nothing records.
  std::optional<std::pair<std::string, std::string>> recording;
  std::chrono::steady_clock::time_point now{};
};

// Takes the whole queue and carries each action out in order; what the handlers queue meanwhile
// stays in `queue` for the next call.
void dispatch_action(ActionContext& ctx, std::vector<OpcUiAction>& queue);

// ---- Subscription operations on a live connection ----

// Posts CreateSubscription with one item per node (fresh handles, queue size 2), records the
// subscription and, when it has items, what it was made of; the new subscription id.
SubId create_live_subscription(ActionContext& ctx, LiveSession& entry, const std::string& name, double publishing_ms,
                               double sampling_ms, const std::vector<NodeId>& nodes);
// Removes the subscription from the entry and posts DeleteSubscription; false for an id the
// entry does not hold.
bool delete_live_subscription(ActionContext& ctx, LiveSession& entry, SubId sub);
// Posts ModifySubscription unless the interval is already the subscription's; a failed session
// check becomes the flow notice "Cannot change the interval".
void change_publishing_interval(ActionContext& ctx, const std::string& connection, std::uint32_t subscription,
                                std::uint32_t publishing_ms);

// ---- Guards shared by the handlers ----

inline constexpr std::string_view fixture_no_session = "This run shows the fixture: there is no session to ask.";
inline constexpr std::string_view engine_not_running = "The engine is not running.";
inline constexpr std::string_view server_not_connected = "That server is not connected.";
inline constexpr std::string_view server_no_connection = "That server has no connection.";

// The connection's entry of this run; null without one.
LiveSession* live_entry(ActionContext& ctx, std::string_view connection);
// Whether the engine reports the entry's session active.
bool session_active(const ActionContext& ctx, ConnId conn);
// The live run, the engine and the entry in that order; the entry or the reason.
std::expected<LiveSession*, std::string> session_for_server(ActionContext& ctx, std::string_view connection);

// The model row of a connection and one of its subscriptions; null when missing.
const LiveConnection* model_row(const ActionContext& ctx, const std::optional<std::string>& connection);
const SubscriptionModel* model_subscription(const LiveConnection* row, std::uint32_t id);

// Puts the dialog into the slot, dropping the one that was open.
void open_dialog(ActionContext& ctx, OpcDialog dialog);

// Queues a workbench notice (glyph as its UTF-8 text); `kind` none lets the glyph decide.
void queue_notice(ActionContext& ctx, std::string title, std::string text, std::string glyph,
                  korv::ToastKind kind = korv::ToastKind::by_glyph);
// Opens the page, then reveals its connection in the explorer.
void open_and_reveal(ActionContext& ctx, Page page);
}  // namespace opc::ui
