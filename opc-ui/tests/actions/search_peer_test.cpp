// The server search with its real engine against node-opcua's tree: it finds the nodes
// node-opcua's own walk finds, several nodes to a Browse and at most four Browses unanswered,
// splits its Browses when the server takes fewer nodes at a time, and a stop mid-walk sends no
// Browse after those in flight. The server's request log is the witness.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "module_frames.hpp"

namespace opc::ui {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using korv_test::read_file;
using testing::log_lines;

// What the server's log shows of the Browses from line `from` on.
struct BrowseLog {
  std::size_t requests = 0;
  std::size_t faults = 0;
  std::size_t most_nodes = 0;   // in one answered request
  std::size_t most_open = 0;    // requests unanswered at once
  std::map<std::string, std::size_t> answered;  // node: Browses naming it that were answered
};

BrowseLog browse_log(const std::vector<json>& lines, std::size_t from) {
  BrowseLog out;
  std::map<long, std::vector<std::string>> open;
  for (std::size_t i = from; i < lines.size(); ++i) {
    const json& l = lines[i];
    const long handle = l.value("handle", 0L);
    if (l.value("kind", "") == "request") {
      if (l.value("service", "") != "Browse") continue;
      ++out.requests;
      std::vector<std::string> nodes;
      for (const auto& n : l["nodes"]) nodes.push_back(n.get<std::string>());
      open[handle] = std::move(nodes);
      out.most_open = std::max(out.most_open, open.size());
    } else if (l.value("kind", "") == "response") {
      auto it = open.find(handle);
      if (it == open.end()) continue;
      if (l.value("service", "") == "ServiceFault") {
        ++out.faults;
      } else {
        out.most_nodes = std::max(out.most_nodes, it->second.size());
        for (const auto& n : it->second) ++out.answered[n];
      }
      open.erase(it);
    }
  }
  return out;
}

// The front end with "tree" saved for a --tree server and connected.
struct SearchRun : testing::ModuleFrames {
  korv_test::TempDir dir{"opc-search-peer"};
  std::filesystem::path log = dir / "requests.jsonl";
  ua_peer::UaServer server;
  korv::MemorySecrets store;

  explicit SearchRun(std::vector<std::string> extra)
      : server(ua_peer::ServerOptions{server_args(std::move(extra)), {}, 0, {}, {}}) {
    start(dir.path(), {}, store);
  }
  ~SearchRun() { stop(); }
  std::vector<std::string> server_args(std::vector<std::string> extra) const {
    std::vector<std::string> args{"--children", "0", "--vars", "0", "--request-log", log.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  bool connect() { return connect_saved("tree", "Tree", server.url()); }
  const LiveConnection* tree() const { return find_connection(module->live_model(), "tree"); }
  std::optional<SearchState> state() const {
    const LiveConnection* c = tree();
    return c != nullptr ? c->search_state : std::nullopt;
  }
};

// node-opcua's own walk of the same server: its node count.
std::uint64_t node_opcua_walk(const std::string& url) {
  const auto r = korv_test::run_capture(
      {korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/ua-browse-walk.mjs", url, "4"}, {}, 120s);
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    const auto j = json::parse(line, nullptr, false);
    if (!j.is_discarded() && j.is_object() && j.contains("nodes")) return j.value("nodes", std::uint64_t{0});
  }
  ADD_FAILURE() << "node-opcua's walk printed no count: " << r.err;
  return 0;
}

TEST(OpcFrontendSearchPeer, FindsWhatNodeOpcuaFindsInBatchedBrowses) {
  // The server's own limit, and one below the search's batch that makes it split.
  for (const std::string limit : {"10000", "10"}) {
    SCOPED_TRACE(limit);
    SearchRun run({"--tree", "200", "--max-nodes-per-browse", limit});
    ASSERT_TRUE(run.connect()) << read_file(run.log);
    const std::size_t from = log_lines(run.log).size();
    run.run(action::SearchServer{"tree"});
    ASSERT_TRUE(run.frames_until([&] { return run.state() && *run.state() != SearchState::Running; }))
        << read_file(run.log);
    ASSERT_EQ(run.state(), SearchState::Complete);
    const BrowseLog browses = browse_log(log_lines(run.log), from);  // before node-opcua's walk adds its own
    const std::uint64_t expected = node_opcua_walk(run.server.url());
    EXPECT_GT(expected, 500u);
    EXPECT_EQ(run.tree()->search_visited, expected);

    EXPECT_LE(browses.most_open, 4u);
    EXPECT_GT(browses.most_nodes, 1u);
    EXPECT_LE(browses.most_nodes, limit == "10" ? 10u : NodeSearch::nodes_per_request);
    EXPECT_EQ(browses.faults > 0, limit == "10");
    // Every Object of the tree had its children once, in far fewer Browses than Objects.
    std::size_t objects = 0;
    for (const auto& [node, times] : browses.answered) {
      if (!node.starts_with("ns=2;s=T")) continue;
      ++objects;
      EXPECT_EQ(times, 1u) << node;
    }
    EXPECT_GT(objects, 150u);
    EXPECT_LT(browses.requests * (limit == "10" ? 2 : 4), objects);
  }
}

TEST(OpcFrontendSearchPeer, AStopMidWalkSendsNothingAfterTheBrowsesInFlight) {
  SearchRun run({"--tree", "1500"});
  ASSERT_TRUE(run.connect()) << read_file(run.log);
  const std::size_t from = log_lines(run.log).size();
  run.run(action::SearchServer{"tree"});
  ASSERT_TRUE(run.frames_until([&] {
    return browse_log(log_lines(run.log), from).requests >= 2 || (run.state() && *run.state() != SearchState::Running);
  }));
  ASSERT_EQ(run.state(), SearchState::Running) << "the walk ended before it could be stopped";
  run.run(action::StopSearch{"tree"});
  run.frame();
  ASSERT_EQ(run.state(), SearchState::Cancelled);
  const std::uint64_t visited = run.tree()->search_visited;
  const std::size_t at_stop = browse_log(log_lines(run.log), from).requests;
  // Frames go on while the answers in flight arrive and are kept out of the stopped search.
  korv_test::wait_until(
      [&] {
        run.frame();
        return run.state() != SearchState::Cancelled;
      },
      1500ms);
  EXPECT_EQ(run.state(), SearchState::Cancelled);
  EXPECT_EQ(run.tree()->search_visited, visited);
  const BrowseLog after = browse_log(log_lines(run.log), from);
  EXPECT_LE(after.requests, at_stop + 4);  // only those posted before the stop
  EXPECT_LT(run.tree()->search_visited, 4000u);
}

}  // namespace
}  // namespace opc::ui
