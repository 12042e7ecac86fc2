// The page actions as the window sends them, queued on the front end and carried out by its
// dispatcher against the --workbench server: Read now with its rows laid over the open page,
// the publishing choice, the items CSV written, and a watch-list file opened, kept by its
// session and by its page.
#include <algorithm>

#include "module_run.hpp"
#include "korv_test/process.hpp"
#include "views/items/items_model.hpp"

namespace opc::ui {
namespace {

using namespace std::chrono_literals;

korv::Tag pump_tag(const std::string& name) {
  korv::Tag t;
  t.id = "p101." + name;
  t.label = name;
  t.connection = "line1";
  t.address.value = korv::OpcUaAddress{"nsu=urn:korvel:test:plant;s=Line1.P101." + name};
  return t;
}

// The Project tags subscription once it holds `items` rows; null before.
const SubscriptionModel* project_tags(const OpcModule& module, std::size_t items) {
  const LiveConnection* c = find_connection(module.live_model(), "line1");
  if (c == nullptr) return nullptr;
  for (const SubscriptionModel& s : c->subscriptions)
    if (s.name == "Project tags" && s.rows.size() == items && s.revised_publishing_ms != 0) return &s;
  return nullptr;
}

bool notice_starts(const testing::ModuleRun& run, std::string_view start) {
  return run.notices().find(start) != std::string::npos;
}

TEST(FlowsModulePageActions, ReadNowAndIntervalReachTheServer) {
  testing::ModuleRun run;
  run.tags = {pump_tag("Speed"), pump_tag("Sensor"), pump_tag("Setpoint")};
  ASSERT_TRUE(run.connect()) << run.server.output();
  ASSERT_TRUE(run.frames_until([&] { return project_tags(*run.module, 3) != nullptr; }, 60s)) << run.notices();
  const std::uint32_t sub = project_tags(*run.module, 3)->id;

  // Read now: one Read of the three Values, its notice, and the rows laid over the open page.
  views::SubscriptionPageState& page = run.module->subscription_pages().state_for({"line1", sub});
  // The grid has seen the rows (unchanged so far): a fresh read marks each as just changed.
  for (const SubscriptionRow& row : project_tags(*run.module, 3)->rows) {
    views::FlashEntry seen;
    seen.handle = row.handle;
    seen.last_value = row.value;
    seen.seen_seq = row.revision;
    page.flash.emplace(row.handle, std::move(seen));
  }
  run.module->queued_actions().push_back(views::read_now_action("line1", sub));
  ASSERT_TRUE(run.frames_until([&] { return notice_starts(run, "Read 3 values in "); })) << run.notices();
  const auto reads = testing::log_lines(run.log, "request", "Read");
  EXPECT_TRUE(std::any_of(reads.begin(), reads.end(), [](const nlohmann::json& r) {
    return r["attributes"] == nlohmann::json::array({13, 13, 13});
  })) << nlohmann::json(reads).dump() << "\n" << run.notices();
  EXPECT_TRUE(run.module->flows().read_now.empty());
  ASSERT_EQ(page.read_over.size(), 3u);
  for (const SubscriptionRow& row : project_tags(*run.module, 3)->rows) {
    ASSERT_TRUE(page.read_over.contains(row.handle)) << row.display_name;
    const views::ReadOverEntry& read = page.read_over.at(row.handle);
    // Each item's read is its own node's: the failing sensor reads Bad, the others Good.
    EXPECT_EQ((read.status & 0x80000000u) != 0, row.node == NodeId::string(2, "Line1.P101.Sensor"))
        << node_id_text(row.node);
    EXPECT_TRUE(page.flash.at(row.handle).changed) << row.display_name;
    EXPECT_EQ(page.flash.at(row.handle).changed_at, read.received_at) << row.display_name;
  }

  // Read now for a page whose state is gone: the results make it again rather than vanish.
  auto& pages = run.module->subscription_pages().pages;
  pages.erase({"line1", sub});
  run.module->queued_actions().push_back(views::read_now_action("line1", sub));
  ASSERT_TRUE(run.frames_until([&] {
    auto again = pages.find({"line1", sub});
    return again != pages.end() && again->second.read_over.size() == 3;
  })) << run.notices();

  // The publishing choice "250 ms": ModifySubscription at 250 and the interval notice.
  run.module->queued_actions().push_back(views::publishing_interval_action("line1", sub, 250));
  ASSERT_TRUE(run.frames_until([&] { return notice_starts(run, "Publishing interval"); })) << run.notices();
  const auto modifies = testing::log_lines(run.log, "request", "ModifySubscription");
  ASSERT_EQ(modifies.size(), 1u);
  EXPECT_EQ(modifies[0]["interval"], 250);
}

// tanks.uawatch.yaml: an alias for the plant's namespace, keep-alive 20, two items on the alias
// (one labelled) and one on a namespace the server does not have.
std::string tanks_text() {
  return korv_test::read_file(std::filesystem::path(KORVEL_SOURCE_DIR) / "opc-ui/tests/actions/tanks.uawatch.yaml");
}

// True once the session's details (its namespaces among them) were read.
bool details_read(testing::ModuleRun& run, ConnId conn) {
  return run.frames_until([&] {
    const SessionDrive* drive = run.module->session_drive(conn);
    return drive != nullptr && drive->phase == DetailsPhase::Done;
  });
}

// "line1" connected with its details read, and tanks.uawatch.yaml written in the run's folder;
// the file's path, empty when the session did not come up.
std::string connected_with_tanks_file(testing::ModuleRun& run) {
  if (!run.connect() || !details_read(run, run.module->link().sessions.at(0).conn)) return {};
  const std::string path = (run.dir / "tanks.uawatch.yaml").string();
  korv_test::write_file(path, tanks_text());
  return path;
}

// Tanks written in the run's folder and chosen from the open dialog; its path.
std::string tanks_from_dialog(testing::ModuleRun& run) {
  const std::string path = (run.dir / "tanks.uawatch.yaml").string();
  korv_test::write_file(path, tanks_text());
  auto dialogs = std::make_shared<testing::ScriptedDialogs>();
  dialogs->answers = {path};
  run.module->flows().dialogs = dialogs;
  run.module->queued_actions().push_back(action::OpenWatchList{});
  return path;
}

// A list opened while no server is connected is read for its page alone and not subscribed,
// with the reason; one read so while a server connected is read again, whole, and subscribes.
TEST(FlowsModulePageActions, AWatchListReadWithoutAServerIsReadWholeOnceOneConnects) {
  testing::ModuleRun run;
  const std::string path = tanks_from_dialog(run);
  ASSERT_TRUE(run.frames_until([&] {
    const auto& jobs = run.module->flows().watch_jobs;
    return !jobs.empty() || run.noticed("Not subscribed");
  })) << run.notices();
  for (const WatchJob& job : run.module->flows().watch_jobs) {
    if (const auto* open = std::get_if<WatchOpenJob>(&job)) {
      EXPECT_FALSE(open->whole);
    }
  }
  ASSERT_TRUE(run.frames_until([&] { return run.noticed("Not subscribed"); })) << run.notices();
  EXPECT_NE(run.notices().find("No server is connected. Connect to one, then open the file again."), std::string::npos)
      << run.notices();
  ASSERT_TRUE(run.module->flows().watch_pages.contains(path));
  EXPECT_TRUE(run.module->flows().watch_pages.at(path).list.has_value());
  EXPECT_EQ(run.opened_pages(), std::vector<Page>{WatchListPage{path}});

  ASSERT_TRUE(run.connect()) << run.server.output();
  ASSERT_TRUE(details_read(run, run.module->link().sessions.at(0).conn));
  start_watch_open_job(run.module->flows(), path, {}, true, false);
  ASSERT_TRUE(run.frames_until([&] { return run.noticed("1 of 3 items did not resolve"); })) << run.notices();
  ASSERT_TRUE(run.frames_until(
      [&] { return !testing::log_lines(run.log, "request", "CreateSubscription").empty(); }))
      << run.notices();
  EXPECT_EQ(run.module->flows().watch_pages.at(path).opened_on, "line1");
}

TEST(FlowsModulePageActions, AWatchListOpenedIsKeptBySessionAndPage) {
  testing::ModuleRun run;
  ASSERT_TRUE(run.connect()) << run.server.output();
  LiveLink& link = run.module->link();
  const ConnId conn = link.sessions.at(0).conn;
  ASSERT_TRUE(run.frames_until([&] {
    const SessionDrive* drive = run.module->session_drive(conn);
    return drive != nullptr && drive->phase == DetailsPhase::Done;
  }));

  const std::string path = tanks_from_dialog(run);
  ASSERT_TRUE(run.frames_until([&] { return run.noticed("1 of 3 items did not resolve"); })) << run.notices();

  // The live model names the server's namespaces the page resolves against.
  const LiveConnection* line1 = find_connection(run.module->live_model(), "line1");
  ASSERT_NE(line1, nullptr);
  ASSERT_TRUE(line1->namespaces);
  EXPECT_GE(line1->namespaces->size(), 3u);

  // The page's state: the list, the text read and the opening's status.
  ASSERT_TRUE(run.module->flows().watch_pages.contains(path));
  const views::WatchPageInput& page = run.module->flows().watch_pages.at(path);
  ASSERT_TRUE(page.list.has_value()) << page.list.error();
  EXPECT_EQ(page.list->size(), 3u);
  EXPECT_EQ(page.file_text, tanks_text());
  EXPECT_EQ(page.opened_on, "line1");
  EXPECT_EQ(page.server_name, "Line 1 bench");
  EXPECT_EQ(page.total, 3u);
  EXPECT_EQ(page.resolved, 2u);
  ASSERT_EQ(page.not_resolved.size(), 1u);
  EXPECT_EQ(page.not_resolved[0].second, "namespace urn:x is not in this server's NamespaceArray");

  // The session keeps it as a saved subscription, labels and deadbands waiting in the flows.
  const SessionDrive* drive = run.module->session_drive(conn);
  ASSERT_NE(drive, nullptr);
  ASSERT_EQ(drive->saved.size(), 1u);
  EXPECT_EQ(drive->saved[0].name, "Tanks");
  EXPECT_EQ(drive->saved[0].publishing_ms, 500);
  ASSERT_EQ(drive->saved[0].items.size(), 2u);
  const NodeId setpoint = NodeId::string(2, "Line1.P101.Setpoint");
  EXPECT_EQ(drive->saved[0].items[1].node, setpoint);
  EXPECT_EQ(drive->saved[0].items[1].label, "");
  EXPECT_EQ(drive->saved[0].items[1].sampling_ms, -1);
  EXPECT_EQ(drive->saved[0].items[1].queue_size, 2u);
  const auto& settings = run.module->flows().watch_settings;
  ASSERT_EQ(settings.size(), 1u);
  // Speed and Setpoint took the subscription's first two handles, in the list's order.
  const WatchLabels& labels = settings.begin()->second.labels;
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels.of(labels.first()), std::nullopt);
  EXPECT_EQ(labels.of(ItemHandle{labels.first().value + 1}), "Setpoint");

  // The items' details are read again: Setpoint's unit, range and access arrive.
  ASSERT_TRUE(run.frames_until([&] {
    const LiveSession& session = link.sessions.at(0);
    auto it = session.node_details->nodes.find(setpoint);
    return it != session.node_details->nodes.end() && it->second.unit == "%";
  })) << nlohmann::json(testing::log_lines(run.log, "request", "Read")).dump();
  const NodeDetail& detail = link.sessions.at(0).node_details->nodes.at(setpoint);
  EXPECT_TRUE(detail.writable);
  EXPECT_EQ(detail.eu_range, (std::pair<double, double>{0, 100}));

  // Its page closed, the file's text and list go with it; opened again, the file is read
  // anew (an edit made meanwhile shows) and the page still tells what the opening found.
  run.module->tab_closed(page_panel(WatchListPage{path}));
  EXPECT_FALSE(run.module->flows().watch_pages.contains(path));
  const std::string edited = tanks_text() + "# checked on site\n";
  korv_test::write_file(path, edited);
  run.module->queued_actions().push_back(views::open_watch_file_action(path));
  ASSERT_TRUE(run.frames_until([&] { return run.module->flows().watch_pages.contains(path); }));
  const views::WatchPageInput& again = run.module->flows().watch_pages.at(path);
  EXPECT_EQ(again.file_text, edited);
  EXPECT_EQ(again.opened_on, "line1");
  EXPECT_EQ(again.server_name, "Line 1 bench");
  EXPECT_EQ(again.resolved, 2u);
  ASSERT_EQ(again.not_resolved.size(), 1u);
  EXPECT_EQ(again.not_resolved[0].second, "namespace urn:x is not in this server's NamespaceArray");
}

TEST(FlowsModulePageActions, OpenTargetsShowTheirPagesWithoutSubscribing) {
  testing::ModuleRun run;
  const std::string path = connected_with_tanks_file(run);
  ASSERT_FALSE(path.empty()) << run.server.output();
  const std::size_t creates = testing::log_lines(run.log, "request", "CreateSubscription").size();

  // A watch-list file not open yet: its page opens and the file is read for it, remembered.
  run.module->queued_actions().push_back(views::open_watch_file_action(path));
  ASSERT_TRUE(run.frames_until([&] { return run.module->flows().watch_pages.contains(path); }));
  const views::WatchPageInput& page = run.module->flows().watch_pages.at(path);
  ASSERT_TRUE(page.list.has_value()) << page.list.error();
  EXPECT_EQ(page.file_text, tanks_text());
  EXPECT_FALSE(page.opened_on);
  EXPECT_EQ(run.module->recent_watch().order, std::vector<std::string>{path});
  EXPECT_EQ(run.module->flows().watch_folder, run.dir.path());
  // A node of the connection: its page, named by the NodeId's own text.
  SubscriptionRow speed;
  speed.node = NodeId::string(2, "Line1.P101.Speed");
  run.module->queued_actions().push_back(views::open_node_action(speed, "line1"));
  action::OpenTarget bad;
  bad.connection = std::string("line1");
  bad.target = "ns=2;x=1";
  run.module->queued_actions().push_back(bad);
  for (int i = 0; i < 5; ++i) run.frame();
  EXPECT_EQ(run.opened_pages(), (std::vector<Page>{WatchListPage{path}, NodePage{"line1", "ns=2;s=Line1.P101.Speed"}}));
  EXPECT_TRUE(run.noticed("Cannot open the node")) << run.notices();
  // Opened again, the kept page shows without another read; nothing was subscribed.
  run.module->queued_actions().push_back(views::open_watch_file_action(path));
  run.frame();
  EXPECT_TRUE(run.module->flows().watch_jobs.empty());
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(testing::log_lines(run.log, "request", "CreateSubscription").size(), creates);

  // The open dialog starts in the folder of the most recent list.
  auto dialogs = std::make_shared<testing::ScriptedDialogs>();
  run.module->flows().dialogs = dialogs;
  run.module->queued_actions().push_back(action::OpenWatchList{});
  ASSERT_TRUE(run.frames_until([&] {
    std::lock_guard lock(dialogs->mutex);
    return !dialogs->asked.empty();
  }));
  std::lock_guard lock(dialogs->mutex);
  EXPECT_EQ(dialogs->asked[0].title, "Open watch list");
  EXPECT_EQ(dialogs->asked[0].start_folder, run.dir.path());
}

TEST(FlowsModulePageActions, TheItemsCsvIsWrittenAndAnAddedSuffixNeverReplacesAFile) {
  testing::ModuleRun run;
  korv_test::write_file(run.dir / "items.csv", "old\n");
  auto dialogs = std::make_shared<testing::ScriptedDialogs>();
  dialogs->answers = {(run.dir / "items").string(), (run.dir / "fresh").string()};
  FlowsState& flows = run.module->flows();
  flows.dialogs = dialogs;
  korv::FileDialog dialog;
  dialog.title = "Export CSV";
  dialog.save = true;
  dialog.default_name = "pumps.csv";
  flows.items_dialog = korv::FileDialogJob::start(dialogs, dialog, {});
  const std::string csv = "display_name,value\nSpeed,1480\nSensor,0\n";
  flows.items_export = PreparedExport{csv, 2};
  ASSERT_TRUE(run.frames_until([&] { return run.noticed("Exported fresh.csv"); })) << run.notices();
  EXPECT_NE(run.notices().find("Exported fresh.csv / 2 rows"), std::string::npos) << run.notices();
  EXPECT_EQ(korv_test::read_file(run.dir / "fresh.csv"), csv);
  // "items" beside items.csv: the dialog was asked again on items.csv, which stays as it was.
  EXPECT_EQ(korv_test::read_file(run.dir / "items.csv"), "old\n");
  std::lock_guard lock(dialogs->mutex);
  ASSERT_EQ(dialogs->asked.size(), 2u);
  EXPECT_EQ(dialogs->asked[1].default_name, "items.csv");
  EXPECT_EQ(dialogs->asked[1].start_folder, run.dir.path());
}

TEST(FlowsModulePageActions, AWatchListThatDoesNotParseKeepsItsTextAndError) {
  testing::ModuleRun run;
  const std::string path = (run.dir / "broken.uawatch.yaml").string();
  const std::string text = tanks_text() + "  - label: no node\n";
  korv_test::write_file(path, text);
  run.module->queued_actions().push_back(views::open_watch_file_action(path));
  ASSERT_TRUE(run.frames_until([&] { return run.noticed("Cannot open the watch list"); })) << run.notices();
  ASSERT_TRUE(run.module->flows().watch_pages.contains(path));
  const views::WatchPageInput& page = run.module->flows().watch_pages.at(path);
  ASSERT_FALSE(page.list.has_value());
  EXPECT_EQ(page.list.error(), path + ": line 15: `node` is missing");
  EXPECT_EQ(page.file_text, text);
  EXPECT_FALSE(page.opened_on);
}

// Tanks opened from its file, then saved again through the action the page sends: the file
// keeps the engine's counts, each item's label and queue size, and opens back on the server.
TEST(FlowsModulePageActions, ASubscriptionSavedAsAWatchListOpensBack) {
  testing::ModuleRun run;
  const std::string path = connected_with_tanks_file(run);
  ASSERT_FALSE(path.empty()) << run.server.output();
  const ConnId conn = run.module->link().sessions.at(0).conn;
  auto dialogs = std::make_shared<testing::ScriptedDialogs>();
  run.module->flows().dialogs = dialogs;
  dialogs->answers = {path};
  run.module->queued_actions().push_back(action::OpenWatchList{});
  ASSERT_TRUE(run.frames_until([&] { return run.noticed("1 of 3 items did not resolve"); })) << run.notices();

  // The Tanks subscription once the server revised it and its two items.
  std::uint32_t tanks = 0;
  std::optional<std::uint32_t> keep_alive, lifetime;
  std::string server_uri;
  LinkFlowEngine engine(run.module->link());
  ASSERT_TRUE(run.frames_until([&] {
    const LiveConnection* c = find_connection(run.module->live_model(), "line1");
    if (c == nullptr) return false;
    // The rows' names come from a read of each node's DisplayName that may land after the
    // items: the saved labels are what the rows show, so wait for the names too.
    for (const SubscriptionModel& s : c->subscriptions)
      if (s.name == "Tanks" && s.rows.size() == 2 &&
          std::any_of(s.rows.begin(), s.rows.end(), [](const SubscriptionRow& r) { return r.display_name == "Setpoint"; }))
        tanks = s.id;
    bool revised = false;
    engine.read([&](const EngineModel& m) {
      const ConnectionRecord* record = m.find(conn);
      const SubscriptionRecord* sub = record ? record->find_subscription(SubId{tanks}) : nullptr;
      if (sub == nullptr || sub->items.size() != 2 || !sub->revised_keep_alive) return;
      revised = std::all_of(sub->items.begin(), sub->items.end(), [](const ItemRecord& i) { return i.revised.has_value(); });
      keep_alive = sub->revised_keep_alive;
      if (record->namespaces.size() > 1) server_uri = record->namespaces[1];
      lifetime = sub->revised_lifetime ? sub->revised_lifetime : sub->requested_lifetime;
    });
    return tanks != 0 && revised;
  })) << run.notices();

  const std::string saved = (run.dir / "tanks-again.uawatch.yaml").string();
  dialogs->answers = {saved};
  run.module->queued_actions().push_back(views::save_watch_list_action("line1", tanks));
  ASSERT_TRUE(run.frames_until([&] { return run.noticed("Saved tanks-again.uawatch.yaml"); })) << run.notices();
  {
    std::lock_guard lock(dialogs->mutex);
    ASSERT_EQ(dialogs->asked.size(), 2u);
    EXPECT_EQ(dialogs->asked[1].title, "Save as watch list");
    EXPECT_EQ(dialogs->asked[1].default_name, "tanks.uawatch.yaml");
  }
  auto list = read_watch_list_text(saved);
  ASSERT_TRUE(list) << list.error();
  EXPECT_EQ(list->application_uri, server_uri);
  EXPECT_FALSE(server_uri.empty());
  EXPECT_EQ(list->subscription.name, "Tanks");
  EXPECT_EQ(list->subscription.keep_alive_count, keep_alive);
  EXPECT_EQ(list->subscription.lifetime_count, lifetime);
  EXPECT_TRUE(list->subscription.keep_alive_count) << korv_test::read_file(saved);
  ASSERT_EQ(list->items.size(), 2u) << korv_test::read_file(saved);
  EXPECT_EQ(list->items[1].label, "Setpoint");
  for (const WatchItem& item : list->items) {
    EXPECT_EQ(item.queue_size, 2u);
    EXPECT_TRUE(item.sampling_ms) << korv_test::read_file(saved);
  }

  // Opened again, every item resolves on the server it was saved from.
  dialogs->answers = {saved};
  run.module->queued_actions().push_back(action::OpenWatchList{});
  ASSERT_TRUE(run.frames_until([&] { return run.noticed("Opened tanks-again.uawatch.yaml"); })) << run.notices();
}

}  // namespace
}  // namespace opc::ui
