/*
 * Owns one OpcModule together with the server it talks to, and steps the module by calling its
 * update once per frame. A test sets the plain members (tags, tab, selection), queues actions on
 * the module and pumps frames until a condition holds. Requests emitted by the frames pile up in
 * one list, which the query helpers search from the start. Declaration order matters, since later
 * members are built from earlier ones.
 */
#pragma once
// The OPC UA front end as the program builds it, driven frame by frame with a shell context of
// its own (the recording selection included) against the --workbench server.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "flows_peer.hpp"
#include "korv/file_dialog.hpp"
#include "korv/gui.hpp"
#include "korv/secrets.hpp"
#include "opc/ui/app/page_tab.hpp"
#include "opc/ui/app/slots.hpp"
#include "opc/ui/module/opc_module.hpp"

namespace opc::ui::testing {

// Repaint requests are dropped because the caller's loop draws the frames; the interval is a fixed
// 1/60 s.
struct QuietGui : korv::Gui {
  double predicted_frame_interval() const override { return 1.0 / 60; }
  void repaint_after(std::chrono::nanoseconds, std::source_location) override {}
  void request_repaint() override {}
};

// Answers every dialog with the next path of the list; cancels once none is left.
struct ScriptedDialogs : korv::FileDialogRunner {
  std::mutex mutex;
  std::vector<std::string> answers;
  std::vector<korv::FileDialog> asked;
  // The dialog is recorded before the answers are looked at, so a cancelled one is in `asked` too.
  // With answers {a, b}, the third call returns the empty optional. The lock covers both lists.
  korv::FileDialogResult run(const korv::FileDialog& dialog) override {
    std::lock_guard lock(mutex);
    asked.push_back(dialog);
    if (answers.empty()) return std::optional<std::string>();
    std::string next = answers.front();
    answers.erase(answers.begin());
    return std::optional<std::string>(next);
  }
};

struct ModuleRun {
  korv_test::TempDir dir{"opc-flows-module"};
  std::filesystem::path log = dir / "requests.jsonl";
  // Reads `log`, which reads `dir`, so both must stay declared above it.
  ua_peer::UaServer server{ua_peer::ServerOptions{{"--workbench", "--request-log", log.string()}, {}, 0, {}, {}}};
  std::map<std::string, std::string> env;
  std::unique_ptr<OpcModule> module;
  QuietGui gui;
  std::vector<korv::Site> sites;
  std::vector<std::string> ids;
  std::vector<korv::Tag> tags;
  std::vector<korv::WorkbenchRequest> requests;  // every frame's, kept
  std::optional<korv::TabRef> tab;
  std::optional<std::string> selection;
  std::optional<std::string> recording;
  std::optional<std::filesystem::path> no_path;
  korv::MemorySecrets secrets;

  ModuleRun() {
    env["OPC_UI_RECORDINGS_DIR"] = (dir / "recordings").string();
    // The lookup reads `env` at each call, so entries set later are seen by later lookups, and a
    // name not in the map counts as unset. It captures `this`: the object must stay where it was
    // built.
    module = std::make_unique<OpcModule>(
        [this](const char* name) -> std::optional<std::string> {
          auto it = env.find(name);
          if (it == env.end()) return std::nullopt;
          return it->second;
        },
        OpcFolders{dir / "config" / "opcua", dir / "data"});
  }
  // Runs before any member is destroyed, so the module exits while the server, the folders and
  // `env` still exist.
  ~ModuleRun() { module->on_exit(); }

  // The context is rebuilt from the members each time, so a changed tag list or selection reaches
  // the module on the next frame.
  void frame() {
    std::vector<korv::WorkbenchRequest> out;
    korv::ShellCtx ctx{sites, ids, tags, out, tab, 0, selection, secrets, no_path, false, recording, no_path};
    module->update(ctx, gui);
    for (auto& r : out) requests.push_back(std::move(r));
  }
  // Draws before each check, so `done` sees the outcome of at least one frame.
  bool frames_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    return korv_test::wait_until(
        [&] {
          frame();
          return done();
        },
        limit);
  }
  // Searches the whole history: a title seen once stays true, and can't prove that a second such
  // notice came.
  bool noticed(std::string_view title) const {
    for (const auto& r : requests) {
      if (const auto* n = std::get_if<korv::request::Notice>(&r); n != nullptr && n->title == title) return true;
    }
    return false;
  }

  // The pages opened as workbench tabs so far, in order.
  std::vector<Page> opened_pages() const {
    std::vector<Page> out;
    for (const auto& r : requests) {
      if (const auto* open = std::get_if<korv::request::OpenTab>(&r))
        if (auto page = tab_page(open->tab)) out.push_back(std::move(*page));
    }
    return out;
  }

  // Every notice so far, "title / detail" one a line.
  std::string notice_texts() const {
    std::string out;
    for (const auto& r : requests) {
      if (const auto* n = std::get_if<korv::request::Notice>(&r)) out += n->title + " / " + n->detail + "\n";
    }
    return out;
  }

  // "line1" saved, connected through the front end's own action.
  bool connect() {
    // Call once per run, since each call adds another "line1" profile. False means the server
    // wasn't ready or the connection didn't come up within the default limit.
    if (!server.ready()) return false;
    Profile p = Profile::make_default();
    p.id = "line1";
    p.name = "Line 1 bench";
    p.url = server.url();
    p.policy = "None";
    p.mode = SecurityMode::None;
    module->link().store.profiles.push_back(p);
    module->queued_actions().push_back(OpcUiAction::on(UiKind::Connect, std::string("line1")));
    return frames_until([&] {
      const LiveConnection* c = find_connection(module->live_model(), "line1");
      return c != nullptr && c->connected;
    });
  }
};

}  // namespace opc::ui::testing
