// The module's side of the action queue: a dispatch run over the module's records, the
// connection actions over their slice of it, the actions carried out on the module's own state
// (sessions, search walks, watch-list dialogs), and the hand-over of pages, reveals and requests
// to the workbench.
#include <algorithm>

#include <imgui.h>

#include "actions/node_reads.hpp"
#include "dialogs/dialog_host.hpp"
#include "explorer/reveal.hpp"
#include "actions/browse_book.hpp"
#include "actions/deferred_connect.hpp"
#include "actions/dispatch.hpp"
#include "actions/handlers/connections.hpp"
#include "actions/open_history.hpp"
#include "actions/node_texts.hpp"
#include "korv/overloaded.hpp"
#include "actions/pages.hpp"
#include "actions/slots.hpp"
#include "module/opc_module.hpp"
#include "opc/codec/paste_decode.hpp"
#include "actions/recording_control.hpp"
#include "views/recordings/loads.hpp"
#include "store/engine_settings.hpp"
#include "store/saved_secrets.hpp"
#include "trace/view/live_feed.hpp"
#include "vantry/kit_fonts.hpp"
#include "views/browse/browse_panel.hpp"
#include "views/server/server_page.hpp"

namespace opc::ui {

// Queues a notice of the warning kind; it reaches the workbench with the next
// drain_workbench_requests.
void OpcModule::push_notice(std::string title, std::string text, std::string glyph) {
  korv::request::Notice notice;
  notice.title = std::move(title);
  notice.detail = std::move(text);
  notice.glyph = std::move(glyph);
  notice.kind = korv::ToastKind::warning;
  requests_.emplace_back(std::move(notice));
}

// Empties three queues into `sink` in a fixed order: pages to open, connections to reveal, then
// the other requests. Each queue is cleared after its loop, because its entries would otherwise be
// sent again, some of them moved-from.
void OpcModule::drain_workbench_requests(std::vector<korv::WorkbenchRequest>& sink) {
  for (Page& page : tabs_.workbench_queue) {
    // The workbench's own decoder opens on its decode request, which carries the bytes.
    if (std::holds_alternative<DecoderPage>(page)) continue;
    if (const auto* recording = std::get_if<RecordingPage>(&page))
      spawn_recording_load(flows_.recordings_loaded, recordings_.folder, recording->folder, link_.repaint);
    korv::push_open_tab(sink, page_panel(page));
  }
  tabs_.workbench_queue.clear();
  for (std::string& conn : tabs_.reveal_queue) sink.emplace_back(korv::request::RevealConnection{std::move(conn)});
  tabs_.reveal_queue.clear();
  for (auto& r : requests_) sink.push_back(std::move(r));
  requests_.clear();
}

// Drops what the module keeps for a page once its tab is gone. A tab that does not map to one of
// this module's pages is ignored.
void OpcModule::tab_closed(const korv::TabRef& tab) {
  auto page = panel_page(tab);
  if (!page) return;
  if (const auto* recording = std::get_if<RecordingPage>(&*page)) flows_.recordings_loaded.erase(recording->folder);
  std::erase_if(restored_tabs_, [&](const auto& entry) { return entry.first == *page; });
  if (const auto* sub = std::get_if<SubscriptionPage>(&*page)) subscription_pages_.forget_page(*sub);
  if (const auto* watch = std::get_if<WatchListPage>(&*page)) forget_watch_page(watch->path);
}

// Runs the queued actions over a context that mostly refers to the module's own members. The view
// settings are the exception: they are copied into `views`, changed there and copied back
// afterwards. A hook that set notation_, variable_properties_, pause_.running or browse_search_
// directly during the dispatch would have its change overwritten by the copy back.
void OpcModule::dispatch_actions() {
  if (actions_.empty()) return;
  ActionViews views;
  views.side_view = browse_shown_ ? korv::SideView::browse : korv::SideView::explorer;
  views.notation = notation_;
  views.variable_properties = variable_properties_;
  views.publishing = pause_.running;
  views.current_connection = browse_shown_.value_or(std::string());
  views.space_search = browse_search_;
  // ctx.engine points into this optional, so it must outlive the dispatch. It stays empty, and the
  // pointer null, while the engine is not running.
  std::optional<LinkFlowEngine> engine;
  if (link_.engine.running()) engine.emplace(link_);
  ActionContext ctx{
      .model = live_.model,
      .sessions = link_.sessions,
      .change_counter = link_.change_counter,
      .tabs = tabs_,
      .explorer_rows = expanded_,
      .reveal = tabs_.reveal_queue,
      .requests = requests_,
      .flows = flows_,
      .views = views,
      .deleted = deleted_subscriptions_,
      .handlers = *this,
      .hooks = *this,
      .store = link_.store,
      .subscription_pages = subscription_pages_,
      .dialog = dialog_,
      .offered_reviews = offered_reviews_,
      .subscription_labels = link_.subscription_labels,
      .live = !live_.fixture.has_value(),
      .engine = engine ? &*engine : nullptr,
      .recording = std::nullopt,
      .now = std::chrono::steady_clock::now(),
  };
  if (flows_.recording.recording) {
    const std::string& id = flows_.recording.recording->connection;
    // The connection may have left the live model while its recording goes on; its id then stands
    // in for the name.
    const LiveConnection* row = find_connection(live_model(), id);
    ctx.recording = std::pair{id, row != nullptr ? row->name : id};
  }
  dispatch_action(ctx, actions_);
  notation_ = views.notation;
  variable_properties_ = views.variable_properties;
  pause_.running = views.publishing;
  browse_search_ = views.space_search;
  // The Browse panel changes connection only when the dispatch ends on the browse view with a
  // connection named. Otherwise browse_shown_ keeps its value.
  if (!views.current_connection.empty() && views.side_view == korv::SideView::browse) browse_shown_ = views.current_connection;
}

void OpcModule::handle_connection_action(const ConnectionAction& action) {
  ConnectionScope scope{
      link_,
      connection_engine_of(link_),
      live_.fixture.has_value(),
      drives_,
      BenchLogin{settings_.operator_password, bench_guard_from_env()},
      expanded_,
      requests_,
      actions_,
      {},
      *this,
      dialog_,
  };
  // Must run before the check below, which looks at the store as the action left it.
  carry_out_connection_action(scope, action);
  // A deleted connection's wire trace goes with it, so an id saved again starts empty.
  const auto* deleted = std::get_if<action::DeleteConnection>(&action);
  // The action alone does not prove the deletion: the trace is erased only when no profile with
  // that id remains in the store.
  if (deleted != nullptr && std::none_of(link_.store.profiles.begin(), link_.store.profiles.end(),
                                         [&](const Profile& p) { return p.id == deleted->connection; }))
    erase_trace_store(traces_, deleted->connection);
}

// "Review certificate…" brings back the trust window of a certificate that still waits, also
// after the window offered on its own was closed without a decision.
bool OpcModule::open_certificate_review(const std::string& id) {
  // False tells the caller that no window was opened: there is no session for the id, no engine
  // state, or no certificate waiting.
  const LiveSession* session = session_of(id);
  const std::shared_ptr<EngineShared> shared = link_.engine.state();
  if (session == nullptr || !shared) return false;
  // The waiting certificate is copied under the engine's lock, the review built after it.
  std::optional<WaitingCertificate> waiting = shared->state.read([&](const EngineModel& model) {
    const ConnectionRecord* record = model.find(session->conn);
    return record == nullptr ? std::nullopt : waiting_certificate(*record);
  });
  if (!waiting) return false;
  // Adds the pair of connection number and thumbprint to the set that connection_dialog consults
  // for its own offer, so a certificate opened by hand counts as offered too.
  offered_reviews_.emplace(waiting->conn.value, waiting->lines.certificate.sha1_thumbprint);
  // Replaces a review that is already open.
  review_ = make_certificate_review(*waiting, link_.sessions, &link_.store, link_.test_trust);
  return true;
}

void OpcModule::browse_children(const std::string& id, const NodeId& node) { browse_node(id, node); }

// The Browse panel's open tree nodes, kept as "connection id, U+001F, NodeId text".
std::vector<NodeId> OpcModule::open_tree_nodes(const std::string& id) {
  std::vector<NodeId> out;
  // The separator belongs to the prefix: without it the id "a" would also match the keys of a
  // connection "ab".
  const std::string prefix = id + '\x1f';
  for (const std::string& key : address_expanded_) {
    if (!key.starts_with(prefix)) continue;
    // A key whose node text does not parse is left out of the result.
    if (auto node = node_id_from_text(std::string_view(key).substr(prefix.size()))) out.push_back(*node);
  }
  return out;
}

// Returns the new state: true when the node is now open, false when it was open and has been
// closed. The key must be built as open_tree_nodes splits it, id first, then U+001F, then the node
// text. Unlike toggle_node, it does not browse for children.
bool OpcModule::toggle_tree_node(const std::string& id, const NodeId& node) {
  const std::string key = id + '\x1f' + browse_node_text(node);
  if (address_expanded_.erase(key) != 0) return false;
  address_expanded_.insert(key);
  return true;
}

void OpcModule::start_search(const std::string& id) { search_server(id); }

void OpcModule::copy_to_clipboard(const std::string& text) {
  // ImGui's clipboard call needs a current context; without one the text is dropped.
  if (ImGui::GetCurrentContext() != nullptr) ImGui::SetClipboardText(text.c_str());
}

void OpcModule::decode_pasted_hex(const std::string& text) { paste_decode(decoder_, text, pasted_sample); }

void OpcModule::refresh_model() { refresh_live_model(); }

std::function<void()> OpcModule::repaint_notifier() { return korv::repaint_notifier(repaint_cell_); }

// Refreshes first, so that the reference shows the state after the latest changes instead of the
// one from the last refresh.
const LiveModel& OpcModule::refreshed_model() {
  refresh_live_model();
  return live_model();
}

// Stopping a recording goes through the engine, so nothing is done when it is not running. It has
// to happen while the connection still exists.
void OpcModule::before_disconnect(std::string_view id) {
  if (!link_.engine.running()) return;
  LinkFlowEngine engine(link_);
  stop_recording_for_disconnect(flows_.recording, id, engine);
}

// The visit needs a lambda for each action in the family; a new alternative without one does not
// compile. Reads are dropped without a notice when the engine is not running.
void OpcModule::handle_module_action(const ModuleAction& family) {
  std::visit(korv::overloaded{
                 [&](const action::OpenWatchList&) { open_watch_dialog(flows_, WatchOpenPurpose{}, link_.repaint); },
                 [&](const action::StopSearch& a) { stop_search(a.connection); },
                 [&](const action::ReadNode& a) {
                   if (!link_.engine.running()) return;
                   LinkFlowEngine node_engine(link_);
                   read_node_action(link_.sessions, node_engine, find_connection(live_model(), a.connection), a);
                 },
                 [&](const action::OpenTarget& a) { open_action_target(a); },
                 [&](const action::ToggleNode& a) { toggle_node(a.connection, a.node_text); },
                 [&](const action::OpenHistory& a) {
                   carry_out_open_history(flows_.history.states, tabs_, a);
                   // A history page can be opened without a connection; there is then nothing to
                   // reveal in the explorer.
                   if (!a.connection.empty()) reveal_connection(live_model(), expanded_, tabs_.reveal_queue, a.connection);
                 },
                 [&](const action::ReadServerNodes& a) {
                   if (!link_.engine.running()) return;
                   LinkFlowEngine server_engine(link_);
                   views::read_server_nodes_action(link_.sessions, server_engine, a);
                 },
             },
             family);
}

// The result points into link_.sessions and must not be kept across a change of that list. Null
// means that no live session belongs to the profile id.
LiveSession* OpcModule::session_of(std::string_view id) {
  auto it = std::find_if(link_.sessions.begin(), link_.sessions.end(),
                         [&](const LiveSession& s) { return s.profile_id == id; });
  return it == link_.sessions.end() ? nullptr : &*it;
}

// Both the start and the stop of a search end here. The search is published before the counters
// move, so whoever notices a new count finds the new search state.
void OpcModule::search_changed(LiveSession& session, const SessionDrive& drive) {
  publish_search(session, drive);
  ++session.generation;
  ++link_.change_counter;
}

// Asks the engine for a node's children. The request is dropped quietly when there is no session,
// no running engine or no connected state.
void OpcModule::browse_node(const std::string& id, const NodeId& node) {
  LiveSession* session = session_of(id);
  if (session == nullptr || !link_.engine.running()) return;
  // Only a connected session is browsed: a refused Browse would mark the folder failed.
  const bool connected = link_.engine.state()->read([&](const EngineModel& model, std::uint64_t) {
    const ConnectionRecord* record = model.find(session->conn);
    return record != nullptr && record->state == state_connected;
  });
  if (!connected) return;
  EnginePort port = EnginePort::of(*link_.engine.handle());
  // Drives are keyed by the engine's connection number, not by the saved profile's id.
  request_browse(drives_[session->conn.value], port, session->conn, node);
}

// Closing only removes the key. Opening also fetches the children if they have not been browsed
// yet; the key is inserted before any of the checks, so the node stays open even when no browse
// can be made.
void OpcModule::toggle_node(const std::string& id, const std::string& node_text) {
  const std::string key = id + '\x1f' + node_text;
  if (address_expanded_.erase(key) != 0) return;
  address_expanded_.insert(key);
  const LiveConnection* c = find_connection(live_model(), id);
  if (c == nullptr || !c->node_index) return;
  // Node texts may depend on the server's namespace list; an empty list stands in until the
  // connection has one.
  const auto node = resolve_node_id_text(node_text, c->namespaces ? *c->namespaces : std::vector<std::string>{});
  if (!node) return;
  const auto it = c->node_index->nodes.find(*node);
  // A node that was browsed before is not asked for again on reopening.
  if (it != c->node_index->nodes.end() && it->second.browsed) return;
  browse_node(id, *node);
}

void OpcModule::search_server(const std::string& id) {
  LiveSession* session = session_of(id);
  if (session == nullptr || !link_.engine.state()) return;
  SessionDrive& drive = drives_[session->conn.value];
  // The search starts inside the read because the record belongs to the engine's model and may be
  // used only there. The change is announced after the read has returned, and only if a search
  // really started.
  const bool started = link_.engine.state()->read([&](const EngineModel& model, std::uint64_t) {
    const ConnectionRecord* record = model.find(session->conn);
    return record != nullptr && start_node_search(drive, *record);
  });
  if (started) search_changed(*session, drive);
}

void OpcModule::stop_search(const std::string& id) {
  LiveSession* session = session_of(id);
  if (session == nullptr) return;
  SessionDrive& drive = drives_[session->conn.value];
  // Only a running search can be cancelled; one that has ended keeps its final state and causes no
  // change.
  if (!drive.search || drive.search->state != SearchState::Running) return;
  drive.search->state = SearchState::Cancelled;
  search_changed(*session, drive);
}

}  // namespace opc::ui
