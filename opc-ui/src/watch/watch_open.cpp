/*
 * Turns a watch list into a subscription on a connected server and builds the pages, notices and
 * saved form that go with it. open_watch_list does it in one call: it picks the target, takes
 * handles from the engine, prepares the items and posts the command. ready_watch_subscription
 * makes the same preparation for a target and first handle given to it, and posts nothing;
 * watch_target_lost tells whether such a target still holds. Both ways number the items in
 * prepare_watch_items, on which finding a label by its handle depends.
 */
#include "watch/watch_open.hpp"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "actions/pages.hpp"

namespace opc::ui {

std::optional<SubscriptionCounts> watch_counts(const WatchSubscription& subscription) {
  // A count the list leaves out gets a fixed value: keep-alive 5 alone gives 5 and 100, lifetime
  // 30 alone gives 10 and 30. With neither, post_watch_subscription leaves both fields of the
  // command as they are.
  if (subscription.keep_alive_count)
    return SubscriptionCounts{*subscription.keep_alive_count, subscription.lifetime_count.value_or(100)};
  if (subscription.lifetime_count) return SubscriptionCounts{10, *subscription.lifetime_count};
  return std::nullopt;
}

// The active page's server wins if it is connected, else the first connected one in order. The
// pointer leads into `servers` and holds only as long as that vector is unchanged.
const WatchServer* choose_watch_server(const std::vector<WatchServer>& servers, const std::optional<Page>& active) {
  if (active) {
    if (auto conn = page_connection(*active)) {
      auto it = std::find_if(servers.begin(), servers.end(), [&](const WatchServer& s) { return s.id == *conn; });
      if (it != servers.end() && it->connected) return &*it;
    }
  }
  auto it = std::find_if(servers.begin(), servers.end(), [](const WatchServer& s) { return s.connected; });
  return it == servers.end() ? nullptr : &*it;
}

std::expected<WatchTarget, std::string> watch_target(const std::vector<WatchServer>& servers,
                                                     const std::optional<Page>& active, const FlowEngine* engine,
                                                     const std::string& server_name) {
  const WatchServer* server = choose_watch_server(servers, active);
  if (server == nullptr) return std::unexpected(std::string("No server is connected. Connect to one, then open the file again."));
  if (engine == nullptr) return std::unexpected(std::string("The fixture has no server to subscribe on."));
  if (!engine->running()) return std::unexpected(std::string("the engine is not running"));
  const auto conn = engine->session(server->id);
  if (!conn) return std::unexpected("no server " + server->id);
  // Copied out of the model inside read so they can be used after it. Staying empty means the
  // connection has no record any more, which is reported apart from a record in another state.
  std::optional<std::vector<std::string>> namespaces;
  bool connected = false;
  engine->read([&](const EngineModel& model) {
    if (const ConnectionRecord* record = model.find(*conn)) {
      namespaces = record->namespaces;
      connected = record->state == state_connected;
    }
  });
  if (!namespaces) return std::unexpected(std::string("the connection is gone"));
  if (!connected) return std::unexpected(server_name + " is not connected");
  // The server is copied because watch_target_lost passes its list as a temporary.
  return WatchTarget{*server, *conn, std::move(*namespaces)};
}

// Runs the same checks again with the target's server as the only choice. Its connected flag is
// the one stored in the target, so news of a lost connection comes from the engine's session and
// record.
std::optional<std::string> watch_target_lost(const WatchTarget& target, const FlowEngine* engine,
                                             const std::string& server_name) {
  auto again = watch_target({target.server}, std::nullopt, engine, server_name);
  if (!again) return again.error();
  // The same server id may now lead to another session, for which the target's namespaces were not
  // read.
  if (again->conn != target.conn) return "the connection is gone";
  return std::nullopt;
}

// Only resolved items get a handle, in a row from `first`: with `first` 10 and the second of three
// items unresolved, the first and third get 10 and 11. The caller must have as many handles free
// as items resolve.
WatchItemsPrepared prepare_watch_items(const WatchList& list, const WatchTarget& target, ItemHandle first) {
  WatchItemsPrepared out;
  out.status = watch_list_check(list, target.server.id, target.server.name, target.namespaces);
  const std::vector<ItemResolution> resolved = resolve_watch_items(list, target.namespaces);
  out.items.reserve(out.status.resolved);
  out.settings.labels = WatchLabels(first);
  std::uint32_t handle = first.value;
  for (std::size_t i = 0; i < resolved.size() && i < list.items.size(); ++i) {
    const auto* node = std::get_if<ItemResolution::Resolved>(&resolved[i].value);
    if (node == nullptr) continue;
    const WatchItem& item = list.items[i];
    // Called for unlabelled items too; skipping one would shift every later label to the wrong
    // handle.
    out.settings.labels.add(item.label);
    // Keyed by node, not by handle: when two items name one node, the later deadband replaces the
    // earlier.
    if (!std::holds_alternative<std::monostate>(item.deadband.value)) out.settings.deadbands[node->node] = item.deadband;
    ItemRequest request;
    request.handle = ItemHandle{handle++};
    request.node = node->node;
    // In OPC UA a sampling interval of -1 stands for the subscription's publishing interval.
    request.sampling_ms = item.sampling_ms.value_or(-1.0);
    request.queue_size = item.queue_size.value_or(2);
    out.items.push_back(std::move(request));
  }
  out.settings.labels.shrink();
  return out;
}

SubId post_watch_subscription(FlowEngine& engine, ConnId conn, const WatchSubscription& subscription,
                              std::vector<ItemRequest> items) {
  const SubId sub = engine.new_subscription();
  cmd::CreateSubscription create;
  create.conn = conn;
  create.sub = sub;
  create.publishing_ms = subscription.publishing_interval_ms;
  create.items = std::move(items);
  if (auto counts = watch_counts(subscription)) {
    create.keep_alive_count = counts->keep_alive;
    create.lifetime_count = counts->lifetime;
  }
  engine.post(std::move(create));
  return sub;
}

WatchOpened open_watch_list(const WatchList& list, const std::vector<WatchServer>& servers,
                            const std::optional<Page>& active, FlowEngine* engine, const std::string& server_name) {
  WatchOpened out;
  auto target = watch_target(servers, active, engine, server_name);
  if (!target) {
    out.reason = std::move(target.error());
    return out;
  }
  out.server = target->server;
  const auto count = static_cast<std::uint32_t>(list.items.size());
  // The engine is not null here, as watch_target fails without one. A handle is taken for each
  // item of the list before it is known which resolve, so some at the end of the row may stay
  // unused.
  WatchItemsPrepared prepared = prepare_watch_items(list, *target, count == 0 ? ItemHandle{} : engine->new_items(count));
  out.status = std::move(prepared.status);
  out.items = std::move(prepared.items);
  out.settings = std::move(prepared.settings);
  // When nothing resolved no subscription is made, but the status still carries the reasons.
  if (out.items.empty()) return out;
  // The items are passed as a copy, since the result keeps its own.
  out.subscription = post_watch_subscription(*engine, target->conn, list.subscription, out.items);
  return out;
}

// Built from the requests rather than the list: unresolved items are absent, and the defaults for
// sampling and queue size are already filled in.
SavedSubscription watch_saved_subscription(const WatchList& list, const std::vector<ItemRequest>& items) {
  SavedSubscription saved;
  saved.name = list.subscription.name;
  saved.publishing_ms = list.subscription.publishing_interval_ms;
  saved.items.reserve(items.size());
  for (const ItemRequest& item : items)
    saved.items.push_back(SavedItem{std::string(), item.node, item.sampling_ms, item.queue_size});
  return saved;
}

views::WatchPageInput watch_page_state(std::expected<KeptWatchList, std::string> list, WatchFileText text,
                                       const std::optional<WatchListStatus>& status) {
  // Without a status these empty and zero values stand, whether the list was read or holds an
  // error.
  views::WatchPageInput page{std::move(list), std::move(text), std::nullopt, "", {}, std::nullopt, 0, 0};
  if (status) {
    page.opened_on = status->opened_on;
    page.server_name = status->server_name;
    // The page names an item that did not resolve by its node as the file writes it, labelled
    // or not: the node is what the reason is about.
    for (const UnresolvedWatchItem& item : status->not_resolved) page.not_resolved.emplace_back(item.node, item.reason);
    page.other_server = status->other_server;
    page.total = status->total;
    page.resolved = status->resolved;
  }
  return page;
}

std::vector<Page> watch_open_pages(const std::string& path, const WatchOpened& opened) {
  // A missing status counts as not all resolved, so the list's page is opened.
  return watch_open_pages(path, opened.server, opened.subscription,
                          opened.status && opened.status->not_resolved.empty());
}

std::vector<Page> watch_open_pages(const std::string& path, const std::optional<WatchServer>& server,
                                   std::optional<SubId> subscription, bool all_resolved) {
  std::vector<Page> pages;
  // The list's page is left out only when a subscription exists and every item resolved. With one
  // item of five unresolved both pages come back, the list's first.
  if (!(subscription && all_resolved)) pages.emplace_back(WatchListPage{path});
  if (subscription && server) pages.emplace_back(SubscriptionPage{server->id, subscription->value});
  return pages;
}

std::string watch_file_name(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  // A path that ends in a separator has no file name, so it is shown whole.
  return name.empty() ? path : name;
}

std::optional<FrontEndNotice> watch_open_notice(const std::string& path, const WatchList& list,
                                                const WatchOpened& opened) {
  // A failed opening gets no notice from here; its reason stays in `opened`.
  if (opened.reason || !opened.status || !opened.server) return std::nullopt;
  const WatchListStatus& s = *opened.status;
  if (s.not_resolved.empty()) {
    return FrontEndNotice{"Opened " + watch_file_name(path),
                          fmt::format("{} items on {}", list.items.size(), opened.server->name), "file-braces"};
  }
  // With 10 items of which 2 fail, the title says 2 of 10 and the text says 8 subscribed.
  return FrontEndNotice{fmt::format("{} of {} items did not resolve", s.not_resolved.size(), s.total),
                        fmt::format("{} on {}: {} subscribed, see the Watch list tab", watch_file_name(path),
                                    opened.server->name, s.resolved),
                        "file-braces"};
}

WatchSubscriptionReady ready_watch_subscription(const std::string& path, const WatchList& list,
                                                std::expected<KeptWatchList, std::string> kept, WatchFileText text,
                                                const WatchTarget& target, ItemHandle first) {
  WatchItemsPrepared prepared = prepare_watch_items(list, target, first);
  // Filled only as far as the notice and the page need it; no subscription exists yet.
  WatchOpened opened;
  opened.server = target.server;
  opened.status = std::move(prepared.status);
  WatchSubscriptionReady out;
  out.notice = watch_open_notice(path, list, opened);
  out.all_resolved = opened.status->not_resolved.empty();
  out.page = watch_page_state(std::move(kept), std::move(text), opened.status);
  // Must come before the items are moved out on the next line, or the saved form would be empty.
  out.saved = watch_saved_subscription(list, prepared.items);
  out.items = std::move(prepared.items);
  out.settings = std::move(prepared.settings);
  out.subscription = list.subscription;
  return out;
}

FrontEndNotice watch_saved_notice(const std::string& path, const WatchList& list) {
  const std::size_t n = list.items.size();
  return {"Saved " + watch_file_name(path), fmt::format("{} {}", n, n == 1 ? "item" : "items"), "file-braces"};
}

}  // namespace opc::ui
