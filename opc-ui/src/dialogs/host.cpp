// The dialog host's pieces: the frame settings and buttons the dialogs share, the general
// dialog drawn by its kind, and the review of a waiting server certificate.
#include "dialogs/dialog_host.hpp"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include <GLFW/glfw3.h>

#include "opc/engine/handle.hpp"
#include "opc/pki/inspect.hpp"
#include "opc/pki/trust_check.hpp"
#include "actions/node_texts.hpp"
#include "actions/slots.hpp"
#include "dialogs/dialog_frame.hpp"
#include "dialogs/dialog_work.hpp"
#include "dialogs/new_conn/live_port.hpp"
#include "dialogs/new_conn/window.hpp"
#include "model/connect.hpp"
#include "store/engine_settings.hpp"
#include "dialogs/review/review_dialog.hpp"
#include "dialogs/trust/trust_decisions.hpp"
#include "model/connection_texts.hpp"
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
  // A click counts only for an enabled button, whatever the kit reports for a disabled one. The
  // same holds for the primary below.
  out.cancel = vantry::kit_button(footer_button("Cancel", vantry::ButtonKind::quiet, cancel_enabled)).clicked && cancel_enabled;
  ImGui::SameLine(0, 8);
  out.primary = vantry::kit_button(primary).clicked && primary.enabled;
  return out;
}

// The height is known only once the content has been drawn, so the fill is painted last but into
// the lower channel. ImGui does not nest channel splits on one draw list, so `content` must not
// split this list again, for example with another framed_panel in the same window.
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
  // The content is told its width without the side margins: 400 wide with a margin of 12 leaves
  // 376.
  content(width - 2 * margin_x);
  ImGui::EndGroup();
  // Starting at y 100 with a margin of 10, content that ends at 150 gives a bottom of 160. Empty
  // content still gives 120, because the maximum keeps the upper margin.
  const float bottom = std::max(ImGui::GetItemRectMax().y, start.y + margin_y) + margin_y;
  // The cursor goes back to the corner and an empty item of the full size is laid over the
  // content. The outer group then measures the whole panel with its margins, and what follows is
  // placed below it.
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy({width, bottom - start.y});
  ImGui::EndGroup();
  list->ChannelsSetCurrent(0);
  // This must come after the switch to channel 0 and before the merge, or the fill would cover the
  // content.
  vantry::Painter(list).fill_rect(start, {start.x + width, bottom}, 6, fill);
  list->ChannelsMerge();
}

bool enter_pressed() {
  return vantry::kit_events().key_pressed(GLFW_KEY_ENTER) || vantry::kit_events().key_pressed(GLFW_KEY_KP_ENTER);
}

// The kinds named here are the ones fit_dialog_work creates a part for and opc_dialog_show answers
// false to without drawing. A new kind with a working part has to be added in all three places.
bool needs_work(OpcDialogTag tag) {
  return tag == OpcDialogTag::NewConnection || tag == OpcDialogTag::ConnectionsTransfer ||
         tag == OpcDialogTag::ExportCertificate;
}

// Brings the working part in line with the dialog in the slot. Calling it again with the same
// dialog changes nothing, so a running job or test lives on; an emptied slot or a dialog of
// another kind ends it.
void fit_dialog_work(DialogWork& work, const std::optional<OpcDialog>& dialog) {
  // The alternative of `work.run` the slot's dialog needs: none, the editor's, the transfer's or
  // the export's.
  std::size_t needed = 0;
  // The numbers are compared with `work.run.index()` below, so they must follow the order of the
  // variant's alternatives. Kinds without a working part stay at 0, the same as an empty slot.
  if (dialog) {
    switch (dialog_tag(*dialog)) {
      case OpcDialogTag::NewConnection: needed = 1; break;
      case OpcDialogTag::ConnectionsTransfer: needed = 2; break;
      case OpcDialogTag::ExportCertificate: needed = 3; break;
      default: break;
    }
  }
  // The address of the editor's form tells one editor from the next. Two connection editors in a
  // row need the same alternative, but the second has another form and so gets fresh work. The
  // pointer is just compared here, not read through.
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
  // Reached only by a tag that matches none of the cases.
  return false;
}

namespace {

bool waits_for_trust(const ConnectionRecord& record) {
  // Both parts are needed: the callers read `trust_review` without another check once this has
  // answered true.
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
  // The cast goes by number, so Verdict and CheckStatus must list their values in the same order.
  // A value inserted into one of them alone would shift the meaning of the rows.
  auto status = [](Verdict v) { return static_cast<CheckStatus>(static_cast<std::uint8_t>(v)); };
  CertificateCheckList out;
  out.certificate = certificate_summary(pending);
  const bool self_signed = pending.self_signed;
  CheckRow issuer{lines.chain.text, self_signed ? "Self-signed" : "Issued by a CA", status(lines.chain.verdict)};
  // A self-signed certificate vouches for itself, so a good chain verdict is lowered to a warning.
  // Other verdicts stay as they are.
  if (self_signed && issuer.status == CheckStatus::Good) issuer.status = CheckStatus::Warning;
  out.rows.push_back(std::move(issuer));
  // From here on the titles are fixed whatever the verdict: "Valid now" also heads the row of a
  // certificate that is not. The status and the review's own text carry the result.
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
  // A certificate that cannot be inspected still gets its review, just without a file name.
  if (auto inspected = inspect_certificate(waiting.lines.certificate.der))
    review.file_name = certificate_file_name(*inspected);
  std::optional<std::string> profile;
  // Connection tests are looked up first. A test sets `is_test` and leaves `review.connection`
  // unset, while a live session sets `connection`. A connection found in neither place gets a
  // review without a profile, and so without an earlier thumbprint.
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
    // The earlier thumbprint and its date are filled in together, and just when this profile has
    // trusted a certificate before. A null store or a deleted profile leaves both unset.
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
    // The key joins connection and thumbprint: the same certificate is not offered twice for one
    // connection, but another certificate on that connection is offered anew, and so is the same
    // certificate on another connection.
    auto key = std::make_pair(record.conn.value, record.trust_review->certificate.sha1_thumbprint);
    if (offered.contains(key)) continue;
    // The pair is recorded before the certificate is handed out, so a caller that drops the result
    // will not get it again from the same `offered`. One call gives at most one certificate: two
    // waiting connections take two calls.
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

}  // namespace opc::ui
