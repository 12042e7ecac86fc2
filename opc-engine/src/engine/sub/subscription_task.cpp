// The subscription task: the command loop, CreateSubscription and AddItems, the label rule and
// the failure marks the other operations share.
#include <malloc.h>

#include <algorithm>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/this_coro.hpp>

#include "engine/sub/sub.hpp"
#include "korv/engine/command_receiver.hpp"

namespace opc {

// Turns subscription commands into records in the shared state and into calls to the server. The
// command loop at the end hands each command to run_one, which awaits it to completion before the
// next is taken, so an AddItems finds what an earlier CreateSubscription left. Creating and adding
// both write the records first, then wait for the session, create the items on the server and read
// their attributes; a failure on the way marks those records Failed and is reported. No reference
// into the model is kept across a wait: each later write finds the subscription again by its id.
std::optional<cmd::CreateSubscription> recreate_command(ConnId conn, const SubscriptionRecord& s) {
  if (!s.recreate_due) return std::nullopt;
  cmd::CreateSubscription c{conn, s.sub, s.requested_publishing_ms, {}, s.requested_keep_alive, s.requested_lifetime};
  c.items.reserve(s.items.size());
  // Handles are kept, so the items answer to the same ones after the recreation. The stored label
  // goes along as the display name, so a label the user sees is not replaced by the node's own
  // name when the attributes are read.
  for (const ItemRecord& item : s.items)
    c.items.push_back({item.handle, item.node, item.label, item.sampling_ms, item.queue_size, true});
  return c;
}

namespace {

// A plant-sized list's requests, and the creation's calls and answers before them, are tens of
// megabytes let go within a few seconds: the pages they held go back to the system instead of
// staying with the process. Once a list, never on a value's path.
constexpr std::size_t items_worth_trimming = 10'000;
// Counts items, not bytes: a list of 9,999 does nothing, one of 10,000 trims. malloc_trim belongs
// to glibc, so elsewhere the call comes to nothing and the parameter is merely marked as used.
void hand_back_heap(std::size_t items_let_go) {
#ifdef __GLIBC__
  if (items_let_go >= items_worth_trimming) ::malloc_trim(0);
#else
  (void)items_let_go;
#endif
}

constexpr std::uint32_t many_items = 1000;
constexpr std::uint32_t uncertain_last_usable_value = 0x40900000;

// The same commands have a branch each in run_one. A command added here without a branch there
// ends in the "not a subscription command" error.
template <class C>
constexpr bool is_sub_command_v =
    std::is_same_v<C, cmd::CreateSubscription> || std::is_same_v<C, cmd::AddItems> ||
    std::is_same_v<C, cmd::RemoveItems> || std::is_same_v<C, cmd::ModifyItems> ||
    std::is_same_v<C, cmd::ModifySubscription> || std::is_same_v<C, cmd::DeleteSubscription> ||
    std::is_same_v<C, cmd::SetPublishing>;

// The record is written before the first wait, so readers of the shared state see the subscription
// while the session is still awaited, and a later failure has a record to mark. The server's id
// and the revised values follow once the server has answered.
asio::awaitable<void> create_subscription(SubscriptionTaskContext& context, cmd::CreateSubscription command) {
  EngineShared& shared = *context.shared;
  const SubId sub = command.sub;
  // What the command leaves open is taken from the connection's settings. The values settled here
  // go both into a new record, from which recreate_command asks again, and into the request to the
  // server.
  const double publishing_ms =
      command.publishing_ms ? *command.publishing_ms : static_cast<double>(context.publishing_ms);
  const std::uint32_t keep_alive = command.keep_alive_count.value_or(context.keep_alive_count);
  const std::uint32_t lifetime = command.lifetime_count.value_or(context.lifetime_count);
  // A limit on notifications for each message is asked for above 1000 items: 1000 items give 0,
  // which in OPC UA means no limit, and 1001 items give 1000.
  const std::uint32_t max_notifications = command.items.size() > many_items ? many_items : 0;

  // The outcome is carried out of the write, and the error is reported after the write has ended.
  enum class Made { Yes, NoConnection, Exists } made = Made::Yes;
  const SubscriptionConfig config = shared.subscription_config;
  shared.write([&](EngineModel& m, std::uint64_t stamp) {
    ConnectionRecord* r = m.find(context.conn);
    if (r == nullptr) {
      made = Made::NoConnection;
      return;
    }
    // A record under this id is taken over when it is due for recreation; otherwise the command is
    // refused as a duplicate. Clearing recreate_due means that a second create for the same loss
    // is refused too.
    if (SubscriptionRecord* lost = r->find_subscription(sub)) {
      if (!lost->recreate_due) {
        made = Made::Exists;
        return;
      }
      // Created again after the server lost it: the values shown are the last ones known,
      // Uncertain until each item's first new notification.
      lost->recreate_due = false;
      lost->recreated = true;
      // A renewed session outranks a lost link: with both flags set the reason is NewSession. The
      // flags are cleared after this choice, so that the next loss is judged afresh.
      lost->recreated_after = lost->session_renewed ? SubscriptionRecreation::NewSession
                              : lost->link_lost     ? SubscriptionRecreation::LinkLost
                                                    : SubscriptionRecreation::DroppedByServer;
      lost->link_lost = lost->session_renewed = false;
      for (ItemRecord& item : lost->items) {
        // An item that never had a value keeps its status, since there is no last value to call
        // Uncertain.
        if (item.value.value) item.value.status = uncertain_last_usable_value;
        item.version = stamp;
      }
      lost->stamp_all_items(stamp);
      lost->version = stamp;
      r->change_stamp = stamp;
      return;
    }
    SubscriptionRecord s;
    s.sub = sub;
    s.requested_publishing_ms = publishing_ms;
    s.requested_keep_alive = keep_alive;
    s.requested_lifetime = lifetime;
    s.max_notifications = max_notifications;
    // A configured limit of 0 becomes 1, so the log limit is never 0.
    s.message_log_limit = std::max<std::size_t>(1, config.message_log_limit);
    s.items.reserve(command.items.size());
    for (const ItemRequest& request : command.items)
      s.items.push_back(item_record_from_request(request, item_label(request, *r), stamp, config.sample_limit));
    // The index maps handles to positions in s.items, so it is made once all the records are in
    // place.
    index_items_from(s, 0);
    s.stamp_all_items(stamp);
    s.version = stamp;
    r->subscriptions.push_back(std::move(s));
    r->change_stamp = stamp;
  });
  if (made == Made::NoConnection) {
    report_sub_error(shared, context.conn, {"unknown connection: " + conn_text(context.conn), std::nullopt});
    co_return;
  }
  if (made == Made::Exists) {
    report_sub_error(shared, context.conn, {"subscription " + sub_text(sub) + " exists already", std::nullopt});
    co_return;
  }

  auto session = co_await wait_for_session(context.shared, context.session, context.conn);
  if (!session) {
    fail_subscription(shared, context.conn, sub, session.error());
    co_return;
  }
  std::shared_ptr<SessionHandle> handle = *session;
  // The data handler and the republish task share this queue: the one offers lost sequence
  // numbers, the other fetches them. It exists before the server is asked, because the handler
  // must be ready when the first message comes.
  auto queue = std::make_shared<RepublishQueue>();
  auto executor = co_await asio::this_coro::executor;
  SubscriptionRequest request{publishing_ms, lifetime, keep_alive, max_notifications, 0, true};
  std::expected<CreatedSubscription, EngineError> created = std::unexpected(EngineError{});
  {
    auto handler = std::make_shared<SubscriptionDataHandler>(context.shared, queue, context.conn, sub,
                                                             config.message_log_retention, context.commands);
    // Without a tap on the session the tracker is null.
    auto tracker = handle->tap ? handle->tap->publish_tracker() : nullptr;
    created = co_await create_stack_subscription(handle->session, std::move(tracker), std::move(handler), request);
  }
  if (!created) {
    fail_subscription(shared, context.conn, sub, created.error());
    co_return;
  }
  // Started after the creation because it needs the server's id. It is detached and outlives this
  // command; the handle becomes a weak_ptr in its parameter, so the task's argument does not keep
  // the session alive.
  asio::co_spawn(executor,
                 republish_task(handle, context.shared, queue, context.conn, sub, created->server_id,
                                config.message_log_retention),
                 asio::detached);
  // Does nothing when the subscription left the model during the waits. The server id must be
  // stored here for later commands: add_items takes a record without one as not active.
  write_subscription(shared, context.conn, sub, [&](ConnectionRecord&, SubscriptionRecord& s, std::uint64_t stamp) {
    s.server_id = created->server_id;
    s.revised_publishing_ms = created->revised_publishing_ms;
    s.revised_keep_alive = created->revised_keep_alive;
    s.revised_lifetime = created->revised_lifetime;
    s.state = {SubscriptionState::Active, 0};
    s.version = stamp;
  });
  // The requests are lent by reference and must stay whole until this await ends; they are moved
  // out just after it.
  co_await create_items(context, *handle->session, sub, created->server_id, command.items);
  // Its own statement, so that the requests end here and not with the reads.
  AttributeTargets targets = attribute_targets(std::move(command.items));
  // Counted before the targets are moved into the reads, as both trims need the number.
  const std::size_t listed = targets.items.size();
  hand_back_heap(listed);
  co_await read_item_attributes(context, *handle->session, sub, std::move(targets));
  // The Reads' requests, answers and the names and types gathered from them go too.
  hand_back_heap(listed);
}

// The new records are appended before it is known whether the server can take them. When the
// subscription is not active or no session comes, they stay listed as Failed instead of vanishing.
asio::awaitable<void> add_items(SubscriptionTaskContext& context, cmd::AddItems command) {
  EngineShared& shared = *context.shared;
  const SubId sub = command.sub;
  bool found = false;
  const std::size_t sample_limit = shared.subscription_config.sample_limit;
  shared.write([&](EngineModel& m, std::uint64_t stamp) {
    ConnectionRecord* r = m.find(context.conn);
    SubscriptionRecord* s = r ? r->find_subscription(sub) : nullptr;
    if (s == nullptr) return;
    found = true;
    // The old item count is the first new position: with 5 items held and 3 added, positions 5 to
    // 7 are indexed.
    const std::size_t first = s->items.size();
    for (const ItemRequest& request : command.items)
      s->items.push_back(item_record_from_request(request, item_label(request, *r), stamp, sample_limit));
    index_items_from(*s, first);
    s->stamp_all_items(stamp);
    s->version = stamp;
    r->change_stamp = stamp;
  });
  if (!found) {
    report_sub_error(shared, context.conn, {"unknown subscription: " + sub_text(sub), std::nullopt});
    co_return;
  }
  // Empty when the server never confirmed the subscription, for example after a failed creation,
  // or when the record is gone.
  const std::optional<std::uint32_t> server_id = shared.read([&](const EngineModel& m) -> std::optional<std::uint32_t> {
    const ConnectionRecord* r = m.find(context.conn);
    const SubscriptionRecord* s = r ? r->find_subscription(sub) : nullptr;
    return s ? s->server_id : std::nullopt;
  });
  if (!server_id) {
    fail_items(shared, context.conn, sub, command.items,
               {"subscription " + sub_text(sub) + " is not active", std::nullopt});
    co_return;
  }
  auto session = co_await wait_for_session(context.shared, context.session, context.conn);
  if (!session) {
    fail_items(shared, context.conn, sub, command.items, session.error());
    co_return;
  }
  std::shared_ptr<SessionHandle> handle = *session;
  co_await create_items(context, *handle->session, sub, *server_id, command.items);
  // Its own statement, so that the requests end here and not with the reads.
  AttributeTargets targets = attribute_targets(std::move(command.items));
  const std::size_t listed = targets.items.size();
  hand_back_heap(listed);
  co_await read_item_attributes(context, *handle->session, sub, std::move(targets));
  // The Reads' requests, answers and the names and types gathered from them go too.
  hand_back_heap(listed);
}

// The command stays in the loop's hands while its parts are moved into the operation, so it is
// spent once this returns. The last branch reports a command of another kind instead of dropping
// it silently.
asio::awaitable<void> run_one(SubscriptionTaskContext& context, OpcEngineCommand& command) {
  if (auto* c = std::get_if<cmd::CreateSubscription>(&command)) co_await create_subscription(context, std::move(*c));
  else if (auto* a = std::get_if<cmd::AddItems>(&command)) co_await add_items(context, std::move(*a));
  else if (auto* r = std::get_if<cmd::RemoveItems>(&command)) co_await on_remove_items(context, r->sub, std::move(r->items));
  else if (auto* mi = std::get_if<cmd::ModifyItems>(&command)) co_await on_modify_items(context, mi->sub, std::move(mi->items));
  else if (auto* ms = std::get_if<cmd::ModifySubscription>(&command))
    co_await on_modify_subscription(context, ms->sub, ms->publishing_ms);
  else if (auto* d = std::get_if<cmd::DeleteSubscription>(&command)) co_await on_delete_subscription(context, d->sub);
  else if (auto* p = std::get_if<cmd::SetPublishing>(&command)) co_await on_set_publishing(context, p->sub, p->enabled);
  else
    report_sub_error(*context.shared, context.conn,
                     {"not a subscription command: " + command_debug_text(command), std::nullopt});
}

}  // namespace

// The type of the held alternative decides; the command's contents are not looked at.
bool is_subscription_command(const OpcEngineCommand& command) {
  return std::visit([](const auto& c) { return is_sub_command_v<std::decay_t<decltype(c)>>; }, command);
}

// The context is taken by value and lives in this coroutine's frame, so the references given to
// each operation stay valid across their waits, and the chunk sizes settled by one command serve
// the next ones.
asio::awaitable<void> run_subscription_task(SubscriptionTaskContext context) {
  auto executor = co_await asio::this_coro::executor;
  // The cast holds only when the task was spawned on an io_context's executor; on another
  // execution context it would be undefined behaviour.
  auto& io = static_cast<asio::io_context&>(asio::query(executor, asio::execution::context));
  korv::CommandReceiver<OpcEngineCommand> receiver(io, context.commands);
  while (auto command = co_await receiver.next()) co_await run_one(context, *command);
}

std::string item_label(const ItemRequest& request, const ConnectionRecord& connection) {
  if (request.display_name) return *request.display_name;
  // A node that is known but has no display name text falls through to the node id.
  if (const AddressNode* node = connection.nodes.find(request.node); node && node->display_name.text)
    return *node->display_name.text;
  return node_id_text(request.node);
}

ItemRecord item_record_from_request(const ItemRequest& request, std::string label, std::uint64_t stamp,
                                    std::size_t sample_limit) {
  ItemRecord item;
  item.handle = request.handle;
  item.node = request.node;
  item.label = std::move(label);
  item.sampling_ms = request.sampling_ms;
  item.queue_size = request.queue_size;
  // Clamped before it is narrowed: 0 becomes 1, and a limit above 4294967295 is capped where the
  // cast would wrap it round.
  item.sample_limit = static_cast<std::uint32_t>(std::clamp<std::size_t>(sample_limit, 1, UINT32_MAX));
  item.version = stamp;
  return item;
}

void index_items_from(SubscriptionRecord& subscription, std::size_t first) {
  HandleIndex& index = subscription.handle_index;
  const std::vector<ItemRecord>& items = subscription.items;
  // The usual case, handles rising past the index's last one: appended where they are, with no
  // sorted copy of a plant-sized list made first.
  bool rising = true;
  // Starts from the index's last handle, so the new handles must rise among themselves and also
  // past the old ones. With 7 held last, 8, 9, 12 are appended directly; 9, 8 or another 7 take
  // the sorted way.
  std::optional<std::uint32_t> previous;
  if (index.size() > 0) previous = index.last_handle();
  for (std::size_t i = first; i < items.size() && rising; ++i) {
    rising = !previous || *previous < items[i].handle.value;
    previous = items[i].handle.value;
  }
  if (rising) {
    for (std::size_t i = first; i < items.size(); ++i) index.insert_or_assign(items[i].handle.value, i);
    return;
  }
  auto sorted_from = [&](std::size_t from) {
    std::vector<std::pair<std::uint32_t, std::size_t>> added;
    // The min keeps the subtraction from wrapping below zero when `from` lies past the end.
    added.reserve(items.size() - std::min(from, items.size()));
    for (std::size_t i = from; i < items.size(); ++i) added.emplace_back(items[i].handle.value, i);
    std::sort(added.begin(), added.end());  // a handle given twice: its later position last, so it wins
    return added;
  };
  auto added = sorted_from(first);
  if (added.empty()) return;
  // With 10 held last, a new 4 would land in the middle, so everything is indexed again from
  // position 0, which covers old and new items as both are already in the vector. A new 10 is not
  // smaller and just takes over the existing entry.
  if (index.size() > 0 && added.front().first < index.last_handle()) {
    index.clear();
    added = sorted_from(0);
  }
  for (const auto& [handle, position] : added) index.insert_or_assign(handle, position);
}

std::uint32_t failure_status(const EngineError& error) { return error.status.value_or(bad_unexpected_error); }

void report_sub_error(EngineShared& shared, ConnId conn, EngineError error) {
  report_engine_error(shared, conn, std::move(error), 1);
}

// When the subscription is already gone nothing is marked, but the error is still reported.
void fail_subscription(EngineShared& shared, ConnId conn, SubId sub, const EngineError& error) {
  const SubscriptionState failed{SubscriptionState::Failed, failure_status(error)};
  write_subscription(shared, conn, sub, [&](ConnectionRecord&, SubscriptionRecord& s, std::uint64_t stamp) {
    s.state = failed;
    s.version = stamp;
    for (ItemRecord& item : s.items) {
      item.state = failed;
      item.version = stamp;
    }
    s.stamp_all_items(stamp);
  });
  report_sub_error(shared, conn, error);
}

// The subscription keeps its own state, as its other items may be working. All items are marked in
// one write, and a handle that is no longer there is passed over.
void fail_items(EngineShared& shared, ConnId conn, SubId sub, const std::vector<ItemRequest>& requests,
                const EngineError& error) {
  const SubscriptionState failed{SubscriptionState::Failed, failure_status(error)};
  write_subscription(shared, conn, sub, [&](ConnectionRecord&, SubscriptionRecord& s, std::uint64_t stamp) {
    for (const ItemRequest& request : requests) {
      if (ItemRecord* item = s.item(request.handle)) {
        item->state = failed;
        s.stamp_item(*item, stamp);
      }
    }
    s.version = stamp;
  });
  report_sub_error(shared, conn, error);
}

}  // namespace opc
