#pragma once
// The OPC UA front end as the program builds it, driven frame by frame against the --workbench
// server, and the scripted answers of its file dialogs.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "flows_peer.hpp"
#include "module_frames.hpp"
#include "korv/file_dialog.hpp"
#include "korv/gui.hpp"
#include "korv/secrets.hpp"
#include "actions/pages.hpp"
#include "actions/slots.hpp"
#include "module/opc_module.hpp"

namespace opc::ui::testing {

// Answers every dialog with the next path of the list; cancels once none is left.
struct ScriptedDialogs : korv::FileDialogRunner {
  std::mutex mutex;
  std::vector<std::string> answers;
  std::vector<korv::FileDialog> asked;
  korv::FileDialogResult run(const korv::FileDialog& dialog) override {
    std::lock_guard lock(mutex);
    asked.push_back(dialog);
    if (answers.empty()) return std::optional<std::string>();
    std::string next = answers.front();
    answers.erase(answers.begin());
    return std::optional<std::string>(next);
  }
};

struct ModuleRun : ModuleFrames {
  korv_test::TempDir dir{"opc-flows-module"};
  std::filesystem::path log = dir / "requests.jsonl";
  ua_peer::UaServer server{ua_peer::ServerOptions{{"--workbench", "--request-log", log.string()}, {}, 0, {}, {}}};
  korv::MemorySecrets store;

  ModuleRun() { start(dir.path(), {}, store); }
  ~ModuleRun() { stop(); }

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
        if (auto page = panel_page(open->tab)) out.push_back(std::move(*page));
    }
    return out;
  }

  // "line1" saved, connected through the front end's own action.
  bool connect() {
    return server.ready() && connect_saved("line1", "Line 1 bench", server.url());
  }
};

}  // namespace opc::ui::testing
