// The Browse panel of the real front end against node-opcua's folder tree: Objects opens after a
// "loading" chip with its children in the server's order, a search in upper case finds a node by
// its NodeId text, the server search counts what node-opcua's own client walks with never more
// than four Browses open, a tree past the search's limit says so, and the node menu's History
// opens the History page on the node.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "../../actions/module_frames.hpp"
#include "actions/pages.hpp"
#include "views/browse/node_menu.hpp"
#include "model/text/value_text.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace opc::ui {
namespace {

using namespace std::chrono_literals;

struct TreeRun : testing::ModuleFrames {
  korv_test::TempDir dir{"opcua-explorer-browse"};
  std::filesystem::path log = dir / "requests.jsonl";
  ua_peer::UaServer server;
  korv::MemorySecrets store;
  vantry::HeadlessUi ui{{900, 2400}};

  explicit TreeRun(int tree)
      : server(ua_peer::ServerOptions{
            {"--tree", std::to_string(tree), "--children", "0", "--vars", "0", "--request-log", log.string()},
            {},
            0,
            {},
            {}}) {
    start(dir.path(), {}, store);
  }
  ~TreeRun() { stop(); }

  // One frame of the program: the front end's update, then its Browse panel on "line1".
  void draw() {
    ui.frame([&] {
      std::vector<korv::WorkbenchRequest> out;
      korv::ShellCtx ctx{sites, ids, tags, out, tab, 0, selection, *secrets, no_path, false, recording, no_path};
      module->update(ctx, gui);
      module->browse_panel(korv::DrawArea{0, 0, 900, 2400}, "line1", ctx);
      for (auto& r : out) requests.push_back(std::move(r));
    });
  }
  bool draw_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 90s) {
    return korv_test::wait_until(
        [&] {
          draw();
          std::this_thread::sleep_for(10ms);
          return done();
        },
        limit);
  }
  // A frame with the pointer over the record's middle, one with a press there, one with the release.
  void click(const vantry::DrawRecord& r, int button = 0) {
    const ImVec2 at{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
    ui.move(at);
    draw();
    ui.press(button);
    draw();
    ui.release(button);
    draw();
  }
  void search(std::string text) {
    action::SetSpaceSearch a;
    a.text = std::move(text);
    module->queued_actions().push_back(std::move(a));
    draw();
    draw();
  }

  bool connect() {
    return server.ready() && connect_saved("line1", "Tree server", server.url());
  }
  const LiveConnection& connection() const { return *find_connection(module->live_model(), "line1"); }
  std::size_t entries() const { return connection().node_index ? connection().node_index->nodes.size() : 0; }

  // Starts the server search from its button and waits for its line to end with `ending`.
  std::string server_search(std::string_view ending) {
    const vantry::DrawRecord* button = vantry::kit_find_text("Search the server");
    EXPECT_NE(button, nullptr);
    if (button == nullptr) return {};
    click(*button);
    std::string line;
    draw_until(
        [&] {
          if (!connection().search_state || connection().search_state == SearchState::Running) return false;
          line = fmt::format("Searches the {} nodes browsed", number_text(static_cast<double>(entries()), 0));
          line += ending;
          return vantry::kit_find_text(line) != nullptr;
        },
        120s);
    return line;
  }

  // The most Browse requests the server had open at once, by its request and response lines.
  std::size_t most_browses_open() const {
    std::set<std::uint64_t> open;
    std::size_t most = 0;
    std::ifstream in(log);
    for (std::string text; std::getline(in, text);) {
      const auto j = nlohmann::json::parse(text, nullptr, false);
      if (j.is_discarded() || j.value("service", "") != "Browse") continue;
      const auto handle = j.value("handle", std::uint64_t{0});
      if (j.value("kind", "") == "request") open.insert(handle);
      else if (j.value("kind", "") == "response") open.erase(handle);
      most = std::max(most, open.size());
    }
    return most;
  }
  // The nodes the Browse requests named, several to a request or one.
  std::size_t browsed_nodes() const {
    std::size_t n = 0;
    for (const auto& l : testing::log_lines(log, "request", "Browse")) n += l.value("nodes", nlohmann::json::array()).size();
    return n;
  }
};

// The node count node-opcua's client reports for the same walk, with four Browses in flight.
std::optional<std::uint64_t> reference_walk(const std::string& url) {
  const auto r = korv_test::run_capture(
      {korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/ua-browse-walk.mjs", url, "4"}, {}, 120s);
  if (!r.status.exited || r.status.code != 0) return std::nullopt;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("{")) continue;
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_discarded() && j.contains("nodes")) return j["nodes"].get<std::uint64_t>();
  }
  return std::nullopt;
}

TEST(OpcuaExplorerPeerBrowse, TreeSearchServerSearchAndHistory) {
  TreeRun run(1200);
  ASSERT_TRUE(run.connect()) << run.server.output() << run.notices();

  // Opening the panel expands Objects: "loading" until its Browse is stored, then its children in
  // the order the server made them (its own nodes first, then Folder2500, Tree and Bench).
  run.draw();
  const vantry::DrawRecord* loading = vantry::kit_find_text("loading");
  ASSERT_NE(loading, nullptr);
  EXPECT_NE(vantry::kit_find_text("Objects"), nullptr);
  ASSERT_TRUE(run.draw_until([] { return vantry::kit_find_text("Tree") != nullptr; }));
  EXPECT_EQ(vantry::kit_find_text("loading"), nullptr);
  {
    std::vector<float> ys;
    for (const char* name : {"Server", "Folder2500", "Tree", "Bench"}) {
      const vantry::DrawRecord* r = vantry::kit_find_text(name);
      ASSERT_NE(r, nullptr) << name;
      ys.push_back(r->min.y);
    }
    EXPECT_TRUE(std::is_sorted(ys.begin(), ys.end()));
  }
  // Tree opens on its two Variables, then its four folders, as the server added them.
  run.click(*vantry::kit_find_text("Tree"));
  ASSERT_TRUE(run.draw_until([] { return vantry::kit_find_text("T1.4") != nullptr; }));
  {
    float last = -1;
    for (const char* name : {"Tree", "T1.A", "T1.B", "T1.1", "T1.2", "T1.3", "T1.4", "Bench"}) {
      const vantry::DrawRecord* r = vantry::kit_find_text(name);
      ASSERT_NE(r, nullptr) << name;
      EXPECT_GT(r->min.y, last) << name;
      last = r->min.y;
    }
  }

  // The search compares in lower case: the upper-cased NodeId text finds the node.
  run.search("NS=2;S=FOLDER2500");
  EXPECT_NE(vantry::kit_find_text("1 match"), nullptr);
  EXPECT_NE(vantry::kit_find_text("Folder2500"), nullptr);
  run.search("  NS=2;S=T1.3  ");
  EXPECT_NE(vantry::kit_find_text("T1.3"), nullptr);

  // The server search counts every node node-opcua's client walks, four Browses at a time.
  const auto walked = reference_walk(run.server.url());
  ASSERT_TRUE(walked);
  const std::size_t before = run.browsed_nodes();
  const std::string line = run.server_search("");
  EXPECT_NE(vantry::kit_find_text(line), nullptr) << line;
  EXPECT_EQ(run.connection().search_state, SearchState::Complete);
  EXPECT_EQ(run.entries(), *walked);
  EXPECT_GT(run.browsed_nodes(), before + 100);
  EXPECT_LE(run.most_browses_open(), 4u);
  EXPECT_GE(run.most_browses_open(), 2u);  // the walk overlapped its Browses

  // A node deep in the tree, found only by the server search, has History in the menu its row
  // opens; that entry opens the History page holding the node's text.
  run.search("ns=2;s=t1.3.2.1.a");
  const vantry::DrawRecord* row = vantry::kit_find_text("T1.3.2.1.A");
  ASSERT_NE(row, nullptr);
  run.click(*row, 1);
  run.draw();  // the menu shows from the frame after the one that opened it
  EXPECT_NE(vantry::kit_find_text("History"), nullptr);
  const NodeId deep = NodeId::string(2, "T1.3.2.1.A");
  const IndexedNode& indexed = run.connection().node_index->nodes.at(deep);
  std::optional<OpcUiAction> history;
  for (const MenuEntry& e : node_menu_entries(run.connection(), deep, &indexed))
    if (e.label == "History") history = e.action;
  ASSERT_TRUE(history);
  const std::size_t asked = run.requests.size();
  run.module->queued_actions().push_back(*history);
  run.draw();
  std::optional<korv::TabRef> opened;
  for (std::size_t i = asked; i < run.requests.size(); ++i)
    if (const auto* open = std::get_if<korv::request::OpenTab>(&run.requests[i])) opened = open->tab;
  ASSERT_TRUE(opened);
  const auto page = panel_page(*opened);
  ASSERT_TRUE(page);
  const auto* connection_page = std::get_if<ConnectionPage>(&*page);
  ASSERT_NE(connection_page, nullptr);
  EXPECT_EQ(connection_page->conn, "line1");
  EXPECT_EQ(connection_page->which, ConnectionView::History);
  run.ui.frame([&] {
    std::vector<korv::WorkbenchRequest> out;
    const std::optional<korv::TabRef> active = opened;
    korv::ShellCtx ctx{run.sites, run.ids, run.tags, out, active, 0, run.selection, *run.secrets,
                       run.no_path, false, run.recording, run.no_path};
    run.module->tab_body(korv::DrawArea{0, 0, 900, 2400}, *opened, ctx);
  });
  EXPECT_NE(vantry::kit_find_text("ns=2;s=T1.3.2.1.A"), nullptr);
}

TEST(OpcuaExplorerPeerBrowse, ATreePastTheLimitEndsAtIt) {
  TreeRun run(6000);
  ASSERT_TRUE(run.connect()) << run.server.output() << run.notices();
  ASSERT_TRUE(run.draw_until([] { return vantry::kit_find_text("Tree") != nullptr; }));
  run.search("T1.1");
  const std::string line = run.server_search(" (the server search stopped at its limit)");
  EXPECT_NE(vantry::kit_find_text(line), nullptr) << line;
  EXPECT_EQ(run.connection().search_state, SearchState::Truncated);
  EXPECT_LE(run.most_browses_open(), 4u);
}

}  // namespace
}  // namespace opc::ui
