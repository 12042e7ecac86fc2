#pragma once
// The flows' peer tests: the real engine on a node-opcua --workbench server with "line1"
// connected, frames driven by hand, and the server's request log read back.
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "model/flow_engine.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "korv_test/ua_peer.hpp"
#include "model/refresh.hpp"
#include "module/engine_start.hpp"
#include "opc/engine/handle.hpp"
#include "request_log.hpp"

namespace opc::ui::testing {

using namespace std::chrono_literals;

struct WorkbenchRun {
  korv_test::TempDir dir{"opc-flows-peer"};
  ua_peer::UaServer server;
  LiveLink link;
  LiveModelCache cache;
  ConnId conn;

  // `script` is a server of tests/peers, or a path relative to that folder.
  explicit WorkbenchRun(std::vector<std::string> extra = {}, std::string script = "ua-server.mjs")
      : server(ua_peer::ServerOptions{with_log(extra), {}, 0, {}, {}, std::move(script)}) {
    EngineStartInputs in;
    in.pki_folder = dir / "pki";
    in.host_name = "localhost";
    in.repaint = [] {};
    link = start_engine_and_bench(std::move(in));
  }
  ~WorkbenchRun() {
    link.engine.stop();
  }
  std::vector<std::string> with_log(std::vector<std::string> extra) {
    std::vector<std::string> args = {"--workbench", "--request-log", (dir / "requests.jsonl").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  // "line1" saved and connected.
  bool connect() {
    if (!server.ready() || !link.engine.running()) return false;
    Profile p = Profile::make_default();
    p.id = "line1";
    p.name = "Line 1 bench";
    p.url = server.url();
    link.store.profiles.push_back(p);
    conn = link.engine.handle()->ids()->new_conn();
    ConnectionProfile profile;
    profile.name = "Line 1 bench";
    profile.endpoint_url = server.url();
    link.engine.send(cmd::Connect{conn, profile});
    LiveSession session;
    session.conn = conn;
    session.profile_id = "line1";
    link.sessions.push_back(std::move(session));
    ++link.change_counter;
    return korv_test::wait_until(
        [&] {
          refresh_live_model(cache, link);
          for (const auto& c : cache.model.connections) {
            if (c.id == "line1") return c.connected;
          }
          return false;
        },
        30s);
  }

  // The request log's lines of one kind ("request", "response" or "detail") and service.
  std::vector<nlohmann::json> log(const std::string& kind, const std::string& service = "") const {
    return log_lines(dir / "requests.jsonl", kind, service);
  }

  // Runs `frame` every 20 ms until `done` holds. The limit is generous: under the sanitizers,
  // beside a full parallel test run, node-opcua's history pages come slowly.
  bool frames_until(const std::function<void()>& frame, const std::function<bool()>& done,
                    std::chrono::milliseconds limit = 60s) {
    return korv_test::wait_until(
        [&] {
          frame();
          return done();
        },
        limit);
  }
};

// Unix milliseconds as an OPC UA DateTime.
inline DateTime ticks_of_ms(std::int64_t ms) { return DateTime{ms * 10000 + 116444736000000000}; }

}  // namespace opc::ui::testing
