// The Server page against node-opcua's --workbench plant through the real engine: it reads
// the server's state and BuildInfo as node-opcua's own client reads them, and while it is
// drawn it reads the 25 nodes again about every 5 s, and not at all while it is not drawn.
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "../../actions/flows_peer.hpp"
#include "korv_test/process.hpp"
#include "actions/node_reads.hpp"
#include "views/server/server_page.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace opc::ui::views {
namespace {

using namespace std::chrono_literals;
using opc::ui::testing::WorkbenchRun;

std::size_t server_reads(const WorkbenchRun& run) {
  std::size_t n = 0;
  for (const auto& r : run.log("request", "Read"))
    if (r["nodes"].size() == 25 && (r["nodes"][0] == "ns=0;i=2259" || r["nodes"][0] == "i=2259")) ++n;
  return n;
}

TEST(OpcuaPagesPeerServer, ReadsTheServerNodesAndRefreshesOnlyWhileDrawn) {
  WorkbenchRun run;
  ASSERT_TRUE(run.connect()) << run.server.output();
  LinkFlowEngine engine(run.link);
  vantry::HeadlessUi ui{{1400, 900}};
  std::vector<OpcUiAction> actions;
  auto frame = [&](bool drawn) {
    refresh_live_model(run.cache, run.link);
    const LiveConnection* c = nullptr;
    for (const LiveConnection& x : run.cache.model.connections)
      if (x.id == "line1") c = &x;
    ASSERT_NE(c, nullptr);
    if (drawn) {
      const NodeReads* reads = run.link.sessions[0].node_reads.get();
      ui.set_delta(0.02);
      ui.frame([&] { server_page(*c, reads, actions, ui.now()); });
    }
    for (const OpcUiAction& a : actions)
      if (const auto* read = action_if<action::ReadServerNodes>(a))
        read_server_nodes_action(run.link.sessions, engine, *read);
    actions.clear();
    apply_node_reads(run.link.sessions, engine);
  };

  // node-opcua reads the product name first: its start-up, slow on a loaded machine, stays out
  // of the refresh interval measured below.
  const auto reference = korv_test::run_capture(
      {korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/ua-read.mjs", run.server.url(), "i=2261"}, {}, 60s);
  ASSERT_TRUE(reference.status.exited && reference.status.code == 0) << reference.err;
  // node-opcua may print its own warnings; the reading is the line that is a JSON object.
  nlohmann::json product = nlohmann::json::value_t::discarded;
  std::istringstream lines(reference.out);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("{")) product = nlohmann::json::parse(line, nullptr, false);
  ASSERT_FALSE(product.is_discarded()) << reference.out;
  const std::string name = product["value"].is_object() ? product["value"].value("text", "") : product["value"].get<std::string>();
  ASSERT_FALSE(name.empty()) << reference.out;
  ASSERT_TRUE(run.frames_until([&] { frame(true); }, [] { return vantry::kit_find_text("Running") != nullptr; }, 60s))
      << run.server.output();
  EXPECT_EQ(server_reads(run), 1u);
  ASSERT_TRUE(run.frames_until([&] { frame(true); }, [&] { return vantry::kit_find_text(name) != nullptr; }, 60s))
      << name;
  // The refresh counts from the first answer's instant, which a loaded machine's server may
  // send well after the page first showed the server running.
  const NodeReads* first_reads = run.link.sessions[0].node_reads.get();
  ASSERT_TRUE(first_reads != nullptr && first_reads->server);
  const auto first = first_reads->server->answered_at.at;

  // A second Read of the 25 nodes comes 5 to 7 s after the first while the page is drawn.
  ASSERT_TRUE(run.frames_until([&] { frame(true); }, [&] { return server_reads(run) >= 2; }, 60s));
  const double gap = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
  EXPECT_GE(gap, 4.9);
  EXPECT_LE(gap, 7.0);
  // Not drawn: no Read at all.
  const std::size_t before = server_reads(run);
  run.frames_until([&] { frame(false); }, [] { return false; }, 8s);
  EXPECT_EQ(server_reads(run), before);
}

}  // namespace
}  // namespace opc::ui::views
