#include "watch/watch_open.hpp"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "actions/pages.hpp"

namespace opc::ui {

std::optional<SubscriptionCounts> watch_counts(const WatchSubscription& subscription) {
  if (subscription.keep_alive_count)
    return SubscriptionCounts{*subscription.keep_alive_count, subscription.lifetime_count.value_or(100)};
  if (subscription.lifetime_count) return SubscriptionCounts{10, *subscription.lifetime_count};
  return std::nullopt;
}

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

WatchOpened open_watch_list(const WatchList& list, const std::vector<WatchServer>& servers,
                            const std::optional<Page>& active, FlowEngine* engine, const std::string& server_name) {
  WatchOpened out;
  const WatchServer* server = choose_watch_server(servers, active);
  if (server == nullptr) {
    out.reason = "No server is connected. Connect to one, then open the file again.";
    return out;
  }
  out.server = *server;
  if (engine == nullptr) {
    out.reason = "The fixture has no server to subscribe on.";
    return out;
  }
  if (!engine->running()) {
    out.reason = "the engine is not running";
    return out;
  }
  const auto conn = engine->session(server->id);
  if (!conn) {
    out.reason = "no server " + server->id;
    return out;
  }
  std::optional<std::vector<std::string>> namespaces;
  bool connected = false;
  engine->read([&](const EngineModel& model) {
    if (const ConnectionRecord* record = model.find(*conn)) {
      namespaces = record->namespaces;
      connected = record->state == state_connected;
    }
  });
  if (!namespaces) {
    out.reason = "the connection is gone";
    return out;
  }
  if (!connected) {
    out.reason = server_name + " is not connected";
    return out;
  }
  out.status = watch_list_check(list, server->id, server->name, *namespaces);
  const std::vector<ItemResolution> resolved = resolve_watch_items(list, *namespaces);
  for (std::size_t i = 0; i < resolved.size() && i < list.items.size(); ++i) {
    const auto* node = std::get_if<ItemResolution::Resolved>(&resolved[i].value);
    if (node == nullptr) continue;
    const WatchItem& item = list.items[i];
    if (item.label) out.settings.labels[node->node] = *item.label;
    if (!std::holds_alternative<std::monostate>(item.deadband.value)) out.settings.deadbands[node->node] = item.deadband;
    ItemRequest request;
    request.handle = engine->new_item();
    request.node = node->node;
    request.sampling_ms = item.sampling_ms.value_or(-1.0);
    request.queue_size = item.queue_size.value_or(2);
    out.items.push_back(std::move(request));
  }
  if (out.items.empty()) return out;
  const SubId sub = engine->new_subscription();
  cmd::CreateSubscription create;
  create.conn = *conn;
  create.sub = sub;
  create.publishing_ms = list.subscription.publishing_interval_ms;
  create.items = out.items;
  if (auto counts = watch_counts(list.subscription)) {
    create.keep_alive_count = counts->keep_alive;
    create.lifetime_count = counts->lifetime;
  }
  engine->post(std::move(create));
  out.subscription = sub;
  return out;
}

SavedSubscription watch_saved_subscription(const WatchList& list, const std::vector<ItemRequest>& items) {
  SavedSubscription saved;
  saved.name = list.subscription.name;
  saved.publishing_ms = list.subscription.publishing_interval_ms;
  saved.items.reserve(items.size());
  for (const ItemRequest& item : items)
    saved.items.push_back(SavedItem{std::string(), item.node, item.sampling_ms, item.queue_size});
  return saved;
}

views::WatchPageInput watch_page_state(std::expected<KeptWatchList, std::string> list, std::string text,
                                       const std::optional<WatchListStatus>& status,
                                       std::optional<WatchFileLines> lines) {
  views::WatchPageInput page{std::move(list), std::move(text), std::nullopt, "", {}, std::nullopt, 0, 0, {}};
  if (status) {
    page.opened_on = status->opened_on;
    page.server_name = status->server_name;
    // The page names an item that did not resolve by its node as the file writes it, labelled
    // or not: the node is what the reason is about.
    for (const UnresolvedWatchItem& item : status->not_resolved) {
      const bool listed = page.list && item.index < page.list->size();
      page.not_resolved.emplace_back(listed ? std::string(page.list->node_text(item.index)) : item.text, item.reason);
    }
    page.other_server = status->other_server;
    page.total = status->total;
    page.resolved = status->resolved;
  }
  if (lines) page.lines = std::move(*lines);
  else views::index_watch_page(page);
  return page;
}

std::vector<Page> watch_open_pages(const std::string& path, const WatchOpened& opened) {
  std::vector<Page> pages;
  const bool all = opened.status && opened.status->not_resolved.empty();
  if (!(opened.subscription && all)) pages.emplace_back(WatchListPage{path});
  if (opened.subscription && opened.server) pages.emplace_back(SubscriptionPage{opened.server->id, opened.subscription->value});
  return pages;
}

std::string watch_file_name(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  return name.empty() ? path : name;
}

std::optional<FrontEndNotice> watch_open_notice(const std::string& path, const WatchList& list,
                                                const WatchOpened& opened) {
  if (opened.reason || !opened.status || !opened.server) return std::nullopt;
  const WatchListStatus& s = *opened.status;
  if (s.not_resolved.empty()) {
    return FrontEndNotice{"Opened " + watch_file_name(path),
                          fmt::format("{} items on {}", list.items.size(), opened.server->name), "file-braces"};
  }
  return FrontEndNotice{fmt::format("{} of {} items did not resolve", s.not_resolved.size(), s.total),
                        fmt::format("{} on {}: {} subscribed, see the Watch list tab", watch_file_name(path),
                                    opened.server->name, s.resolved),
                        "file-braces"};
}

FrontEndNotice watch_saved_notice(const std::string& path, const WatchList& list) {
  const std::size_t n = list.items.size();
  return {"Saved " + watch_file_name(path), fmt::format("{} {}", n, n == 1 ? "item" : "items"), "file-braces"};
}

}  // namespace opc::ui
