#pragma once
// A dispatch run against a fake engine: the front end's records held by the test, a session per
// connection id, the engine's shared state filled by hand, and every posted command kept.
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "actions/dispatch.hpp"
#include "views/items/page_state.hpp"

namespace opc::ui::testing {

class FakeEngine final : public FlowEngine {
 public:
  EngineModel model;
  std::vector<OpcEngineCommand> posted;
  std::uint64_t next_request = 0;
  std::uint32_t next_sub = 40;
  std::uint32_t next_item = 100;

  bool running() const override { return true; }
  std::optional<ConnId> session(std::string_view) const override { return std::nullopt; }
  RequestId new_request() override { return {++next_request}; }
  SubId new_subscription() override { return {++next_sub}; }
  ItemHandle new_item() override { return {++next_item}; }
  void post(OpcEngineCommand command) override { posted.push_back(std::move(command)); }
  void read(const std::function<void(const EngineModel&)>& reader) const override { reader(model); }
  std::optional<RecordingStatusCopy> recording_status(ConnId) const override { return std::nullopt; }

  template <class C>
  std::vector<C> taken() const {
    std::vector<C> out;
    for (const auto& c : posted)
      if (const auto* x = std::get_if<C>(&c)) out.push_back(*x);
    return out;
  }
};

// The connection and module families as the dispatcher hands them on, kept in order.
struct HandedActions final : ModuleHandlers {
  std::vector<OpcUiAction> connection, module;
  void handle_connection_action(const ConnectionAction& action) override {
    connection.push_back(std::visit([](const auto& a) { return OpcUiAction(a); }, action));
  }
  void handle_module_action(const ModuleAction& action) override {
    module.push_back(std::visit([](const auto& a) { return OpcUiAction(a); }, action));
  }
};

// The module's other operations as a run asks them, one line each ("browse line1 i=85"); the
// tree keeps the nodes it opened, and a certificate review opens when `review_opens` says so.
// The drive lookups are kept by engine connection number (only `drive`, of connection 7, is
// known), and every repaint a background job asks for, from whichever thread, is counted.
struct RecordedHooks final : ActionHooks {
  std::vector<std::string> calls;
  std::vector<std::pair<std::string, NodeId>> open_nodes;
  bool review_opens = false;
  SessionDrive* drive = nullptr;
  std::vector<std::uint32_t> drive_lookups;
  std::size_t notifiers_handed = 0;
  std::shared_ptr<std::atomic<int>> repaints = std::make_shared<std::atomic<int>>(0);

  void browse_children(const std::string& connection, const NodeId& node) override {
    calls.push_back("browse " + connection + " " + node_id_text(node));
  }
  bool toggle_tree_node(const std::string& connection, const NodeId& node) override {
    calls.push_back("toggle " + connection + " " + node_id_text(node));
    const auto at = std::find(open_nodes.begin(), open_nodes.end(), std::pair{connection, node});
    if (at != open_nodes.end()) {
      open_nodes.erase(at);
      return false;
    }
    open_nodes.emplace_back(connection, node);
    return true;
  }
  std::vector<NodeId> open_tree_nodes(const std::string& connection) override {
    std::vector<NodeId> out;
    for (const auto& [c, node] : open_nodes)
      if (c == connection) out.push_back(node);
    return out;
  }
  void start_search(const std::string& connection) override { calls.push_back("search " + connection); }
  void copy_to_clipboard(const std::string& text) override { calls.push_back("clipboard " + text); }
  void decode_pasted_hex(const std::string& text) override { calls.push_back("decode " + text); }
  void refresh_model() override { calls.push_back("refresh"); }
  bool open_certificate_review(const std::string& connection) override {
    calls.push_back("review " + connection);
    return review_opens;
  }
  SessionDrive* session_drive(ConnId conn) override {
    drive_lookups.push_back(conn.value);
    return conn.value == 7 ? drive : nullptr;
  }
  std::function<void()> repaint_notifier() override {
    ++notifiers_handed;
    return [count = repaints] { ++*count; };
  }
};

// "line1" (Line 1 bench, site "plant-a", connected as engine connection 7) with the data
// subscription 4 "Project tags" of `rows` items and the live entry holding it.
struct ActionBench {
  FakeEngine engine;
  LiveModel model;
  std::vector<LiveSession> sessions;
  std::uint64_t change_counter = 0;
  WorkspaceTabs tabs;
  std::set<std::string> rows;
  std::vector<std::string> reveal;
  std::vector<korv::WorkbenchRequest> requests;
  FlowsState flows;
  ActionViews views;
  DeletedSubscriptions deleted;
  SessionDrive drive;
  std::vector<OpcUiAction> queue;
  std::optional<OpcDialog> dialog;
  ConnectionStore store;
  bool live = true;
  bool with_engine = true;
  bool with_drive = true;  // the module keeps a drive record of connection 7
  std::optional<std::pair<std::string, std::string>> recording;
  std::map<std::pair<std::string, std::uint32_t>, std::string> labels;
  views::SubscriptionPageStore subscription_pages;
  std::set<std::pair<std::uint32_t, std::string>> offered_reviews;
  RecordedHooks hooks;
  HandedActions handed;

  explicit ActionBench(std::size_t items = 3, WriteGuard write_guard = WriteGuard::None) {
    model.sites.push_back({"plant-a", "Plant A"});
    LiveConnection c;
    c.id = "line1";
    c.name = "Line 1 bench";
    c.state = StateCode::Connected;
    c.connected = true;
    c.write_guard = write_guard;
    c.namespaces = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"http://opcfoundation.org/UA/", "urn:bench", "urn:plant;a%b"});
    SubscriptionModel sub;
    sub.name = "Project tags";
    sub.id = 4;
    sub.revised_publishing_ms = 500;
    for (std::size_t i = 0; i < items; ++i) {
      SubscriptionRow row;
      row.node = NodeId::string(2, "Line1.P101.T" + std::to_string(i));
      row.display_name = "T" + std::to_string(i);
      row.handle = static_cast<std::uint32_t>(10 + i);
      sub.rows.push_back(std::move(row));
    }
    c.subscriptions.push_back(std::move(sub));
    model.connections.push_back(std::move(c));
    LiveSession s;
    s.conn = ConnId{7};
    s.profile_id = "line1";
    s.subscriptions.push_back({SubId{4}, "Project tags", false});
    sessions.push_back(std::move(s));
    ConnectionRecord record;
    record.conn = ConnId{7};
    record.state = state_connected;
    SubscriptionRecord engine_sub;
    engine_sub.sub = SubId{4};
    engine_sub.requested_publishing_ms = 500;
    engine_sub.revised_publishing_ms = 500;
    record.subscriptions.push_back(std::move(engine_sub));
    engine.model.connections.push_back(std::move(record));
    drive.events.id = 9;
  }

  void run(std::vector<OpcUiAction> actions) {
    for (auto& a : actions) queue.push_back(std::move(a));
    hooks.drive = with_drive ? &drive : nullptr;
    ActionContext ctx{
        .model = model,
        .sessions = sessions,
        .change_counter = change_counter,
        .tabs = tabs,
        .explorer_rows = rows,
        .reveal = reveal,
        .requests = requests,
        .flows = flows,
        .views = views,
        .deleted = deleted,
        .handlers = handed,
        .hooks = hooks,
        .store = store,
        .subscription_pages = subscription_pages,
        .dialog = dialog,
        .offered_reviews = offered_reviews,
        .subscription_labels = labels,
        .live = live,
        .engine = with_engine ? &engine : nullptr,
        .recording = recording,
    };
    dispatch_action(ctx, queue);
  }
  void run(OpcUiAction a) { run(std::vector<OpcUiAction>{std::move(a)}); }

  // Every notice so far, "title / detail" one a line.
  std::string notices() const {
    std::string out;
    for (const auto& r : requests)
      if (const auto* n = std::get_if<korv::request::Notice>(&r)) out += n->title + " / " + n->detail + "\n";
    for (const auto& n : flows.notices) out += n.title + " / " + n.text + "\n";
    return out;
  }
  const korv::request::Notice* last_notice() const {
    for (auto it = requests.rbegin(); it != requests.rend(); ++it)
      if (const auto* n = std::get_if<korv::request::Notice>(&*it)) return n;
    return nullptr;
  }
};

// An action of one subscription of a connection, its other fields left as they start.
template <class T>
T on_sub(std::uint32_t sub, std::string connection = "line1") {
  T a;
  a.connection = std::move(connection);
  a.subscription = sub;
  return a;
}

}  // namespace opc::ui::testing
