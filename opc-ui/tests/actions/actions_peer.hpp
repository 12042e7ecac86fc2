#pragma once
// The front end as the program builds it, driven frame by frame against node-opcua with the
// workbench plant, its alarms and the operator login, and the server's request log read back.
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../actions/module_frames.hpp"

namespace opc::ui::testing {

struct ActionsPeerRun : ModuleFrames {
  korv_test::TempDir dir{"opcua-actions-peer"};
  ua_peer::UaServer server{ua_peer::ServerOptions{
      {"--workbench", "--alarms", "--user", "operator:Zq8-peer-secret", "--request-log", (dir / "requests.jsonl").string()},
      {},
      0,
      {},
      {}}};
  korv::MemorySecrets store;

  ActionsPeerRun() { start(dir.path(), {}, store); }
  ~ActionsPeerRun() { stop(); }

  // Queues the action and runs frames until `done` holds.
  bool act(OpcUiAction a, const std::function<bool()>& done) {
    module->queued_actions().push_back(std::move(a));
    return frames_until(done);
  }
  // "line1" saved with its safety, connected through the front end's own Connect.
  bool connect(bool read_only = false) {
    if (!server.ready()) return false;
    Profile p = Profile::make_default();
    p.id = "line1";
    p.name = "Line 1 bench";
    p.url = server.url();
    p.policy = "None";
    p.mode = SecurityMode::None;
    p.safety.read_only = read_only;
    module->link().store.profiles.push_back(p);
    return act(action::Connect{std::string("line1")}, [&] {
      const LiveConnection* c = find_connection(module->live_model(), "line1");
      return c != nullptr && c->connected;
    });
  }

  // The request log's lines of one kind ("request" or "detail") and service.
  std::vector<nlohmann::json> log(const std::string& kind, const std::string& service) const {
    std::vector<nlohmann::json> out;
    std::ifstream in(dir / "requests.jsonl");
    std::string line;
    while (std::getline(in, line)) {
      auto j = nlohmann::json::parse(line, nullptr, false);
      if (j.is_discarded() || j.value("kind", "") != kind || j.value("service", "") != service) continue;
      out.push_back(std::move(j));
    }
    return out;
  }
  // The methods of the Call requests so far, "ns=0;i=3875" and the like.
  std::vector<std::string> called_methods() const {
    std::vector<std::string> out;
    for (const auto& j : log("detail", "Call"))
      for (const auto& c : j.value("calls", nlohmann::json::array())) out.push_back(c.value("method", ""));
    return out;
  }
};

}  // namespace opc::ui::testing
