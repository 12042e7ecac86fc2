// The dialog host: once a frame it offers a waiting server certificate for review, draws the
// general dialog (the editor, the import/export and the certificate export with their working
// part), the trust window and the write and call confirmations, and hands what they queued to
// the front end's actions and the workbench's notices.
#include <imgui.h>

#include <algorithm>
#include <chrono>

#include "opc/engine/handle.hpp"
#include "dialogs/dialog_frame.hpp"
#include "dialogs/dialog_host.hpp"
#include "dialogs/dialog_work.hpp"
#include "dialogs/new_conn/live_port.hpp"
#include "dialogs/new_conn/window.hpp"
#include "dialogs/review/review_dialog.hpp"
#include "dialogs/trust/trust_decisions.hpp"
#include "korv/file_dialog_job.hpp"
#include "actions/node_texts.hpp"
#include "actions/slots.hpp"
#include "model/connect.hpp"
#include "model/connection_texts.hpp"
#include "module/opc_module.hpp"
#include "store/connection_store.hpp"
#include "store/engine_settings.hpp"
#include "vantry/repaint.hpp"

namespace opc::ui {

// Shows the dialogs that have a working part: the transfer, the certificate export and, as the
// remaining case, the connection editor. dialog_ must hold one of these, which connection_dialog
// checks with needs_work; with another kind the std::get for the editor would throw. Returns false
// when the dialog is to be closed.
bool OpcModule::show_dialog_with_work(DialogContext& context) {
  // Pairs the working part with the current dialog. The std::get calls on dialog_work_.run below
  // depend on it and throw on a mismatch.
  fit_dialog_work(dialog_work_, dialog_);
  const std::shared_ptr<korv::FileDialogRunner> dialogs = flows_.dialogs;
  if (auto* transfer = std::get_if<TransferDialog>(&*dialog_)) {
    std::vector<korv::request::Notice> notices;
    TransferContext tc;
    // A fixture run passes no store, so the saved connections stay out of reach.
    tc.store = context.live ? &link_.store : nullptr;
    tc.notices = &notices;
    tc.repaint = link_.repaint;
    tc.default_path = korv::home_file_path("opc-ui-connections.json");
    const bool keep = connections_transfer_dialog(*transfer, std::get<TransferRun>(dialog_work_.run), tc, dialogs);
    // Notices from the transfer are taken as a sign that something changed, so the change counter
    // moves once, however many there are.
    if (!notices.empty()) ++link_.change_counter;
    for (korv::request::Notice& n : notices) requests_.emplace_back(std::move(n));
    return keep;
  }
  if (auto* exporting = std::get_if<ExportCertificateState>(&*dialog_)) {
    std::optional<OwnCertificate> certificate;
    // Copied out under the engine's lock, so the dialog draws without holding it. Without engine
    // state there is no certificate to export.
    if (context.shared) context.shared->state.read([&](const EngineModel& model) { certificate = own_certificate_of(model); });
    return export_own_certificate(*exporting, std::get<ExportCertificateRun>(dialog_work_.run), certificate, dialogs,
                                  link_.repaint);
  }
  auto& editor = std::get<ConnectionEditor>(*dialog_);
  EditorHooks hooks;
  // Returns the error text on failure and nothing on success. Only a started connection gets its
  // explorer row opened, under the key "c:" and its id.
  hooks.connect_saved = [this](const std::string& id) -> std::optional<std::string> {
    const BenchLogin bench{settings_.operator_password, bench_guard_from_env()};
    auto started = connect_saved(link_, connection_engine_of(link_), drives_, bench, id);
    if (!started) return std::move(started.error());
    expanded_.insert("c:" + id);
    return std::nullopt;
  };
  // The explorer shows the connection: the workbench opens its site, the front end its rows.
  hooks.reveal = [this, &context](const std::string& id) {
    requests_.emplace_back(korv::request::RevealConnection{id});
    context.actions.push_back(action::ExpandConnectionRows{id});
  };
  hooks.notice = [&context](std::string title, std::string detail, std::string_view glyph) {
    context.notices.push_back(DialogNotice{std::move(title), std::move(detail), std::string(glyph)});
  };
  hooks.connection_open = [this](const std::string& id) {
    return find_live_session(link_.sessions, id) != nullptr;
  };
  hooks.record_test = [this](ConnId conn, std::optional<std::string> saved_id) {
    // A test starts without a trusted thumbprint, and a new record replaces an older one for the
    // same number. test_thumbprint reads the same entry later.
    link_.test_trust[conn] = TestTrust{std::move(saved_id), std::nullopt};
  };
  hooks.test_thumbprint = [this](ConnId conn) -> std::optional<std::string> {
    const auto it = link_.test_trust.find(conn);
    return it == link_.test_trust.end() ? std::nullopt : it->second.trusted_thumbprint;
  };
  hooks.copy_text = [&context](std::string label, std::string text) {
    context.actions.push_back(action::CopyText{std::move(label), std::move(text)});
  };
  hooks.dialogs = dialogs;
  // The hooks refer to `context` and to this module, so the port must not outlive this call. They
  // have to be complete before they are moved in.
  LinkEditorPort port(link_, !context.live, std::move(hooks));
  EditorContext ec;
  if (context.live) {
    ec.site_names = link_.store.sites;
    if (link_.store.secrets) ec.secret_store_kind = link_.store.secrets->source_kind();
  }
  if (context.shared)
    context.shared->state.read([&](const EngineModel& model) {
      if (model.own_certificate) ec.our_thumbprint = model.own_certificate->sha1_thumbprint;
    });
  return connection_editor_frame(editor, std::get<EditorWork>(dialog_work_.run), port, ec, std::chrono::steady_clock::now());
}

// Runs once a frame, and its steps depend on their order: the dialogs fill `context` first, its
// queues are emptied after them, and the dispatch comes last.
void OpcModule::connection_dialog(korv::DrawArea, korv::Gui&) {
  const bool live = !live_.fixture.has_value();
  const std::shared_ptr<EngineShared> shared = link_.engine.state();
  // 1. Offer a waiting certificate, once per connection and thumbprint.
  // Only the waiting certificate is copied under the engine's lock; the review is built after.
  if (!review_ && live && shared) {
    std::optional<WaitingCertificate> waiting =
        shared->state.read([&](const EngineModel& model) { return next_waiting_certificate(model, offered_reviews_); });
    if (waiting) review_ = make_certificate_review(*waiting, link_.sessions, &link_.store, link_.test_trust);
  }
  DialogContext context;
  context.live = live;
  context.store = live ? &link_.store : nullptr;
  context.engine = link_.engine.handle().get();
  context.shared = shared;
  context.tests = &link_.test_trust;
  // 2. The general dialog.
  bool keep = true;
  if (dialog_) keep = needs_work(dialog_tag(*dialog_)) ? show_dialog_with_work(context) : opc_dialog_show(*dialog_, context);
  // 3. The trust window.
  if (review_) {
    // After a decision the window stays and follows the connection's record for the outcome. A
    // null record stands for a connection that is gone or an engine without state.
    if (review_->decision != ReviewDecision::Undecided) {
      if (shared) {
        shared->state.read([&](const EngineModel& model) {
          auto it = std::find_if(model.connections.begin(), model.connections.end(),
                                 [&](const ConnectionRecord& r) { return r.conn == review_->conn; });
          update_review_outcome(*review_, it == model.connections.end() ? nullptr : &*it);
        });
      } else {
        update_review_outcome(*review_, nullptr);
      }
      // The outcome arrives without any user input, so another frame is requested a quarter of a
      // second later to look again.
      if (!review_->finished) vantry::kit_request_repaint_after(0.25);
    }
    bool close = false;
    std::optional<ReviewChoice> choice = certificate_review_dialog(*review_, close);
    // Closing the window counts as a dismissal, unless a choice was made in the same frame; the
    // choice then wins.
    if (!choice && close) choice = ReviewChoice{ReviewChoiceKind::Dismiss, false, {}};
    if (choice) {
      // Gets `context` as well, so it has to run before the queues are emptied in step 5.
      DecisionEffects effects = apply_review_choice(*review_, *choice, context, std::chrono::system_clock::now());
      // The commands go out only in a live run with a running engine; otherwise they are discarded
      // with `effects`.
      if (live && link_.engine.running())
        for (OpcEngineCommand& c : effects.commands) link_.engine.send(std::move(c));
      if (!effects.keep_open) review_.reset();
    }
  }
  // 4. A closed dialog is dropped; a closed editor hands on the protocol it switched to.
  if (!keep && dialog_) {
    // The protocol switch is read from the editor before the reset below destroys it.
    if (const auto* editor = std::get_if<ConnectionEditor>(&*dialog_); editor && editor->protocol_switch != no_protocol_switch)
      requests_.emplace_back(korv::request::NewConnectionOf{editor->protocol_switch});
    dialog_.reset();
  }
  // Repeated because the dialog may have been dropped or replaced since the first call; its
  // working part must follow.
  fit_dialog_work(dialog_work_, dialog_);
  // 5. What the dialogs queued.
  for (OpcUiAction& a : context.actions) actions_.push_back(std::move(a));
  for (DialogNotice& n : context.notices) {
    korv::request::Notice notice;
    notice.title = std::move(n.title);
    notice.detail = std::move(n.text);
    notice.glyph = std::move(n.glyph);
    requests_.emplace_back(std::move(notice));
  }
  // 6. The write, then the call confirmation.
  WriteCallState& calls = flows_.write_call;
  // Describes the connection a confirmation is about. The name passed in serves only when the
  // connection is no longer in the live model. The live-plant mark comes from the saved profile
  // and is false without one.
  auto party_of = [&](const std::string& id, const std::string& name) {
    ConfirmParty party;
    party.name = name;
    if (const LiveConnection* c = find_connection(live_model(), id)) {
      party.name = c->name;
      party.initials = c->initials;
      party.color = vantry::Color::from_word(c->color);
      party.endpoint = c->endpoint_url;
    }
    auto p = std::find_if(link_.store.profiles.begin(), link_.store.profiles.end(),
                          [&](const Profile& x) { return x.id == id; });
    party.live_plant = p != link_.store.profiles.end() && p->safety.live_plant;
    return party;
  };
  // The view is built once, when the write starts to wait, and kept over the following frames.
  if (calls.pending_write && !write_confirm_ && calls.pending_write->state == WriteState::Waiting) {
    WriteConfirmView view;
    view.party = party_of(calls.pending_write->connection, calls.pending_write->connection_name);
    const LiveConnection* c = find_connection(live_model(), calls.pending_write->connection);
    // The namespace URI names the node independently of the server's index order; without the
    // namespace list the plain NodeId text is shown.
    view.node_uri_text = c != nullptr && c->namespaces
                             ? node_id_notation_text(calls.pending_write->node, NodeNotation::NamespaceUri, *c->namespaces)
                             : node_id_text(calls.pending_write->node);
    write_confirm_ = std::move(view);
  }
  // The window cannot outlast its write: both are dereferenced below, so a view whose write has
  // gone is dropped first.
  if (!calls.pending_write) write_confirm_.reset();
  if (write_confirm_ && calls.pending_write) {
    if (!write_confirm_window(*calls.pending_write, *write_confirm_)) {
      // Closing the window while the write is under way drops only the view. The record stays for
      // its outcome, and since it is no longer waiting, the step above does not open the window
      // again.
      const WriteState state = calls.pending_write->state;
      // Closed before it was sent, or after its outcome: the record goes with the window.
      if (state == WriteState::Waiting || state == WriteState::Finished) calls.pending_write.reset();
      write_confirm_.reset();
    }
  }
  if (calls.pending_call && calls.pending_call->state == CallConfirmState::Waiting && !call_confirm_) {
    // Without a live connection no window is built and the call keeps waiting; the test is
    // repeated in the next frame.
    if (const LiveConnection* c = find_connection(live_model(), calls.pending_call->connection))
      call_confirm_ = call_confirm_of(calls, *calls.pending_call, *c, party_of(c->id, c->name));
  }
  if (call_confirm_ && !call_confirm_window(calls, *call_confirm_)) {
    // Closed without handing the call on: nothing is sent and the call view may ask again.
    if (calls.pending_call && calls.pending_call->state == CallConfirmState::Waiting) calls.pending_call.reset();
    call_confirm_.reset();
  }
  // 7. What was queued this frame takes effect in this frame.
  dispatch_actions();
}

}  // namespace opc::ui
