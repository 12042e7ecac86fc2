// The dialog host: once a frame it offers a waiting server certificate for review, draws the
// general dialog, the trust window and the write and call confirmations, and hands what they
// queued to the front end's actions and the workbench's notices.
#include "dialogs/dialog_host.hpp"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include <GLFW/glfw3.h>

#include "opc/engine/handle.hpp"
#include "opc/pki/inspect.hpp"
#include "opc/pki/trust_check.hpp"
#include "flows/node_texts.hpp"
#include "flows/slots.hpp"
#include "dialogs/dialog_frame.hpp"
#include "dialogs/dialog_work.hpp"
#include "dialogs/new_conn/live_port.hpp"
#include "dialogs/new_conn/window.hpp"
#include "file_dialog/file_dialog_job.hpp"
#include "file_dialog/file_dialog.hpp"
#include "live/connect.hpp"
#include "store/engine_settings.hpp"
#include "dialogs/review_dialog.hpp"
#include "dialogs/trust_decisions.hpp"
#include "live/connection_texts.hpp"
#include "module/opc_module.hpp"
#include "store/connection_store.hpp"
#include "vantry/events.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/repaint.hpp"

namespace opc::ui {

vantry::DialogSettings dialog_frame_settings(std::string id, std::string title, std::string_view glyph,
                                         vantry::Color glyph_colour, float width) {
  vantry::DialogSettings s;
  s.id = std::move(id);
  s.title = std::move(title);
  s.glyph = vantry::DialogGlyph{std::string(glyph), glyph_colour};
  s.width = width;
  return s;
}

vantry::KitButton footer_button(std::string label, vantry::ButtonKind kind, bool enabled) {
  vantry::KitButton b;
  b.label = std::move(label);
  b.kind = kind;
  b.enabled = enabled;
  return b;
}

FooterClicks primary_and_cancel(const vantry::KitButton& primary, bool cancel_enabled) {
  // The kit lays the footer from its right end: drawn left to right, the primary stands last.
  FooterClicks out;
  out.cancel = vantry::kit_button(footer_button("Cancel", vantry::ButtonKind::quiet, cancel_enabled)).clicked && cancel_enabled;
  ImGui::SameLine(0, 8);
  out.primary = vantry::kit_button(primary).clicked && primary.enabled;
  return out;
}

void framed_panel(const std::function<void(float)>& content, float margin_x, float margin_y, vantry::Color fill) {
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  // The content goes to the upper channel; the fill, sized after it, under it.
  list->ChannelsSplit(2);
  list->ChannelsSetCurrent(1);
  // The margins are set from the content's own bounds, so the spacing of the content's last
  // item, or of the items around the panel, never widens or narrows them.
  ImGui::BeginGroup();
  ImGui::SetCursorScreenPos({start.x + margin_x, start.y + margin_y});
  ImGui::BeginGroup();
  content(width - 2 * margin_x);
  ImGui::EndGroup();
  const float bottom = std::max(ImGui::GetItemRectMax().y, start.y + margin_y) + margin_y;
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy({width, bottom - start.y});
  ImGui::EndGroup();
  list->ChannelsSetCurrent(0);
  vantry::Painter(list).fill_rect(start, {start.x + width, bottom}, 6, fill);
  list->ChannelsMerge();
}

bool enter_pressed() {
  return vantry::kit_events().key_pressed(GLFW_KEY_ENTER) || vantry::kit_events().key_pressed(GLFW_KEY_KP_ENTER);
}

namespace {

// The editor, the import/export and the certificate export need the host's working part:
// `OpcModule::show_dialog_with_work` draws them, never this switch.
bool needs_work(OpcDialogTag tag) {
  return tag == OpcDialogTag::NewConnection || tag == OpcDialogTag::ConnectionsTransfer ||
         tag == OpcDialogTag::ExportCertificate;
}

}  // namespace

void fit_dialog_work(DialogWork& work, const std::optional<OpcDialog>& dialog) {
  // The alternative of `work.run` the slot's dialog needs: none, the editor's, the transfer's or
  // the export's.
  std::size_t needed = 0;
  if (dialog) {
    switch (dialog_tag(*dialog)) {
      case OpcDialogTag::NewConnection: needed = 1; break;
      case OpcDialogTag::ConnectionsTransfer: needed = 2; break;
      case OpcDialogTag::ExportCertificate: needed = 3; break;
      default: break;
    }
  }
  const void* owner = needed == 1 ? std::get<ConnectionEditor>(*dialog).form.get() : nullptr;
  if (needed == work.run.index() && owner == work.owner) return;
  // The old part goes first: an editor's test is ended before anything new starts.
  work.run.emplace<std::monostate>();
  work.owner = owner;
  switch (needed) {
    case 1: work.run.emplace<EditorWork>(); break;
    case 2: work.run.emplace<TransferRun>(); break;
    case 3: work.run.emplace<ExportCertificateRun>(); break;
    default: break;
  }
}

bool opc_dialog_show(OpcDialog& dialog, DialogContext& context) {
  switch (dialog_tag(dialog)) {
    case OpcDialogTag::SitePrompt: return site_prompt_frame(std::get<SitePrompt>(dialog), context);
    case OpcDialogTag::Confirm: return confirm_dialog_frame(std::get<ConfirmDialog>(dialog), context);
    case OpcDialogTag::AlarmPrompt: return alarm_prompt_frame(std::get<AlarmPrompt>(dialog), context);
    case OpcDialogTag::AddItems: return add_items_frame(std::get<AddItemsDialog>(dialog), context);
    case OpcDialogTag::GoToNode: return go_to_node_frame(std::get<GoToNode>(dialog), context);
    case OpcDialogTag::SubscriptionDialog: return subscription_dialog_frame(std::get<SubscriptionDialog>(dialog), context);
    case OpcDialogTag::NewConnection:
    case OpcDialogTag::ConnectionsTransfer:
    case OpcDialogTag::ExportCertificate: return false;  // drawn with the host's working part
  }
  return false;
}

bool OpcModule::show_dialog_with_work(DialogContext& context) {
  fit_dialog_work(dialog_work_, dialog_);
  if (!flows_.dialogs) flows_.dialogs = native_file_dialogs();
  const std::shared_ptr<korv::FileDialogRunner> dialogs = flows_.dialogs;
  if (auto* transfer = std::get_if<TransferDialog>(&*dialog_)) {
    std::vector<korv::request::Notice> notices;
    TransferContext tc;
    tc.store = context.live ? &link_.store : nullptr;
    tc.notices = &notices;
    tc.repaint = link_.repaint;
    tc.default_path = default_dialog_path("opc-ui-connections.json");
    const bool keep = connections_transfer_dialog(*transfer, std::get<TransferRun>(dialog_work_.run), tc, dialogs);
    if (!notices.empty()) ++link_.change_counter;
    for (korv::request::Notice& n : notices) requests_.emplace_back(std::move(n));
    return keep;
  }
  if (auto* exporting = std::get_if<ExportCertificateState>(&*dialog_)) {
    std::optional<OwnCertificate> certificate;
    if (context.shared) context.shared->state.read([&](const EngineModel& model) { certificate = own_certificate_of(model); });
    return export_own_certificate(*exporting, std::get<ExportCertificateRun>(dialog_work_.run), certificate, dialogs,
                                  link_.repaint);
  }
  auto& editor = std::get<ConnectionEditor>(*dialog_);
  EditorHooks hooks;
  hooks.connect_saved = [this](const std::string& id) -> std::optional<std::string> {
    const BenchLogin bench{settings_.sim_operator_password, bench_guard_from_env()};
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

namespace {

bool waits_for_trust(const ConnectionRecord& record) {
  return record.state == state_waiting_for_trust && record.trust_review.has_value();
}

}  // namespace

std::optional<WaitingCertificate> waiting_certificate(const ConnectionRecord& record) {
  if (!waits_for_trust(record)) return std::nullopt;
  return WaitingCertificate{record.conn, record.name, record.endpoint_url, *record.trust_review};
}

CertificateCheckList certificate_checks(const opc::CertificateReview& lines) {
  // The certificate waiting for the decision is the one the review was made of.
  const CertificateSummary& pending = lines.certificate;
  auto status = [](Verdict v) { return static_cast<CheckStatus>(static_cast<std::uint8_t>(v)); };
  CertificateCheckList out;
  out.certificate = certificate_summary(pending);
  const bool self_signed = pending.self_signed;
  CheckRow issuer{lines.chain.text, self_signed ? "Self-signed" : "Issued by a CA", status(lines.chain.verdict)};
  if (self_signed && issuer.status == CheckStatus::Good) issuer.status = CheckStatus::Warning;
  out.rows.push_back(std::move(issuer));
  out.rows.push_back({lines.validity.text, "Valid now", status(lines.validity.verdict)});
  out.rows.push_back({lines.host.text, "Host matches", status(lines.host.verdict)});
  out.rows.push_back({lines.application_uri.text, "ApplicationUri matches", status(lines.application_uri.verdict)});
  out.rows.push_back({lines.key.text, "Key fits the policy", status(lines.key.verdict)});
  out.rows.push_back({lines.usage.text, "Key usage", status(lines.usage.verdict)});
  return out;
}

CertificateReview make_certificate_review(const WaitingCertificate& waiting, const std::vector<LiveSession>& sessions,
                                          const ConnectionStore* store, const TestTrustRecords& tests) {
  CertificateReview review;
  review.name = waiting.name;
  review.endpoint = waiting.endpoint;
  review.checks = certificate_checks(waiting.lines);
  review.conn = waiting.conn;
  if (auto inspected = inspect_certificate(waiting.lines.certificate.der))
    review.file_name = certificate_file_name(*inspected);
  std::optional<std::string> profile;
  if (auto test = tests.find(waiting.conn); test != tests.end()) {
    review.is_test = true;
    profile = test->second.profile_id;
  } else {
    auto s = std::find_if(sessions.begin(), sessions.end(), [&](const LiveSession& x) { return x.conn == waiting.conn; });
    if (s != sessions.end()) {
      review.connection = s->profile_id;
      profile = s->profile_id;
    }
  }
  if (profile && store) {
    auto p = std::find_if(store->profiles.begin(), store->profiles.end(), [&](const Profile& x) { return x.id == *profile; });
    if (p != store->profiles.end() && p->last_trusted_thumbprint) {
      review.previous_thumbprint = p->last_trusted_thumbprint;
      review.previous_trusted_on = p->last_trusted_on;
    }
  }
  return review;
}

std::optional<WaitingCertificate> next_waiting_certificate(const EngineModel& model, OfferedReviews& offered) {
  for (const ConnectionRecord& record : model.connections) {
    if (!waits_for_trust(record)) continue;
    auto key = std::make_pair(record.conn.value, record.trust_review->certificate.sha1_thumbprint);
    if (offered.contains(key)) continue;
    offered.insert(std::move(key));
    return waiting_certificate(record);
  }
  return std::nullopt;
}

std::optional<CertificateReview> next_certificate_review(const EngineModel& model, OfferedReviews& offered,
                                                         const std::vector<LiveSession>& sessions,
                                                         const ConnectionStore* store, const TestTrustRecords& tests) {
  auto waiting = next_waiting_certificate(model, offered);
  if (!waiting) return std::nullopt;
  return make_certificate_review(*waiting, sessions, store, tests);
}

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
      if (!review_->finished) vantry::kit_request_repaint_after(0.25);
    }
    bool close = false;
    std::optional<ReviewChoice> choice = certificate_review_dialog(*review_, close);
    if (!choice && close) choice = ReviewChoice{ReviewChoiceKind::Dismiss, false, {}};
    if (choice) {
      DecisionEffects effects = apply_review_choice(*review_, *choice, context, std::chrono::system_clock::now());
      if (live && link_.engine.running())
        for (OpcEngineCommand& c : effects.commands) link_.engine.send(std::move(c));
      if (!effects.keep_open) review_.reset();
    }
  }
  // 4. A closed dialog is dropped; a closed editor hands on the protocol it switched to.
  if (!keep && dialog_) {
    if (const auto* editor = std::get_if<ConnectionEditor>(&*dialog_); editor && editor->protocol_switch != no_protocol_switch)
      requests_.emplace_back(korv::request::NewConnectionOf{editor->protocol_switch});
    dialog_.reset();
  }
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
  if (calls.pending_write && !write_confirm_ && calls.pending_write->state == WriteState::Waiting) {
    WriteConfirmView view;
    view.party = party_of(calls.pending_write->connection, calls.pending_write->connection_name);
    const LiveConnection* c = find_connection(live_model(), calls.pending_write->connection);
    view.node_uri_text = c != nullptr && c->namespaces
                             ? node_id_notation_text(calls.pending_write->node, 1, *c->namespaces)
                             : node_id_text(calls.pending_write->node);
    write_confirm_ = std::move(view);
  }
  if (!calls.pending_write) write_confirm_.reset();
  if (write_confirm_ && calls.pending_write) {
    if (!write_confirm_window(*calls.pending_write, *write_confirm_)) {
      const WriteState state = calls.pending_write->state;
      // Closed before it was sent, or after its outcome: the record goes with the window.
      if (state == WriteState::Waiting || state == WriteState::Finished) calls.pending_write.reset();
      write_confirm_.reset();
    }
  }
  if (calls.pending_call && calls.pending_call->state == CallConfirmState::Waiting && !call_confirm_) {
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
