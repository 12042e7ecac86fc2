// Subscription actions: new, create, edit, save settings, delete, the page's tab, the
// publishing switch and the publishing interval.
#include <algorithm>

#include <fmt/format.h>

#include "actions/handlers/handlers.hpp"
#include "actions/session_driver.hpp"
#include "korv/overloaded.hpp"
#include "actions/pages.hpp"
#include "actions/slots.hpp"
#include "opc/codec/value_csv.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {
namespace {

// Takes subscriptions through their dialogs, creation, changes and deletion, keeping the engine,
// the live session entry and the open tabs in step. The dialog openers only gather values; a later
// create, save or delete action does the work. The two live helpers post the command and edit the
// session entry together, and they rely on the caller having checked the engine and the session.
// Names and sampling intervals are kept in the session entry, while the publishing interval is
// compared with the engine's record before a change is started.
constexpr std::string_view created_glyph = "\xEE\x84\xBD";  // U+E13D

// Falls back on the id when the model has no such row, so subscription 7 is called "Subscription
// 7" and the delete dialog and notices still have a name.
std::string subscription_name(const ActionContext& ctx, const std::string& connection, std::uint32_t subscription) {
  if (const SubscriptionModel* s = model_subscription(model_row(ctx, connection), subscription)) return s->name;
  return fmt::format("Subscription {}", subscription);
}

// Gives null for an unknown connection as well as one that is not connected, so a caller can
// simply try its next candidate.
const LiveConnection* active_row(const ActionContext& ctx, const std::optional<std::string>& id) {
  const LiveConnection* row = model_row(ctx, id);
  return row != nullptr && row->state == StateCode::Connected ? row : nullptr;
}

// The connection a new subscription goes on: the action's, the active tab's, the first active.
const LiveConnection* subscribe_target(const ActionContext& ctx, const action::NewSubscription& a) {
  // A connection named by the action but not connected does not end the search; the next
  // candidates are tried and the dialog may open for another server.
  if (const LiveConnection* row = active_row(ctx, a.connection)) return row;
  // The index is checked first because it is 0 when no tab is open, which would point past the end
  // of an empty list.
  if (ctx.tabs.active_tab < ctx.tabs.tabs.size()) {
    if (const LiveConnection* row = active_row(ctx, page_connection(ctx.tabs.tabs[ctx.tabs.active_tab]))) return row;
  }
  for (const LiveConnection& row : ctx.model.connections) {
    if (row.state == StateCode::Connected) return &row;
  }
  return nullptr;
}

void new_subscription(ActionContext& ctx, const action::NewSubscription& a) {
  const LiveConnection* row = subscribe_target(ctx, a);
  // A fixture run ends here even when its model shows a connected row.
  if (row == nullptr || !ctx.live) {
    queue_notice(ctx, "No session to subscribe on", "Connect to an OPC UA server first.",
                 std::string(vantry::icon_glyph("plug-zap-2").view()));
    return;
  }
  // 500 ms is the proposal unless a stored profile with the connection's id gives its own
  // interval. The bench connection skips that lookup.
  std::uint32_t publishing = 500;
  if (row->id != bench_connection) {
    for (const Profile& p : ctx.store.profiles) {
      if (p.id == row->id) publishing = p.advanced.publishing_ms;
    }
  }
  std::string name;
  // Finds the lowest free number: with "Subscription 1" and "Subscription 3" present, n = 1 is
  // taken and n = 2 is chosen. Only this connection's names count, and the loop ends because the
  // list is finite.
  for (unsigned n = 1;; ++n) {
    name = fmt::format("Subscription {}", n);
    const bool taken = std::any_of(row->subscriptions.begin(), row->subscriptions.end(),
                                   [&](const SubscriptionModel& s) { return s.name == name; });
    if (!taken) break;
  }
  SubscriptionDialog dialog;
  dialog.connection = row->id;
  dialog.server_name = row->name.empty() ? row->id : row->name;
  dialog.name = std::move(name);
  dialog.publishing_text = std::to_string(publishing);
  dialog.sampling_text = "-1";
  dialog.items = a.nodes;
  // The node text matters only when the action brings no nodes. A text that does not parse leaves
  // the list empty and the dialog still opens.
  if (dialog.items.empty() && !a.node_text.empty()) {
    if (auto node = node_id_from_text(a.node_text)) dialog.items.push_back(*node);
  }
  dialog.mode = SubscriptionDialogMode::Create;
  open_dialog(ctx, std::move(dialog));
}

void edit_subscription(ActionContext& ctx, const action::EditSubscription& a) {
  const LiveConnection* row = model_row(ctx, a.connection);
  const SubscriptionModel* sub = model_subscription(row, a.subscription);
  if (sub == nullptr) return;
  SubscriptionDialog dialog;
  dialog.connection = row->id;
  dialog.server_name = row->name.empty() ? row->id : row->name;
  dialog.name = sub->name;
  // The two intervals come from different places: publishing from the model's row, sampling from
  // what the session entry stores.
  dialog.publishing_text = std::to_string(sub->publishing_ms);
  dialog.sampling_text = made_sampling_text(ctx, row->id, sub->id);
  dialog.mode = SubscriptionDialogMode::Modify;
  dialog.subscription = sub->id;
  open_dialog(ctx, std::move(dialog));
}

void ask_delete_subscription(ActionContext& ctx, const action::AskDeleteSubscription& a) {
  const std::string name = subscription_name(ctx, a.connection, a.subscription);
  ConfirmDialog dialog;
  dialog.title = "Delete " + name + "?";
  dialog.message = "DeleteSubscriptions removes " + name +
                   " and its monitored items from the server. A watch list file it was saved to stays.";
  dialog.button_label = "Delete subscription";
  // Nothing is deleted yet: the dialog carries the action that does it, naming the subscription by
  // connection and id, not by its name.
  dialog.action = action::DeleteSubscription{a.connection, a.subscription};
  open_dialog(ctx, std::move(dialog));
}

void create_subscription(ActionContext& ctx, const action::CreateSubscription& a) {
  const std::string glyph(vantry::icon_glyph("circle-x").view());
  const std::string title = "Cannot create the subscription";
  if (!ctx.live) return queue_notice(ctx, title, "The fixture has no server to subscribe on.", glyph);
  if (ctx.engine == nullptr) return queue_notice(ctx, title, std::string(engine_not_running), glyph);
  LiveSession* entry = live_entry(ctx, a.connection);
  // Having an entry is not enough here: the session must also be active, or nothing is posted and
  // no page opens.
  if (entry == nullptr || !session_active(ctx, entry->conn))
    return queue_notice(ctx, title, std::string(server_not_connected), glyph);
  const SubId sub = create_live_subscription(ctx, *entry, a.name, a.publishing_ms, a.sampling_ms, a.nodes);
  // The order counts: the session entry holds the new subscription before the model is refreshed,
  // and the page opens after that.
  ctx.hooks.refresh_model();
  queue_notice(ctx, a.name + " created",
               "CreateSubscription \xC2\xB7 " + interval_ms_text(a.publishing_ms) + " requested",
               std::string(created_glyph));
  open_and_reveal(ctx, SubscriptionPage{a.connection, sub.value});
}

// Name and sampling interval are only stored in the session entry; no command is posted for them
// here. The stored interval then applies to a node added later from its page and appears in the
// dialogs. Items already monitored are not changed by this step.
void save_settings(ActionContext& ctx, const action::SaveSubscriptionSettings& a) {
  if (ctx.live) {
    if (LiveSession* entry = live_entry(ctx, a.connection)) {
      for (LiveSessionSubscription& s : entry->subscriptions) {
        if (s.sub.value != a.subscription) continue;
        s.name = a.name;
        s.sampling_ms = a.sampling_ms;
        ++entry->generation;
        ++ctx.change_counter;
      }
    }
  }
  // Runs even when no entry or subscription matched above, and brings its own notice if the
  // connection has no usable session.
  change_publishing_interval(ctx, a.connection, a.subscription, a.publishing_ms);
}

// Why nothing could be deleted; none when the subscription went.
std::optional<std::string> delete_refusal(ActionContext& ctx, const action::DeleteSubscription& a) {
  // Despite reading like a query, this performs the delete in its last check, so it must be called
  // once per action. The earlier checks guarantee the engine and entry that
  // delete_live_subscription uses.
  if (!ctx.live) return std::string(fixture_no_session);
  if (ctx.engine == nullptr) return std::string(engine_not_running);
  LiveSession* entry = live_entry(ctx, a.connection);
  if (entry == nullptr) return std::string(server_not_connected);
  if (!delete_live_subscription(ctx, *entry, SubId{a.subscription})) return std::string("That subscription is gone.");
  return std::nullopt;
}

void delete_subscription(ActionContext& ctx, const action::DeleteSubscription& a) {
  // The name is read before the delete so that both the failure and the success notice can use it.
  const std::string name = subscription_name(ctx, a.connection, a.subscription);
  // A confirmed delete that could not go out says why, instead of closing without a word.
  if (auto refusal = delete_refusal(ctx, a)) {
    queue_notice(ctx, "Could not delete " + name, *refusal, std::string(vantry::icon_glyph("circle-x").view()));
    return;
  }
  // The subscription's texts go with it: a later subscription of the same id is not labelled
  // with this one's watch list.
  const std::pair<std::string, std::uint32_t> key{a.connection, a.subscription};
  ctx.subscription_labels.erase(key);
  ctx.flows.watch_settings.erase(key);
  ctx.deleted.insert(key);
  ++ctx.change_counter;
  const Page page = SubscriptionPage{a.connection, a.subscription};
  auto& tabs = ctx.tabs.tabs;
  tabs.erase(std::remove(tabs.begin(), tabs.end(), page), tabs.end());
  // Keeps the index inside the shortened list: with three tabs and the last one active, removing
  // it leaves size 2 and moves the index from 2 to 1. With no tabs left it becomes 0.
  if (ctx.tabs.active_tab >= tabs.size()) ctx.tabs.active_tab = tabs.empty() ? 0 : tabs.size() - 1;
  queue_notice(ctx, name + " deleted", fmt::format("DeleteSubscriptions \xC2\xB7 subscription {}", a.subscription),
               std::string(vantry::icon_glyph("trash-2").view()));
}

void open_subscription_tab(ActionContext& ctx, const action::OpenSubscriptionTab& a) {
  const Page page = SubscriptionPage{a.connection, a.subscription};
  // The inner tab is stored for this page before the page is revealed, so the choice is in place
  // when it comes to the front.
  choose_tab(ctx.subscription_pages, page, a.tab);
  open_and_reveal(ctx, page);
}

void toggle_publishing(ActionContext& ctx) {
  // Flipped first, so the glyph and the notice below describe the new state.
  ctx.views.publishing = !ctx.views.publishing;
  const bool on = ctx.views.publishing;
  const std::string glyph =
      on ? std::string(vantry::icon_glyph("play").view()) : std::string(vantry::icon_glyph("pause").view());
  if (ctx.live) {
    if (on) return queue_notice(ctx, "Publishing resumed", "SetPublishingMode true", glyph);
    return queue_notice(ctx, "Publishing paused", "SetPublishingMode false \xC2\xB7 items keep sampling on the server",
                        glyph);
  }
  if (on) return queue_notice(ctx, "Publishing resumed", "The fixture has no session", glyph);
  queue_notice(ctx, "Publishing paused (display only)", "The fixture has no session to ask", glyph);
}

}  // namespace

// Follows later saves as well, since save_settings overwrites the stored interval: a subscription
// made with 250 and saved with 1000 gives the text for 1000.
std::string made_sampling_text(ActionContext& ctx, const std::string& connection, std::uint32_t subscription) {
  double sampling = -1;
  if (LiveSession* entry = ctx.live ? live_entry(ctx, connection) : nullptr) {
    for (const LiveSessionSubscription& s : entry->subscriptions)
      if (s.sub.value == subscription) sampling = s.sampling_ms;
  }
  return ua_double_text(sampling);
}

// Needs a running engine and a usable session, which the caller checks. The id comes from the
// engine at once, so the entry and the page can use it without waiting for the server's answer.
SubId create_live_subscription(ActionContext& ctx, LiveSession& entry, const std::string& name, double publishing_ms,
                               double sampling_ms, const std::vector<NodeId>& nodes) {
  std::vector<ItemRequest> items;
  items.reserve(nodes.size());
  for (const NodeId& node : nodes) {
    ItemRequest item;
    item.handle = ctx.engine->new_item();
    item.node = node;
    item.sampling_ms = sampling_ms;
    // Items of a new subscription get a queue of 2, the same number as in the saved copy below and
    // in add_node.
    item.queue_size = 2;
    items.push_back(std::move(item));
  }
  const SubId sub = ctx.engine->new_subscription();
  ctx.engine->post(
      cmd::CreateSubscription{entry.conn, sub, publishing_ms, std::move(items), std::nullopt, std::nullopt});
  entry.subscriptions.push_back({sub, name, false, sampling_ms});
  // The saved copy hands the nodes to the session's details pass, so an empty subscription needs
  // none. It repeats the sampling interval and queue size of the posted requests and must stay in
  // line with them.
  if (!nodes.empty()) {
    if (SessionDrive* drive = ctx.hooks.session_drive(entry.conn)) {
      SavedSubscription saved;
      saved.name = name;
      saved.publishing_ms = publishing_ms;
      for (const NodeId& node : nodes) saved.items.push_back({std::string(), node, sampling_ms, 2});
      drive->saved.push_back(std::move(saved));
      refresh_item_details(entry, *drive);
    }
  }
  ++entry.generation;
  ++ctx.change_counter;
  return sub;
}

// Returns false and posts nothing when the entry does not list the subscription, so a repeated
// delete is refused. Otherwise it leaves the list immediately, without waiting for the server to
// confirm.
bool delete_live_subscription(ActionContext& ctx, LiveSession& entry, SubId sub) {
  auto it = std::find_if(entry.subscriptions.begin(), entry.subscriptions.end(),
                         [&](const LiveSessionSubscription& s) { return s.sub == sub; });
  if (it == entry.subscriptions.end()) return false;
  entry.subscriptions.erase(it);
  ctx.engine->post(cmd::DeleteSubscription{entry.conn, sub});
  ++entry.generation;
  ++ctx.change_counter;
  return true;
}

void change_publishing_interval(ActionContext& ctx, const std::string& connection, std::uint32_t subscription,
                                std::uint32_t publishing_ms) {
  auto entry = session_for_server(ctx, connection);
  if (!entry) {
    ctx.flows.notices.push_back({"Cannot change the interval", entry.error(), "alert-triangle"});
    return;
  }
  const ConnId conn = (*entry)->conn;
  // The values are copied out inside the read callback, so the record itself is not used after the
  // read has ended.
  std::optional<double> current;
  bool found = false;
  ctx.engine->read([&](const EngineModel& model) {
    const ConnectionRecord* record = model.find(conn);
    if (record == nullptr) return;
    const SubscriptionRecord* sub = record->find_subscription(SubId{subscription});
    if (sub == nullptr) return;
    found = true;
    // The interval the server granted takes precedence over the one requested. If 100 was asked
    // for and 500 granted, setting 500 changes nothing, while setting 100 starts a new request.
    current = sub->revised_publishing_ms ? *sub->revised_publishing_ms : sub->requested_publishing_ms;
  });
  // A subscription the engine does not know ends here without a notice, as does an interval that
  // is already in force.
  if (!found || (current && *current == static_cast<double>(publishing_ms))) return;
  start_modify_subscription(ctx.flows, *ctx.engine, fmt::format("Subscription {}", subscription), conn,
                            SubId{subscription}, static_cast<double>(publishing_ms));
}

void handle_subscription_action(ActionContext& ctx, const SubscriptionAction& family) {
  std::visit(korv::overloaded{
                 [&](const action::NewSubscription& a) { new_subscription(ctx, a); },
                 [&](const action::CreateSubscription& a) { create_subscription(ctx, a); },
                 [&](const action::SaveSubscriptionSettings& a) { save_settings(ctx, a); },
                 [&](const action::SetPublishingInterval& a) {
                   // Shares its path with save_settings, so an interval set alone and one saved
                   // with other settings get the same checks.
                   change_publishing_interval(ctx, a.connection, a.subscription, a.publishing_ms);
                 },
                 [&](const action::EditSubscription& a) { edit_subscription(ctx, a); },
                 [&](const action::AskDeleteSubscription& a) { ask_delete_subscription(ctx, a); },
                 [&](const action::DeleteSubscription& a) { delete_subscription(ctx, a); },
                 [&](const action::OpenSubscriptionTab& a) { open_subscription_tab(ctx, a); },
                 [&](const action::TogglePublishing&) { toggle_publishing(ctx); },
             },
             family);
}

}  // namespace opc::ui
