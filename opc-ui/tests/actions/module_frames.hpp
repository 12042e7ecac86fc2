#pragma once
// The OPC UA front end as the program builds it, over a test's folders, environment and secret
// store, driven frame by frame with a shell context of its own.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "flows_peer.hpp"
#include "korv/gui.hpp"
#include "korv/secrets.hpp"
#include "actions/slots.hpp"
#include "module/opc_module.hpp"

namespace opc::ui::testing {

struct QuietGui : korv::Gui {
  double predicted_frame_interval() const override { return 1.0 / 60; }
  void repaint_after(std::chrono::nanoseconds, std::source_location) override {}
  void request_repaint() override {}
};

struct ModuleFrames {
  std::map<std::string, std::string> env;
  korv::SecretBackend* secrets = nullptr;
  std::unique_ptr<OpcModule> module;
  QuietGui gui;
  std::vector<korv::Site> sites;
  std::vector<std::string> ids;
  std::vector<korv::Tag> tags;
  std::vector<korv::WorkbenchRequest> requests;  // every frame's, kept
  std::optional<korv::TabRef> tab;
  std::optional<std::string> selection, recording;
  std::optional<std::filesystem::path> no_path;
  // Makes the own certificate in place of the stack's maker; empty: the stack's.
  OwnCertificateMaker make_certificate;

  // The module over `dir` (its "config/opcua" and "data" folders) with the variables given.
  void start(const std::filesystem::path& dir, std::map<std::string, std::string> variables,
             korv::SecretBackend& store) {
    env = std::move(variables);
    env["OPC_UI_RECORDINGS_DIR"] = (dir / "recordings").string();
    secrets = &store;
    module = std::make_unique<OpcModule>(
        [this](const char* name) -> std::optional<std::string> {
          auto it = env.find(name);
          if (it == env.end()) return std::nullopt;
          return it->second;
        },
        OpcFolders{dir / "config" / "opcua", dir / "data"}, std::function<void()>{}, make_certificate);
  }
  // Ends the module; a test whose folders or secret store are its own members calls it in its
  // destructor, before they go.
  void stop() {
    if (!module) return;
    module->on_exit();
    module.reset();
  }
  ~ModuleFrames() { stop(); }

  void frame() {
    std::vector<korv::WorkbenchRequest> out;
    korv::ShellCtx ctx{sites, ids, tags, out, tab, 0, selection, *secrets, no_path, false, recording, no_path};
    module->update(ctx, gui);
    for (auto& r : out) requests.push_back(std::move(r));
  }
  bool frames_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    return korv_test::wait_until(
        [&] {
          frame();
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          return done();
        },
        limit);
  }
  // A connection `id` saved for `url` without security and connected through the front end's
  // own Connect; false when it does not connect within the frames' limit.
  bool connect_saved(const std::string& id, const std::string& name, const std::string& url) {
    Profile p = Profile::make_default();
    p.id = id;
    p.name = name;
    p.url = url;
    p.policy = "None";
    p.mode = SecurityMode::None;
    module->link().store.profiles.push_back(p);
    module->queued_actions().push_back(action::Connect{id});
    return frames_until([&] {
      const LiveConnection* c = find_connection(module->live_model(), id);
      return c != nullptr && c->connected;
    });
  }
  void run(OpcUiAction a) {
    module->queued_actions().push_back(std::move(a));
    frame();
  }
  // Every notice so far, "title / detail" one a line.
  std::string notices() const {
    std::string out;
    for (const auto& r : requests)
      if (const auto* n = std::get_if<korv::request::Notice>(&r)) out += n->title + " / " + n->detail + "\n";
    return out;
  }
  // The engine number of the id's session; 0 without one.
  ConnId conn_of(std::string_view id) const {
    for (const auto& s : module->link().sessions)
      if (s.profile_id == id) return s.conn;
    return ConnId{0};
  }
  template <class F>
  auto read(F f) const {
    return module->link().engine.state()->read([&](const EngineModel& m, std::uint64_t) { return f(m); });
  }
};

}  // namespace opc::ui::testing
