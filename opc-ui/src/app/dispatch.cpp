// Carrying out the queued UI actions: pages open as workbench tabs, the Browse section shows a
// connection, saved connections connect (a login secret read on the secrets worker first) and
// disconnect, and the notation and variable-properties switches change. The kinds whose
// dialogs and flows are not in this build yet are taken off the queue without effect.
#include <algorithm>

#include "opc/ui/app/bench_connects.hpp"
#include "opc/ui/actions/node_reads.hpp"
#include "opc/ui/app/browse_book.hpp"
#include "opc/ui/app/deferred_connect.hpp"
#include "opc/ui/app/project_tags.hpp"
#include "opc/ui/app/page_actions.hpp"
#include "opc/ui/app/node_texts.hpp"
#include "opc/ui/app/page_tab.hpp"
#include "opc/ui/app/slots.hpp"
#include "opc/ui/app/watch_flow/watch_save.hpp"
#include "opc/ui/module/opc_module.hpp"
#include "opc/ui/store/engine_settings.hpp"
#include "opc/ui/store/saved_secrets.hpp"
#include "opc/ui/views/server/server_page.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {

// Joins the two parts with a colon: "Press 4" and "timed out" give "Press 4: timed out".
std::string could_not_connect_text(std::string_view name, std::string_view error) {
  return std::string(name) + ": " + std::string(error);
}

void OpcModule::push_notice(std::string title, std::string text, std::string glyph) {
  korv::request::Notice notice;
  notice.title = std::move(title);
  notice.detail = std::move(text);
  notice.glyph = std::move(glyph);
  notice.kind = static_cast<korv::ToastKind>(2);
  requests_.emplace_back(std::move(notice));
}

// Tabs go into the sink before the other requests, so a page opened in the same pass as a notice
// comes first. Both queues are emptied, so each entry is handed over once.
void OpcModule::drain_workbench_requests(std::vector<korv::WorkbenchRequest>& sink) {
  for (Page& page : tabs_.workbench_queue) {
    // A recording tab needs its folder's data, so the load starts as the tab is handed over.
    if (const auto* recording = std::get_if<RecordingPage>(&page))
      start_recording_load(flows_.recordings_loaded, recording->folder, link_.repaint);
    korv::push_open_tab(sink, page_tab(page));
  }
  tabs_.workbench_queue.clear();
  for (auto& r : requests_) sink.push_back(std::move(r));
  requests_.clear();
}

// The index loop reads size() afresh on each turn, which is how actions queued by carry_out still
// run before the final clear.
void OpcModule::dispatch_actions() {
  // An action may queue more; they run in this same pass.
  for (std::size_t i = 0; i < actions_.size(); ++i) {
    // A copy, because carry_out may append to actions_ and a reference into it might not survive
    // the growth.
    const OpcUiAction action = actions_[i];
    carry_out(action);
  }
  actions_.clear();
}

// Runs one action. An action that lacks the page or connection it needs does nothing, and kinds
// without a case here go on to carry_out_page_action.
void OpcModule::carry_out(const OpcUiAction& a) {
  switch (a.kind) {
    case UiKind::OpenPage:
      if (a.page) open_page(tabs_, *a.page);
      break;
    case UiKind::BrowseSpace:
      if (a.connection) {
        browse_shown_ = a.connection;
        requests_.emplace_back(korv::request::BrowseConnection{*a.connection});
        // Marks the Objects folder (i=85) as expanded. The key has the same form as in
        // toggle_node: connection id, the 0x1f separator, node text. The two must stay alike, or a
        // later toggle would not find this row.
        address_expanded_.insert(*a.connection + '\x1f' + "i=85");
        browse_objects(*a.connection);
      }
      break;
    case UiKind::SetBrowseSearch: browse_search_ = a.text; break;
    case UiKind::ToggleNode:
      if (a.connection) toggle_node(*a.connection, a.text);
      break;
    case UiKind::ToggleVariableProperties: variable_properties_ = !variable_properties_; break;
    case UiKind::TogglePublishing: pause_.running = !pause_.running; break;
    case UiKind::OpenWatchList: open_watch_dialog(flows_, WatchOpenPurpose{}, link_.repaint); break;
    case UiKind::SaveSubscriptionAsWatchList: save_as_watch_list(a); break;
    case UiKind::SetNotation:
      // Notations run from 0 to 2; a larger section leaves the current one in place.
      if (a.section <= 2) notation_ = a.section;
      break;
    case UiKind::Connect:
      if (a.connection) connect_saved(*a.connection);
      break;
    case UiKind::Disconnect:
      if (a.connection) disconnect(*a.connection);
      break;
    case UiKind::DeleteSubscription:
      if (a.connection) delete_subscription(*a.connection, SubId{a.subscription});
      break;
    case UiKind::SearchServer:
      if (a.connection) search_server(*a.connection);
      break;
    case UiKind::StopSearch:
      if (a.connection) stop_search(*a.connection);
      break;
    case UiKind::ReadServerNodes:
      if (link_.engine) {
        LinkFlowEngine server_engine(link_);
        views::read_server_nodes_action(link_.sessions, server_engine, a);
      }
      break;
    case UiKind::SwitchSimFault:
      // The bound keeps the cast within 0 to 6. The subscription field serves as the on/off flag
      // here: 0 switches the fault off, any other number switches it on.
      if (link_.engine && a.section < 7)
        link_.engine->post(cmd::SetSimFault{static_cast<SimFault>(a.section), a.subscription != 0});
      break;
    case UiKind::ReadNode:
      if (link_.engine && a.connection) {
        LinkFlowEngine node_engine(link_);
        read_node_action(link_.sessions, node_engine, find_connection(live_model(), *a.connection), a);
      }
      break;
    default: carry_out_page_action(a); break;
  }
}

// The subscription and alarms pages' actions.
void OpcModule::carry_out_page_action(const OpcUiAction& a) {
  // Without a connection these two kinds go to the watch-open job, which needs a text; an empty
  // one ends the action quietly.
  if ((a.kind == UiKind::OpenTarget || a.kind == UiKind::SubscribeWatchList) && !a.connection) {
    if (!a.text.empty()) start_watch_open_job(flows_, a.text, link_.repaint);
    return;
  }
  LinkFlowEngine engine(link_);
  // The context lends the flows, the engine port and the live model to the free function, and
  // passes a callback for finding a session's drive. It is built anew for each action, so its
  // clock reading is current.
  PageActionContext ctx{flows_, engine, live_model(), live_.fixture.has_value(),
                        [this](ConnId conn) { return session_drive(conn); }, std::chrono::steady_clock::now()};
  const PageActionOutcome outcome = opc::ui::carry_out_page_action(a, ctx);
  if (outcome.refusal)
    push_notice(outcome.refusal->title, outcome.refusal->text, std::string(vantry::icon_glyph("alert-triangle").view()));
}

// Builds a watch list from a subscription in the live model and hands it to the save dialog. It
// ends quietly when the connection is not in the model or watch_list_of_subscription yields no
// list.
void OpcModule::save_as_watch_list(const OpcUiAction& a) {
  const LiveConnection* c = a.connection ? find_connection(live_model(), *a.connection) : nullptr;
  if (c == nullptr) return;
  LinkFlowEngine engine(link_);
  std::vector<std::string> namespaces;
  if (auto conn = engine.session(*a.connection)) {
    // The namespaces are copied out inside the callback, since the record belongs to the model
    // lent to it. With no session or record they stay empty, and the list then gets no application
    // URI.
    engine.read([&](const EngineModel& m) {
      if (const ConnectionRecord* record = m.find(*conn)) namespaces = record->namespaces;
    });
  }
  auto list = watch_list_of_subscription(*c, a.subscription, namespaces);
  if (!list) return;
  open_watch_dialog(flows_, WatchSavePurpose{std::move(*list), *a.connection, a.subscription}, link_.repaint);
}

// Starts a session for a saved connection. A login without a secret posts Connect at once; a
// password or key passphrase goes through start_pending_connect. In both cases the session is
// listed right away, so disconnect can find it while the secret is still being read.
void OpcModule::connect_saved(const std::string& id) {
  const std::string glyph(vantry::icon_glyph("circle-x").view());
  if (!link_.engine) {
    push_notice("Could not connect", "The engine is not running.", glyph);
    return;
  }
  auto profile = std::find_if(link_.store.profiles.begin(), link_.store.profiles.end(),
                              [&](const Profile& p) { return p.id == id; });
  if (profile == link_.store.profiles.end()) {
    push_notice("Could not connect", "That connection is not saved.", glyph);
    return;
  }
  // A new session record on every connect: the driver starts over.
  disconnect(id);
  LiveSession session;
  // The id is made here so that the command, or the pending connect, and the session record all
  // carry the same one.
  session.conn = link_.engine->ids()->new_conn();
  session.profile_id = id;
  const bool needs_password = std::holds_alternative<UserNameLogin>(profile->login);
  const bool needs_passphrase = std::holds_alternative<CertificateLogin>(profile->login);
  if (!needs_password && !needs_passphrase) {
    auto settings = policy_from_name(*profile, {}, {});
    // Settings that cannot be built end the connect before the session is listed, so no record is
    // left without a command behind it.
    if (!settings) {
      push_notice("Could not connect", could_not_connect_text(profile->name, settings.error()), glyph);
      return;
    }
    link_.engine->post(cmd::Connect{session.conn, std::move(*settings)});
  } else {
    // The secret is read on the "opc-secrets" worker; the frame update posts the connect.
    start_pending_connect(link_, session.conn, *profile,
                          needs_password ? SecretKind::Password : SecretKind::KeyPassphrase);
  }
  link_.sessions.push_back(std::move(session));
  ++link_.change_counter;
}

// Finds the session by profile id, or gives null. The pointer leads into link_.sessions, so do not
// keep it across a connect or disconnect, which add to and erase from that container.
LiveSession* OpcModule::session_of(std::string_view id) {
  auto it = std::find_if(link_.sessions.begin(), link_.sessions.end(),
                         [&](const LiveSession& s) { return s.profile_id == id; });
  return it == link_.sessions.end() ? nullptr : &*it;
}

// The search state is published into the session first, then both counters move, so whoever sees a
// new count finds the new state.
void OpcModule::search_changed(LiveSession& session, const SessionDrive& drive) {
  publish_search(session, drive);
  ++session.generation;
  ++link_.change_counter;
}

// Deletes only a subscription the session holds; an unknown id changes neither the session nor the
// counters.
void OpcModule::delete_subscription(const std::string& id, SubId sub) {
  LiveSession* session = session_of(id);
  if (session == nullptr || !link_.engine) return;
  const bool held = std::any_of(session->subscriptions.begin(), session->subscriptions.end(),
                                [&](const LiveSessionSubscription& s) { return s.sub == sub; });
  if (!held) return;
  EnginePort port = EnginePort::of(*link_.engine);
  delete_session_subscription(*session, port, sub);
  // Remembered by profile id and subscription number, not by ConnId.
  deleted_subscriptions_.insert({id, sub.value});
  ++session->generation;
  ++link_.change_counter;
}

void OpcModule::browse_objects(const std::string& id) { browse_node(id, objects_folder()); }

// Asks for a node's children. The connected check is made on the engine's model inside the read
// callback, and the request is posted after that read has returned.
void OpcModule::browse_node(const std::string& id, const NodeId& node) {
  LiveSession* session = session_of(id);
  if (session == nullptr || !link_.engine || !link_.engine_shared) return;
  // Only a connected session is browsed: a refused Browse would mark the folder failed.
  const bool connected = link_.engine_shared->read([&](const EngineModel& model, std::uint64_t) {
    const ConnectionRecord* record = model.find(session->conn);
    return record != nullptr && record->state == state_connected;
  });
  if (!connected) return;
  EnginePort port = EnginePort::of(*link_.engine);
  // Indexing drives_ creates the drive on the session's first use.
  request_browse(drives_[session->conn.value], port, session->conn, node);
}

// Folds or unfolds a tree row. With id "plc" and node "i=85", the first call stores the key and
// may browse; the second erases it and returns without touching the engine.
void OpcModule::toggle_node(const std::string& id, const std::string& node_text) {
  const std::string key = id + '\x1f' + node_text;
  if (address_expanded_.erase(key) != 0) return;
  // The row counts as unfolded from here on, even if the node text does not resolve or no browse
  // follows.
  address_expanded_.insert(key);
  const LiveConnection* c = find_connection(live_model(), id);
  if (c == nullptr || !c->node_index) return;
  const auto node = resolve_node_id_text(node_text, c->namespaces ? *c->namespaces : std::vector<std::string>{});
  if (!node) return;
  const auto it = c->node_index->nodes.find(*node);
  // Children already browsed are in the index, so unfolding again costs no request.
  if (it != c->node_index->nodes.end() && it->second.browsed) return;
  browse_node(id, *node);
}

// Starts a search from the connection's record. Changes are announced only if start_node_search
// accepted, so a refused start leaves the counters alone.
void OpcModule::search_server(const std::string& id) {
  LiveSession* session = session_of(id);
  if (session == nullptr || !link_.engine_shared) return;
  SessionDrive& drive = drives_[session->conn.value];
  const bool started = link_.engine_shared->read([&](const EngineModel& model, std::uint64_t) {
    const ConnectionRecord* record = model.find(session->conn);
    return record != nullptr && start_node_search(drive, *record);
  });
  if (started) search_changed(*session, drive);
}

void OpcModule::stop_search(const std::string& id) {
  LiveSession* session = session_of(id);
  if (session == nullptr) return;
  SessionDrive& drive = drives_[session->conn.value];
  // Only a running search can be cancelled; one that has already ended keeps its state.
  if (!drive.search || drive.search->state != SearchState::Running) return;
  drive.search->state = SearchState::Cancelled;
  search_changed(*session, drive);
}

// Ends the session of a saved connection, and does nothing if there is none, which lets
// connect_saved call it every time.
void OpcModule::disconnect(const std::string& id) {
  auto it = std::find_if(link_.sessions.begin(), link_.sessions.end(),
                         [&](const LiveSession& s) { return s.profile_id == id; });
  if (it == link_.sessions.end()) return;
  if (link_.engine) {
    LinkFlowEngine flow_engine(link_);
    // The recording is stopped before Disconnect is posted, while the session is still listed.
    stop_recording_for_disconnect(flows_.recording, id, flow_engine);
  }
  if (link_.engine) link_.engine->post(cmd::Disconnect{it->conn});
  // Drops a connect still waiting for its secret, so it is not posted for a session that is gone.
  std::erase_if(link_.pending_connects, [&](const PendingConnect& p) { return p.conn == it->conn; });
  // Erased last, because the steps above still read the ConnId through the iterator.
  link_.sessions.erase(it);
  ++link_.change_counter;
}

}  // namespace opc::ui
