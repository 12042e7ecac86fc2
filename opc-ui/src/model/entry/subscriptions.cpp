/*
 * Creates and deletes subscriptions of a live session and fills the subscription dialog's starting
 * state. Creation updates both the session and the drive's saved list, while deletion works on the
 * session alone; both raise the session's generation after a change.
 */
#include "model/entry/subscriptions.hpp"

#include <algorithm>

#include "opc/codec/value_csv.hpp"
#include "tags/project_tags.hpp"

namespace opc::ui {

// Each node gets its own handle, so a node listed twice yields two items. The saved copy repeats
// the sampling interval and queue size, and the two loops must stay in step for a later start to
// create the same items. With no nodes the subscription is still created but not saved.
SubId create_live_subscription(LiveSession& session, SessionDrive& drive, EnginePort& engine, std::string name,
                               double publishing_ms, double sampling_ms, const std::vector<NodeId>& nodes) {
  std::vector<ItemRequest> items;
  items.reserve(nodes.size());
  for (const NodeId& node : nodes) {
    ItemRequest item;
    item.handle = engine.new_item();
    item.node = node;
    item.sampling_ms = sampling_ms;
    item.queue_size = 2;
    items.push_back(std::move(item));
  }
  if (!nodes.empty()) {
    SavedSubscription saved;
    // Copied here because name is moved into the create call below.
    saved.name = name;
    saved.publishing_ms = publishing_ms;
    for (const NodeId& node : nodes) saved.items.push_back(SavedItem{std::string(), node, sampling_ms, 2});
    drive.saved.push_back(std::move(saved));
  }
  const SubId sub = create_named_subscription(session, engine, std::move(name), publishing_ms, std::move(items));
  // Relies on the call above having appended the new record, so nothing may be added in between.
  session.subscriptions.back().sampling_ms = sampling_ms;
  ++session.generation;
  return sub;
}

bool delete_live_subscription(LiveSession& session, EnginePort& engine, SubId sub) {
  const bool held = std::any_of(session.subscriptions.begin(), session.subscriptions.end(),
                                [&](const LiveSessionSubscription& s) { return s.sub == sub; });
  // An unknown id returns before the generation changes.
  if (!held) return false;
  delete_session_subscription(session, engine, sub);
  ++session.generation;
  return true;
}

SubscriptionDialog new_subscription_dialog_state(SubscriptionDialogMode mode, std::uint32_t subscription,
                                                 std::string connection, std::string server_name, std::string name,
                                                 std::uint32_t publishing_ms, double sampling_ms) {
  SubscriptionDialog dialog;
  dialog.connection = std::move(connection);
  dialog.server_name = std::move(server_name);
  dialog.name = std::move(name);
  dialog.publishing_text = std::to_string(publishing_ms);
  dialog.sampling_text = ua_double_text(sampling_ms);
  dialog.mode = mode;
  dialog.subscription = subscription;
  return dialog;
}

}  // namespace opc::ui
