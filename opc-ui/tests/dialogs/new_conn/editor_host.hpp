#pragma once
// The connection editor over the real front end, as the dialog host hands it over: its port on
// the module's engine link with the host's hooks (the test trust records, connecting through
// the front end's own Connect, revealing, notices), the editors the front end opens, and the
// trust window's decision on a certificate that waits for one.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "../../actions/module_frames.hpp"
#include "editor_steps.hpp"
#include "dialogs/dialog_host.hpp"
#include "dialogs/new_conn/live_port.hpp"
#include "dialogs/trust/trust_decisions.hpp"

namespace opc::ui::testing {

struct EditorHost {
  ModuleFrames& frames;
  std::vector<std::string> notices;  // "title / detail"
  std::vector<std::string> revealed;
  OfferedReviews offered;
  LinkEditorPort port;

  explicit EditorHost(ModuleFrames& run) : frames(run), port(run.module->link(), false, hooks()) {}
  EditorHost(const EditorHost&) = delete;
  EditorHost& operator=(const EditorHost&) = delete;

  LiveLink& link() { return frames.module->link(); }

  EditorHooks hooks() {
    EditorHooks h;
    h.connect_saved = [this](const std::string& id) -> std::optional<std::string> {
      frames.module->queued_actions().push_back(action::Connect{id});
      return std::nullopt;
    };
    h.reveal = [this](const std::string& id) { revealed.push_back(id); };
    h.notice = [this](std::string title, std::string detail, std::string_view) {
      notices.push_back(title + " / " + detail);
    };
    h.connection_open = [this](const std::string& id) {
      const LiveConnection* c = find_connection(frames.module->live_model(), id);
      return c != nullptr && c->connected;
    };
    h.record_test = [this](ConnId conn, std::optional<std::string> saved_id) {
      link().test_trust[conn] = TestTrust{std::move(saved_id), std::nullopt};
    };
    h.test_thumbprint = [this](ConnId conn) -> std::optional<std::string> {
      const auto it = link().test_trust.find(conn);
      return it == link().test_trust.end() ? std::nullopt : it->second.trusted_thumbprint;
    };
    return h;
  }

  // The editor the front end's action opens (New connection with none, Edit connection with a
  // saved id); none when it opened none.
  std::optional<EditorSteps> open(OpcUiAction action) {
    frames.module->queued_actions().push_back(std::move(action));
    frames.frame();
    auto& dialog = frames.module->dialog();
    if (!dialog || !std::holds_alternative<ConnectionEditor>(*dialog)) return std::nullopt;
    std::optional<EditorSteps> steps(std::in_place, std::get<ConnectionEditor>(std::move(*dialog)));
    dialog.reset();
    return steps;
  }
  // A new connection's editor with its name and address typed.
  std::optional<EditorSteps> open_new(const std::string& name, const std::string& url) {
    auto steps = open(action::NewConnection{std::nullopt});
    if (steps) {
      steps->editor.form->name = name;
      steps->editor.form->url = url;
    }
    return steps;
  }
  std::optional<EditorSteps> edit(const std::string& id) { return open(action::EditConnection{id, EditorSection::General}); }

  // Takes the first certificate review not offered yet and trusts it as the trust window's
  // choice does (for this session, or permanently); false when none waits.
  bool trust_waiting(bool permanent) {
    if (!link().engine.state()) return false;
    std::optional<CertificateReview> review = link().engine.state()->read([&](const EngineModel& model, std::uint64_t) {
      return next_certificate_review(model, offered, link().sessions, &link().store, link().test_trust);
    });
    if (!review) return false;
    DialogContext context;
    context.live = true;
    context.store = &link().store;
    context.engine = link().engine.handle().get();
    context.shared = link().engine.state();
    context.tests = &link().test_trust;
    ReviewChoice choice;
    choice.kind = ReviewChoiceKind::Trust;
    choice.permanent = permanent;
    DecisionEffects effects = apply_review_choice(*review, choice, context, std::chrono::system_clock::now());
    for (OpcEngineCommand& c : effects.commands) link().engine.send(std::move(c));
    return !effects.commands.empty();
  }

  // What runs around each editor frame: the front end's own frame and the trust decision.
  std::function<void()> around(bool permanent = false) {
    return [this, permanent] {
      frames.frame();
      trust_waiting(permanent);
    };
  }

  std::string all_notices() const {
    std::string out;
    for (const auto& n : notices) out += n + "\n";
    return out + frames.notices();
  }
};

}  // namespace opc::ui::testing
