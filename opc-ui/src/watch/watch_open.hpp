#pragma once
// Opening a watch list on a server: choosing the server, the checks that can refuse it, the
// items and counts of the subscription it makes, what its session and page keep of it, and the
// pages and notice that follow.
#include <cstdint>
#include <expected>
#include <unordered_map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "opc/engine/commands.hpp"
#include "opc/engine/node_table.hpp"
#include "model/flow_engine.hpp"
#include "model/front_end_notice.hpp"
#include "actions/session_drive.hpp"
#include "views/page.hpp"
#include "views/watch/watch_model.hpp"
#include "watch/check.hpp"
#include "watch/watch_labels.hpp"
#include "opc/watchlist/watch_list.hpp"

namespace opc::ui {

// The keep-alive and lifetime counts a list asks for; none leaves both to the connection.
struct SubscriptionCounts {
  std::uint32_t keep_alive = 10;
  std::uint32_t lifetime = 100;
  friend bool operator==(const SubscriptionCounts&, const SubscriptionCounts&) = default;
};
std::optional<SubscriptionCounts> watch_counts(const WatchSubscription& subscription);

// A connection of the live model as the flow chooses among them.
struct WatchServer {
  std::string id;
  std::string name;
  std::string site;
  bool connected = false;
};
// The active page's connection when it is connected, else the first connected one.
const WatchServer* choose_watch_server(const std::vector<WatchServer>& servers, const std::optional<Page>& active);

// What a subscription made from a watch list keeps of the list beyond its requests: each item's
// label by its handle, and the deadbands by node.
struct WatchItemSettings {
  WatchLabels labels;
  std::unordered_map<NodeId, Deadband, NodeIdHash> deadbands;
};

struct WatchOpened {
  std::optional<std::string> reason;  // why nothing was subscribed
  std::optional<WatchServer> server;
  std::optional<WatchListStatus> status;
  std::optional<SubId> subscription;
  std::vector<ItemRequest> items;
  WatchItemSettings settings;
};

// The server a list subscribes on, its session and its NamespaceArray.
struct WatchTarget {
  WatchServer server;
  ConnId conn;
  std::vector<std::string> namespaces;
};

// The checks that can refuse the list, each a few lookups: the reason, or where it subscribes.
// `engine` is none when the fixture runs; `server_name` is how messages name the chosen server.
std::expected<WatchTarget, std::string> watch_target(const std::vector<WatchServer>& servers,
                                                     const std::optional<Page>& active, const FlowEngine* engine,
                                                     const std::string& server_name);
// The same checks again for a target chosen before: none while its session is the same and connected.
std::optional<std::string> watch_target_lost(const WatchTarget& target, const FlowEngine* engine,
                                             const std::string& server_name);

// What grows with the list, made without the engine: the list's status on the target, and each
// resolved item's request (handles from `first` on, in list order) with its label and deadband.
struct WatchItemsPrepared {
  WatchListStatus status;
  std::vector<ItemRequest> items;
  WatchItemSettings settings;
};
WatchItemsPrepared prepare_watch_items(const WatchList& list, const WatchTarget& target, ItemHandle first);

// Posts the CreateSubscription of the list's subscription with these items, taken as they are.
SubId post_watch_subscription(FlowEngine& engine, ConnId conn, const WatchSubscription& subscription,
                              std::vector<ItemRequest> items);

// The checks, the resolution and the CreateSubscription, in one go.
WatchOpened open_watch_list(const WatchList& list, const std::vector<WatchServer>& servers,
                            const std::optional<Page>& active, FlowEngine* engine, const std::string& server_name);

// The subscription a watch list made, as its session keeps it: the list's name and publishing
// interval, and each requested item with an empty label, its node, sampling and queue.
SavedSubscription watch_saved_subscription(const WatchList& list, const std::vector<ItemRequest>& items);

// What the watch-list page shows of a file: the list as kept or its reading error, the text
// read, and the status of its last opening (none when it was not opened on a server).
views::WatchPageInput watch_page_state(std::expected<KeptWatchList, std::string> list, WatchFileText text,
                                       const std::optional<WatchListStatus>& status);

// Only the subscription page when every item resolved; else the watch-list page first.
std::vector<Page> watch_open_pages(const std::string& path, const WatchOpened& opened);
std::vector<Page> watch_open_pages(const std::string& path, const std::optional<WatchServer>& server,
                                   std::optional<SubId> subscription, bool all_resolved);
// "Opened tanks.uawatch.yaml" / "3 items on Line 1 bench", or "1 of 3 items did not resolve".
// None when the list was not subscribed for a reason ("Not subscribed" is pushed instead).
std::optional<FrontEndNotice> watch_open_notice(const std::string& path, const WatchList& list,
                                                const WatchOpened& opened);
// A list read to subscribe, made ready for the frame that subscribes it: everything that grows
// with the list, so that frame only moves it into place.
struct WatchSubscriptionReady {
  views::WatchPageInput page;  // the watch-list page with the opening's status
  std::vector<ItemRequest> items;
  WatchItemSettings settings;
  SavedSubscription saved;    // what the session keeps to make it again
  WatchSubscription subscription;
  std::optional<FrontEndNotice> notice;
  bool all_resolved = false;
};
// Made from the list, the form its page keeps and its text (on a worker: `list` is let go with
// it).
WatchSubscriptionReady ready_watch_subscription(const std::string& path, const WatchList& list,
                                                std::expected<KeptWatchList, std::string> kept, WatchFileText text,
                                                const WatchTarget& target, ItemHandle first);

// "Saved tanks.uawatch.yaml" / "1 item".
FrontEndNotice watch_saved_notice(const std::string& path, const WatchList& list);
// The path's last component, or the whole path when it has none.
std::string watch_file_name(const std::string& path);

}  // namespace opc::ui
