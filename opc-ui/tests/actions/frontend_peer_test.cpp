// The OPC UA front end with its real engine against the node-opcua plant: connecting a saved
// Anonymous profile restores the alarms event subscription, keeps the project's two tags in one
// "Project tags" subscription and reads their details; its page, active on the Chart tab, is
// the engine's value focus; dropping tags trims and deletes the subscription, the
// pause sends SetPublishingMode once each way, and a search visits all of Folder2500 with at
// most four Browses unanswered. The server's request log is the witness.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "actions/pages.hpp"
#include "korv/secrets.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "korv_test/ua_peer.hpp"
#include "module/opc_module.hpp"
#include "request_log.hpp"

namespace opc::ui {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using korv_test::read_file;
using testing::log_lines;

struct QuietGui final : korv::Gui {
  double predicted_frame_interval() const override { return 0; }
  void repaint_after(std::chrono::nanoseconds, std::source_location) override {}
  void request_repaint() override {}
};

korv::Tag tag(std::string id, std::string node) {
  korv::Tag t;
  t.id = id;
  t.label = std::move(id);
  t.connection = "line1";
  t.address.value = korv::OpcUaAddress{std::move(node)};
  return t;
}

std::vector<json> requests(const std::vector<json>& lines, std::string_view service) {
  std::vector<json> out;
  for (const json& l : lines)
    if (l.value("kind", "") == "request" && l.value("service", "") == service) out.push_back(l);
  return out;
}

struct FrontEndRun {
  korv_test::TempDir dir{"opc-frontend-peer"};
  std::filesystem::path log = dir / "requests.jsonl";
  ua_peer::UaServer server{ua_peer::ServerOptions{{"--workbench", "--children", "2500", "--request-log", log.string()},
                                                  {}, 0, {}, {}}};
  std::unique_ptr<OpcModule> module;
  QuietGui gui;
  korv::MemorySecrets secrets;
  std::vector<korv::Site> sites;
  std::vector<std::string> ids;
  std::vector<korv::Tag> tags = {tag("p101.speed", "nsu=urn:korvel:test:plant;s=Line1.P101.Speed"),
                                 tag("p101.sensor", "ns=2;s=Line1.P101.Sensor")};
  std::vector<korv::WorkbenchRequest> sink;
  std::optional<korv::TabRef> tab;
  std::optional<std::string> selection, recording;
  std::optional<std::filesystem::path> project_path, project_folder;

  FrontEndRun() {
    std::filesystem::create_directories(dir / "opcua");
    std::ofstream(dir / "opcua" / "workspace.json") << R"({"version": 1, "sites": ["bench"], "profiles": [{
      "id": "line1", "name": "Line 1 bench", "site": "bench", "color": "#4FA25A", "url": ")"
                                                      << server.url() << R"(", "policy": "None", "mode": "None",
      "login": {"kind": "Anonymous"}}]})";
    auto env = [](const char*) -> std::optional<std::string> { return std::nullopt; };
    module = std::make_unique<OpcModule>(env, OpcFolders{dir / "opcua", dir.path()});
  }
  ~FrontEndRun() {
    if (module) module->on_exit();
  }
  korv::ShellCtx ctx() {
    return korv::ShellCtx{sites, ids, tags, sink, tab, 0, selection, secrets, project_path, false, recording, project_folder};
  }
  void frame() {
    korv::ShellCtx c = ctx();
    module->update(c, gui);
    sink.clear();
  }
  // Frames until `done` holds.
  bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
    return korv_test::wait_until(
        [&] {
          frame();
          return done();
        },
        limit);
  }
  const LiveConnection* line1() const {
    for (const auto& c : module->live_model().connections)
      if (c.id == "line1") return &c;
    return nullptr;
  }
  const SubscriptionModel* project_tags() const {
    const LiveConnection* c = line1();
    if (c == nullptr) return nullptr;
    for (const auto& s : c->subscriptions)
      if (s.name == "Project tags") return &s;
    return nullptr;
  }
  std::size_t count(std::string_view service) const { return requests(log_lines(log), service).size(); }
};

TEST(OpcFrontendPeer, ConnectRestoresEventsKeepsProjectTagsAndSearches) {
  FrontEndRun run;
  ASSERT_TRUE(run.server.ready()) << run.server.output();
  run.frame();
  korv::ShellCtx c = run.ctx();
  run.module->run_action(c, "connect:line1");

  // The alarms event subscription and the Project tags subscription with its two items.
  ASSERT_TRUE(run.until([&] {
    const auto lines = log_lines(run.log);
    std::size_t events = 0, tags = 0;
    for (const json& r : requests(lines, "CreateMonitoredItems")) {
      for (const json& item : r["items"]) {
        if (item["node"] == "ns=0;i=2253" || item["node"] == "i=2253") events += item["select"] == 19 ? 1 : 0;
        else if (item["sampling"] == -1 && item["queue"] == 2) ++tags;
      }
    }
    return events == 1 && tags == 2;
  })) << read_file(run.log);
  auto lines = log_lines(run.log);
  auto created = requests(lines, "CreateSubscription");
  EXPECT_TRUE(std::any_of(created.begin(), created.end(), [](const json& r) { return r["interval"] == 500; }))
      << read_file(run.log);

  // The details: Description and UserAccessLevel of both nodes, then the two properties' values.
  ASSERT_TRUE(run.until([&] {
    const SubscriptionModel* s = run.project_tags();
    if (s == nullptr) return false;
    for (const auto& row : s->rows)
      if (row.unit == "r/min" && row.decimals == 0) return true;
    return false;
  })) << read_file(run.log);
  lines = log_lines(run.log);
  bool item_read = false, property_read = false;
  for (const json& r : requests(lines, "Read")) {
    const auto attributes = r["attributes"].get<std::vector<int>>();
    if (!attributes.empty() && std::all_of(attributes.begin(), attributes.end(), [](int a) { return a == 13; }))
      property_read = true;
    if (std::find(attributes.begin(), attributes.end(), 18) != attributes.end() &&
        std::find(attributes.begin(), attributes.end(), 5) != attributes.end())
      item_read = true;
  }
  EXPECT_TRUE(item_read) << read_file(run.log);
  EXPECT_TRUE(property_read) << read_file(run.log);
  const SubscriptionModel* tags_sub = run.project_tags();
  ASSERT_NE(tags_sub, nullptr);
  for (const auto& row : tags_sub->rows) {
    if (row.unit == "r/min") {
      EXPECT_EQ(row.description, "Shaft speed from the drive.");
    }
  }

  // The Project tags page, active on its Chart tab: its subscription is the engine's value
  // focus, and its rows carry their history.
  const std::uint32_t tags_id = tags_sub->id;
  run.tab = page_panel(SubscriptionPage{"line1", tags_id});
  run.tab->extra = "chart";
  ASSERT_TRUE(run.until([&] {
    auto& shared = *run.module->link().engine.state();
    std::lock_guard lock(shared.wake_mutex);
    return shared.wake.value && shared.wake.value->contains(tags_id);
  }, 10s));
  EXPECT_EQ(run.module->chart_focus(), (std::set<std::uint32_t>{tags_id}));
  run.tab.reset();
  run.frame();
  EXPECT_TRUE(run.module->chart_focus().empty());
  {
    auto& shared = *run.module->link().engine.state();
    std::lock_guard lock(shared.wake_mutex);
    EXPECT_TRUE(shared.wake.value && shared.wake.value->empty());
  }

  // Pause and resume: SetPublishingMode false, then true, once each.
  {
    korv::ShellCtx p = run.ctx();
    run.module->run_action(p, "publishing");
  }
  ASSERT_TRUE(run.until([&] { return run.count("SetPublishingMode") == 1; })) << read_file(run.log);
  for (int i = 0; i < 20; ++i) run.frame();
  {
    korv::ShellCtx p = run.ctx();
    run.module->run_action(p, "publishing");
  }
  ASSERT_TRUE(run.until([&] { return run.count("SetPublishingMode") == 2; })) << read_file(run.log);
  for (int i = 0; i < 40; ++i) {
    run.frame();
    std::this_thread::sleep_for(10ms);
  }
  auto modes = requests(log_lines(run.log), "SetPublishingMode");
  ASSERT_EQ(modes.size(), 2u) << read_file(run.log);
  EXPECT_EQ(modes[0]["enabled"], false);
  EXPECT_EQ(modes[1]["enabled"], true);

  // One tag dropped: DeleteMonitoredItems; both: DeleteSubscriptions.
  run.tags.pop_back();
  ASSERT_TRUE(run.until([&] { return run.count("DeleteMonitoredItems") == 1; })) << read_file(run.log);
  run.tags.clear();
  ASSERT_TRUE(run.until([&] { return run.count("DeleteSubscriptions") == 1; })) << read_file(run.log);
  EXPECT_TRUE(run.until([&] { return run.project_tags() == nullptr; }, 10s));

  // A search: every child of Folder2500, never more than four Browses unanswered.
  const std::size_t from = log_lines(run.log).size();
  {
    korv::ShellCtx p = run.ctx();
    run.module->run_action(p, "search-server:line1");
  }
  ASSERT_TRUE(run.until(
      [&] { return run.line1() != nullptr && run.line1()->search_state == SearchState::Complete; }, 60s))
      << (run.line1() && run.line1()->search_state ? static_cast<int>(*run.line1()->search_state) : -1);
  EXPECT_GE(run.line1()->search_visited, 2500u);
  lines = log_lines(run.log);
  std::set<std::string> browsed;  // by anyone: the discovery browsed some children before
  std::set<long> open;
  std::size_t most = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const json& l = lines[i];
    if (l.value("service", "") != "Browse") continue;
    if (l["kind"] == "request") {
      for (const auto& n : l["nodes"]) browsed.insert(n.get<std::string>());
      if (i >= from) open.insert(l["handle"].get<long>());
    } else {
      open.erase(l["handle"].get<long>());
    }
    most = std::max(most, open.size());
  }
  EXPECT_LE(most, 4u);
  std::size_t children = 0;
  for (const auto& n : browsed) children += n.starts_with("ns=2;s=Folder2500.") ? 1 : 0;
  EXPECT_EQ(children, 2500u);
}

}  // namespace
}  // namespace opc::ui
