// Monitored item, read and node actions: Read now, adding items (several nodes or one from its
// page), an item's queue size and a node turned into a project tag.
#include <algorithm>

#include <fmt/format.h>

#include "actions/handlers/handlers.hpp"
#include "actions/session_driver.hpp"
#include "korv/overloaded.hpp"
#include "model/tag_choices.hpp"
#include "opc/codec/value_csv.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {
namespace {

// Carries out item and node actions by checking what the action names, then posting an engine
// command, starting a read, opening a dialog or queuing a tag request. Model rows supply names and
// the nodes already shown, while the live session entry supplies the connection id that commands
// are posted with. Both ways of adding items post first, then extend the session's details pass
// and raise the entry's generation and the shared change counter. Refusals become notices, except
// for an unknown subscription or a node text that does not parse, where most handlers return
// without a word.
constexpr std::string_view added_glyph = "\xEE\x84\xBD";  // U+E13D
constexpr std::string_view fixture_nothing_sent = "This run shows the fixture: nothing is sent.";

// Asks the session entry's own list, not the model: a row found in the model does not prove that
// this session still has the subscription.
bool holds_subscription(const LiveSession& entry, std::uint32_t sub) {
  return std::any_of(entry.subscriptions.begin(), entry.subscriptions.end(),
                     [&](const LiveSessionSubscription& s) { return s.sub.value == sub; });
}

void read_now(ActionContext& ctx, const action::ReadNow& a) {
  const SubscriptionModel* sub = model_subscription(model_row(ctx, a.connection), a.subscription);
  if (sub == nullptr) return;
  if (sub->rows.empty()) {
    queue_notice(ctx, "Nothing to read", "The subscription has no items.",
                 std::string(vantry::icon_glyph("info").view()));
    return;
  }
  // One read at a time per connection and subscription: asking again while one is pending does
  // nothing and shows no notice.
  const bool pending = std::any_of(ctx.flows.reads.begin(), ctx.flows.reads.end(), [&](const PendingRead& r) {
    return r.connection == a.connection && r.subscription == a.subscription;
  });
  if (pending) return;
  auto entry = session_for_server(ctx, a.connection);
  if (!entry) {
    queue_notice(ctx, "Cannot read", entry.error(), std::string(vantry::icon_glyph("alert-triangle").view()));
    return;
  }
  // The two lists run in parallel: index i in both comes from the same row, so they must be filled
  // together and in one order.
  std::vector<std::uint32_t> handles;
  std::vector<NodeId> nodes;
  for (const SubscriptionRow& row : sub->rows) {
    handles.push_back(row.handle);
    nodes.push_back(row.node);
  }
  start_read_now(ctx.flows, *ctx.engine, a.connection, (*entry)->conn, a.subscription, std::move(handles),
                 std::move(nodes), ctx.now);
}

// The details pass (description, access, unit and EU range) covers nodes added by hand too.
void cover_added_nodes(ActionContext& ctx, LiveSession& entry, const std::vector<NodeId>& nodes) {
  // The items are already posted by this point, so a session without drive state only misses the
  // details pass.
  SessionDrive* drive = ctx.hooks.session_drive(entry.conn);
  if (drive == nullptr) return;
  for (const NodeId& node : nodes) {
    // A node listed before is not appended again, so adding it to a second subscription still
    // leaves one entry for its details.
    if (std::find(drive->added_nodes.begin(), drive->added_nodes.end(), node) == drive->added_nodes.end())
      drive->added_nodes.push_back(node);
  }
  refresh_item_details(entry, *drive);
}

void add_items(ActionContext& ctx, const action::AddItems& a) {
  const SubscriptionModel* sub = model_subscription(model_row(ctx, a.connection), a.subscription);
  if (sub == nullptr) return;
  // The entry stays null in a fixture run or without an engine, so the test below covers those
  // cases together with a server that has no session. The entry is looked up only once the engine
  // is known to exist.
  LiveSession* entry = ctx.live && ctx.engine != nullptr ? live_entry(ctx, a.connection) : nullptr;
  if (entry == nullptr || !holds_subscription(*entry, a.subscription) || a.nodes.empty()) {
    if (ctx.live && ctx.engine != nullptr) ++ctx.change_counter;
    queue_notice(ctx, "Cannot add items", "This run shows the fixture, or the subscription is gone.",
                 std::string(vantry::icon_glyph("alert-triangle").view()));
    return;
  }
  std::vector<ItemRequest> items;
  // The sampling interval and queue size of the action apply to each node alike, while every
  // request takes its own handle from the engine. The list is not compared with the rows shown, as
  // add_node does.
  for (const NodeId& node : a.nodes) {
    ItemRequest item;
    item.handle = ctx.engine->new_item();
    item.node = node;
    item.sampling_ms = a.sampling_ms;
    item.queue_size = a.queue_size;
    items.push_back(std::move(item));
  }
  // The requests are moved into the command, so everything after this line works from the action's
  // node list instead.
  ctx.engine->post(cmd::AddItems{entry->conn, SubId{a.subscription}, std::move(items)});
  cover_added_nodes(ctx, *entry, a.nodes);
  ++entry->generation;
  ++ctx.change_counter;
  queue_notice(ctx, fmt::format("{} {} added to {}", a.nodes.size(), a.nodes.size() == 1 ? "item" : "items", sub->name),
               fmt::format("CreateMonitoredItems \xC2\xB7 sampling {} ms \xC2\xB7 queue {}",
                           ua_double_text(a.sampling_ms), a.queue_size),
               std::string(added_glyph));
}

// Why one node could not be posted in a live run; none when nothing stands in the way.
std::optional<std::string> add_node_refusal(ActionContext& ctx, const std::string& connection, std::uint32_t sub) {
  // The checks run from the outside in, and the first that fails gives the text. When none is
  // returned, add_node relies on both the engine and the session entry being there.
  if (ctx.engine == nullptr) return std::string(engine_not_running);
  LiveSession* entry = live_entry(ctx, connection);
  if (entry == nullptr) return std::string(server_not_connected);
  if (!holds_subscription(*entry, sub)) return std::string("That subscription is gone.");
  return std::nullopt;
}

void add_node(ActionContext& ctx, const action::AddToSubscription& a) {
  auto node = node_id_from_text(a.node_text);
  if (!node) return;
  const SubscriptionModel* sub = model_subscription(model_row(ctx, a.connection), a.subscription);
  if (sub == nullptr) return;
  // The node is compared by its parsed id, not by its text or label, so the same node under
  // another label still counts as present.
  const bool already =
      std::any_of(sub->rows.begin(), sub->rows.end(), [&](const SubscriptionRow& r) { return r.node == *node; });
  if (already) {
    queue_notice(ctx, fmt::format("{} is already in {}", a.label, sub->name), a.node_text,
                 std::string(vantry::icon_glyph("info").view()));
    return;
  }
  // A fixture run skips this block and goes straight to the closing notice, with no command
  // posted.
  if (ctx.live) {
    // Nothing posted in a live run is not "added": the notice says why instead.
    if (auto refusal = add_node_refusal(ctx, a.connection, a.subscription)) {
      if (ctx.engine != nullptr) ++ctx.change_counter;
      queue_notice(ctx, "Cannot add items", *refusal, std::string(vantry::icon_glyph("alert-triangle").view()));
      return;
    }
    LiveSession* entry = live_entry(ctx, a.connection);
    ItemRequest item;
    item.handle = ctx.engine->new_item();
    item.node = *node;
    if (!a.label.empty()) item.display_name = a.label;
    // The refusal check has already found the subscription in this entry, so the loop replaces -1
    // with the interval stored there. With 250 stored, the new item asks for 250 too.
    item.sampling_ms = -1;
    for (const LiveSessionSubscription& s : entry->subscriptions)
      if (s.sub.value == a.subscription) item.sampling_ms = s.sampling_ms;
    item.queue_size = 2;
    ctx.engine->post(cmd::AddItems{entry->conn, SubId{a.subscription}, {std::move(item)}});
    cover_added_nodes(ctx, *entry, {*node});
    ++entry->generation;
    ++ctx.change_counter;
  }
  queue_notice(ctx, fmt::format("{} added to {}", a.label, sub->name), a.node_text, std::string(added_glyph));
}

void set_queue_size(ActionContext& ctx, const action::SetItemQueueSize& a) {
  const std::string glyph(vantry::icon_glyph("activity").view());
  const std::uint32_t handle = a.handle;
  std::optional<std::string> refusal;
  // Assigned in the condition of the last branch below. If no refusal is chosen, the engine and
  // this entry are both non-null, which the post relies on.
  LiveSession* entry = nullptr;
  if (!ctx.live) {
    refusal = std::string(fixture_nothing_sent);
  } else if (ctx.engine == nullptr) {
    refusal = std::string(engine_not_running);
  } else if (entry = live_entry(ctx, a.connection); entry == nullptr) {
    refusal = std::string(server_not_connected);
  }
  // "sent" only when ModifyMonitoredItems went out.
  if (refusal) {
    queue_notice(ctx, "Queue size not sent", *refusal, glyph);
    return;
  }
  // Only the handle and the queue size are filled in; the other fields of the change keep their
  // defaults.
  ItemChange change;
  change.handle = ItemHandle{handle};
  change.queue_size = a.queue_size;
  ctx.engine->post(cmd::ModifyItems{entry->conn, SubId{a.subscription}, {change}});
  queue_notice(ctx, fmt::format("Queue size {} sent", a.queue_size),
               fmt::format("ModifyMonitoredItems \xC2\xB7 item {} of subscription {}", handle, a.subscription), glyph);
}

void add_tag(ActionContext& ctx, const action::AddTag& a) {
  auto node = node_id_from_text(a.node_text);
  if (!node) return;
  // Works on the model alone, so no live session or engine is needed; the choice goes out as a
  // request and nothing is posted to the server.
  auto choice = address_choice_for_node(ctx.model, a.connection, *node, a.label);
  if (!choice) {
    queue_notice(ctx, "Not a tag yet", "The server has not said this node's namespace URI",
                 std::string(vantry::icon_glyph("tag").view()), korv::ToastKind::warning);
    return;
  }
  ctx.requests.emplace_back(korv::request::AddTag{std::move(*choice)});
}

void open_add_items(ActionContext& ctx, const action::OpenAddItems& a) {
  const LiveConnection* row = model_row(ctx, a.connection);
  const SubscriptionModel* sub = model_subscription(row, a.subscription);
  // The subscription is looked up through the row, so this one check has to cover the row as well
  // before it is used below.
  if (sub == nullptr) return;
  AddItemsDialog dialog;
  dialog.connection = row->id;
  dialog.subscription_name = sub->name;
  if (row->namespaces) dialog.namespaces = *row->namespaces;
  // Each NodeId goes on a line of its own, ending in a newline: two nodes give two lines, and no
  // nodes leave the text empty.
  for (const NodeId& node : a.nodes) dialog.node_text += node_id_text(node) + "\n";
  dialog.sampling_text = made_sampling_text(ctx, row->id, sub->id);
  dialog.queue_text.assign(1, '1');  // not = "1": GCC 12 takes that for an overlapping copy here
  for (const SubscriptionRow& item : sub->rows) dialog.monitored.push_back(item.node);
  dialog.subscription = sub->id;
  open_dialog(ctx, std::move(dialog));
}

}  // namespace

// The visit needs a case for every alternative of the family, so a new item action without a
// lambda here does not compile.
void handle_item_action(ActionContext& ctx, const ItemAction& family) {
  std::visit(korv::overloaded{
                 [&](const action::ReadNow& a) { read_now(ctx, a); },
                 [&](const action::OpenAddItems& a) { open_add_items(ctx, a); },
                 [&](const action::AddItems& a) { add_items(ctx, a); },
                 [&](const action::AddToSubscription& a) { add_node(ctx, a); },
                 [&](const action::SetItemQueueSize& a) { set_queue_size(ctx, a); },
                 [&](const action::AddTag& a) { add_tag(ctx, a); },
             },
             family);
}

}  // namespace opc::ui
