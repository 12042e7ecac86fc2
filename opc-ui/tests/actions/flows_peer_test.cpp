// The flows against node-opcua's --workbench plant through the real engine: writes read back
// and judged, method calls, history page by page with its releases, the processed read beside
// node-opcua's own client, the CSV export read by Python, a watch list subscribed and saved,
// and Read now and a publishing change.
#include <mutex>
#include <sstream>

#include "flows_peer.hpp"
#include "module_run.hpp"
#include "views/history/history_flow.hpp"
#include "actions/export_paths.hpp"
#include "model/flows.hpp"
#include "watch/watch_open.hpp"
#include "views/node/write_call_flow.hpp"

namespace opc::ui {
namespace {

using testing::WorkbenchRun;
using namespace std::chrono_literals;

// The plant's nodes have string ids in namespace 2: plant("Line1.P101.Level") is the node written
// as ns=2;s=Line1.P101.Level.
NodeId plant(std::string id) { return NodeId::string(2, std::move(id)); }

template <std::size_t I, class T>
VariantValue scalar(T v) {
  return VariantValue::scalar(WireValue::make<I>(v));
}

// Drives the write and call flow without a user interface: a test puts work into state, and each
// frame() moves it on by one step of the flow. The engine member wraps link, which belongs to the
// base class and so exists before it.
struct WriteCallRun : WorkbenchRun {
  WriteCallState state;
  LinkFlowEngine engine{link};
  void frame() { write_call_flow(state, engine, std::chrono::steady_clock::now(), 0); }
  // Writes one variable below Line1.P101 and returns the last notice the flow raised. The result
  // is empty both when the write does not finish in time and when it finishes without a notice.
  std::optional<FrontEndNotice> write(std::string name, VariantValue value, std::optional<std::string> range = {}) {
    WriteRecord r;
    r.connection = "line1";
    r.node = plant("Line1.P101." + name);
    r.connection_name = "Line 1 bench";
    r.display_name = name;
    r.read_back = true;
    // The text has to be made before the next line moves the value away.
    r.typed_value = value_text(value);
    r.value = std::move(value);
    r.index_range = std::move(range);
    // The record starts as already confirmed, so the flow sends it without waiting for a user's
    // answer.
    r.state = WriteState::Confirmed;
    state.pending_write = std::move(r);
    // Notices of earlier writes must go, or back() could return one that does not belong to this
    // write.
    state.notices.clear();
    if (!frames_until([&] { frame(); }, [&] { return state.pending_write->state == WriteState::Finished; }))
      return std::nullopt;
    return state.notices.empty() ? std::nullopt : std::optional(state.notices.back());
  }
};

TEST(FlowsPeer, WritesAreReadBackAndJudged) {
  WriteCallRun run;
  ASSERT_TRUE(run.connect()) << run.server.output();
  auto verified = run.write("Setpoint", scalar<WireValue::Double>(42.0));
  ASSERT_TRUE(verified);
  EXPECT_EQ(verified->title, "Setpoint written and verified");
  EXPECT_EQ(run.log("detail", "Write").size(), 1u);
  auto clamped = run.write("Clamped", scalar<WireValue::Double>(80.0));
  ASSERT_TRUE(clamped);
  // The server takes 80 but holds 50, so the write itself succeeds and only the read-back shows
  // the difference. The notice gives the value read, not the one sent.
  EXPECT_EQ(clamped->title, "Clamped written, read back as 50.00");

  // 6 is OPC UA's type id for Int32 and must agree with the elements. There are three of them
  // because the range "2:4" includes both ends: indexes 2, 3 and 4.
  VariantArray values{6, std::vector<WireValue>{WireValue::make<WireValue::Int32>(7), WireValue::make<WireValue::Int32>(8),
                                                WireValue::make<WireValue::Int32>(9)},
                      std::nullopt};
  ASSERT_TRUE(run.write("Arr", VariantValue::array(values), "2:4"));
  const auto writes = run.log("detail", "Write");
  // Setpoint, Clamped and Arr make three writes in the log, so index 2 below is the array's.
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[2]["writes"][0]["indexRange"], "2:4");

  const TargetKey user_ro{"line1", plant("Line1.P101.UserRO")};
  // Asks for the node's write attributes alone, without writing. The check below uses at(), which
  // relies on the first frame having made an entry for this key.
  run.state.write_target_requests = {user_ro};
  ASSERT_TRUE(run.frames_until([&] { run.frame(); },
                               [&] { return !std::holds_alternative<WriteTargetPending>(run.state.write_targets.at(user_ro)); }));
  const auto* ready = std::get_if<WriteTargetReady>(&run.state.write_targets.at(user_ro));
  ASSERT_NE(ready, nullptr);
  // Bit value 2 is CurrentWrite in an OPC UA access level: the node can be written in general, but
  // not by this session's user.
  EXPECT_TRUE(ready->info.access_level & 2);
  EXPECT_FALSE(ready->info.user_access_level & 2);
  // Numeric id 11 in namespace 0 is the standard Double type.
  EXPECT_EQ(ready->info.data_type, NodeId::numeric(0, 11));
}

TEST(FlowsPeer, MethodsAreCalled) {
  WriteCallRun run;
  ASSERT_TRUE(run.connect()) << run.server.output();
  // Queues a call on the form kept under the method's node, with Line1.P101 as the object, and
  // runs frames until the flow clears calling. The wait's result is dropped, so a timeout shows up
  // in the checks on last_result that follow.
  auto call = [&](std::string method, std::vector<VariantValue> inputs) -> CallForm& {
    CallForm& form = run.state.call_forms[{"line1", plant("Line1.P101." + method)}];
    form.method_name = method;
    form.connection_name = "Line 1 bench";
    form.queued = CallRequest{plant("Line1.P101"), std::move(inputs)};
    form.calling = true;
    run.frames_until([&] { run.frame(); }, [&] { return !form.calling; });
    return form;
  };
  CallForm& add = call("Add", {scalar<WireValue::Int32>(2), scalar<WireValue::Int32>(3)});
  ASSERT_TRUE(add.last_result);
  EXPECT_EQ(add.last_result->outputs, std::vector<VariantValue>{scalar<WireValue::Int32>(5)});
  EXPECT_EQ(run.state.notices.back().title, "Add called");
  CallForm& refuse = call("Refuse", {scalar<WireValue::Int32>(1)});
  // A refusal is an answer too: last_result is set, and the status name goes into the notice's
  // text.
  ASSERT_TRUE(refuse.last_result);
  EXPECT_EQ(run.state.notices.back().title, "Refuse refused");
  EXPECT_EQ(run.state.notices.back().text, "Bad_InvalidArgument");
  const auto calls = run.log("detail", "Call");
  ASSERT_EQ(calls.size(), 2u);
  // Add was called first, so calls[0] holds its inputs, in the order they were given.
  EXPECT_EQ(calls[0]["calls"][0]["inputs"], nlohmann::json::parse("[2, 3]"));
}

// Answers at once with the same path each time, so an export runs through without a window and is
// never cancelled.
struct FixedDialog : korv::FileDialogRunner {
  std::string answer;
  korv::FileDialogResult run(const korv::FileDialog&) override { return std::optional<std::string>(answer); }
};

TEST(FlowsPeer, HistoryPagesReleasesProcessedAndCsv) {
  WorkbenchRun run;
  ASSERT_TRUE(run.connect()) << run.server.output();
  // "level FIRST LAST": the stored values' first and last times.
  std::string first_iso, last_iso;
  {
    std::istringstream out(run.server.output());
    std::string line;
    while (std::getline(out, line)) {
      // Six characters are cut off, the length of "level ". Should several lines start that way,
      // the last one counts.
      if (line.starts_with("level ")) std::istringstream(line.substr(6)) >> first_iso >> last_iso;
    }
  }
  ASSERT_FALSE(last_iso.empty()) << run.server.output();

  LinkFlowEngine engine(run.link);
  HistoryFlow flow;
  auto dialog = std::make_shared<FixedDialog>();
  // The path has no suffix; the export adds it, which is why level.csv is expected later on.
  dialog->answer = (run.dir / "level").string();
  ExportAccess access{dialog, [] {}};
  std::vector<std::string> open = {"line1"};
  // open is captured by reference, so clearing it later tells the flow, on its next frame, that
  // the connection's last History page has closed.
  auto frame = [&] { run_history_flow(flow, &engine, open, access, std::chrono::steady_clock::now()); };
  const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
  // The range runs from one hour back (3,600,000 ms) to one minute ahead of the local clock, with
  // pages of 1000 values.
  const HistoryQuery raw{"ns=2;s=Line1.P101.Level", plant("Line1.P101.Level"),
                         HistoryRaw{testing::ticks_of_ms(now_ms - 3600000), testing::ticks_of_ms(now_ms + 60000), 1000, false}};
  // This refers to the entry inside the flow and can be used only while the flow keeps it. The
  // entry goes when the page closes at the end of the test.
  HistoryState& state = flow.states["line1"];
  // An old result counts as settled as well. Setting pending and waiting still works because
  // frames_until runs a frame before its first check, so the flow takes up the query first.
  auto settled = [&] { return state.result && !std::holds_alternative<HistoryReading>(state.result->status); };

  state.pending = raw;
  ASSERT_TRUE(run.frames_until(frame, settled));
  ASSERT_EQ(state.result->samples.size(), 1000u);
  ASSERT_TRUE(state.result->cursor);
  // A new query gives the held point back before it reads again.
  state.pending = raw;
  ASSERT_TRUE(run.frames_until(frame, settled));
  {
    const auto reads = run.log("detail", "HistoryRead");
    // The three reads are the first page, the release of its continuation point, and the first
    // page again.
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_TRUE(reads[1]["release"].get<bool>());
    EXPECT_EQ(reads[1]["continuationPoints"], 1);
    EXPECT_FALSE(reads[2]["release"].get<bool>());
    EXPECT_EQ(reads[2]["numValuesPerNode"], 1000);
  }
  std::vector<std::size_t> sizes = {state.result->samples.size()};
  while (state.result->cursor) {
    state.next_requested = true;
    // Pages are appended to the samples. The growing count is what shows that the next page has
    // arrived, since settled() alone may still hold from the page before.
    ASSERT_TRUE(run.frames_until(frame, [&] { return settled() && state.result->samples.size() > sizes.back(); }));
    sizes.push_back(state.result->samples.size());
  }
  // The last page brings 500 values and no cursor, which ends the loop: 1000, then 2000, then
  // 2500.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{1000, 2000, 2500}));

  // The CSV, written through the dialog's answer, read back by Python's csv.
  state.export_requested = true;
  ASSERT_TRUE(run.frames_until(frame, [&] { return !flow.notices.empty(); }));
  // The row count covers all pages read so far, not just the last one.
  EXPECT_EQ(flow.notices[0], (FrontEndNotice{"Exported level.csv", "2500 rows", "download"}));
  const auto rows = korv_test::run_capture(
      {"/usr/bin/python3", "-c",
       "import csv,sys;r=list(csv.reader(open(sys.argv[1],newline='')));"
       "assert r[0]==['source_timestamp','value','status_code','status'];print(len(r)-1)",
       (run.dir / "level.csv").string()});
  // Python subtracts the header row, so 2501 lines in the file print as 2500.
  EXPECT_EQ(rows.out, "2500\n") << rows.err;

  // Processed: the Average over 5 min as node-opcua's own client reads it.
  const auto parse_iso = [](const std::string& iso) {
    std::tm tm{};
    int ms = 0;
    // The fraction is read as a whole number and used as milliseconds, so the times need exactly
    // three digits there: ".250Z" gives 250.
    std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                &tm.tm_sec, &ms);
    // A tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2. timegm then
    // takes the fields as UTC, whatever the local time zone.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return static_cast<std::int64_t>(timegm(&tm)) * 1000 + ms;
  };
  const std::int64_t first = parse_iso(first_iso), last = parse_iso(last_iso);
  // 300000 ms is the five-minute interval. Start, end and interval must equal those given to the
  // reference client below, or the averages would cover different stretches of time.
  state.pending = HistoryQuery{"ns=2;s=Line1.P101.Level", plant("Line1.P101.Level"),
                               HistoryProcessed{testing::ticks_of_ms(first), testing::ticks_of_ms(last), 300000,
                                                Aggregate::Average}};
  ASSERT_TRUE(run.frames_until(frame, settled));
  ASSERT_TRUE(std::holds_alternative<HistoryDone>(state.result->status))
      << std::get<HistoryFailed>(state.result->status).text;
  const auto reference = korv_test::run_capture({korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/ua-history.mjs",
                                                 run.server.url(), "ns=2;s=Line1.P101.Level", first_iso, last_iso,
                                                 "Average", "300000"});
  // The JSON line (node-opcua may warn on the same output before it).
  std::string json_line;
  {
    std::istringstream lines(reference.out);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.starts_with("{")) json_line = line;
    }
  }
  // With exceptions turned off, bad or empty text gives a discarded value, so the next check can
  // print the client's output instead of the test ending in a throw.
  const auto expected = nlohmann::json::parse(json_line, nullptr, false);
  ASSERT_FALSE(expected.is_discarded()) << reference.out << reference.err;
  // Intervals without a number are left out on both sides, and the rest are compared by position.
  // The sizes are asserted first so that the loop cannot run past the shorter list.
  std::vector<double> theirs, ours;
  for (const auto& v : expected["values"]) {
    if (v["value"].is_number()) theirs.push_back(v["value"].get<double>());
  }
  for (const auto& s : state.result->samples) {
    if (s.number) ours.push_back(*s.number);
  }
  ASSERT_FALSE(theirs.empty());
  ASSERT_EQ(ours.size(), theirs.size());
  for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_DOUBLE_EQ(ours[i], theirs[i]) << i;

  // A raw read that holds a point, then the last History page closes: the point is given back.
  state.pending = raw;
  ASSERT_TRUE(run.frames_until(frame, settled));
  ASSERT_TRUE(state.result->cursor);
  // Counted before the page closes, so that the wait below can tell the release from the reads
  // already logged.
  const std::size_t before = run.log("detail", "HistoryRead").size();
  open.clear();
  // One frame is enough: it drops the state at once and posts the release. No frames run
  // afterwards, so the release does not depend on the flow still being driven.
  frame();
  EXPECT_FALSE(flow.states.contains("line1"));
  ASSERT_TRUE(korv_test::wait_until([&] { return run.log("detail", "HistoryRead").size() > before; }, 10s));
  const auto last_read = run.log("detail", "HistoryRead").back();
  EXPECT_TRUE(last_read["release"].get<bool>());
  EXPECT_EQ(last_read["continuationPoints"], 1);
}

TEST(FlowsPeer, WatchListReadNowAndModify) {
  WorkbenchRun run;
  ASSERT_TRUE(run.connect()) << run.server.output();
  LinkFlowEngine engine(run.link);
  std::vector<std::string> namespaces;
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        // The names are copied out because the model is only at hand inside the reader. Three are
        // needed, as the list below uses indexes 1 and 2.
        engine.read([&](const EngineModel& m) { namespaces = m.find(run.conn)->namespaces; });
        return namespaces.size() >= 3;
      },
      10s));
  // The alias "plant" stands for the server's own namespace 2, so the first two items resolve. The
  // third names a namespace the server does not have and stays unresolved on purpose.
  const std::string text =
      "version: 1\n"
      "server:\n"
      "  applicationUri: " + namespaces[1] + "\n"
      "namespaces:\n"
      "  plant: " + namespaces[2] + "\n"
      "subscription:\n"
      "  name: Tanks\n"
      "  publishingInterval: 500ms\n"
      "  keepAliveCount: 20\n"
      "items:\n"
      "  - node: plant:s=Line1.P101.Speed\n"
      "  - node: plant:s=Line1.P101.Setpoint\n"
      "    label: Setpoint\n"
      "  - node: nsu=urn:x;s=Nowhere\n";
  auto list = parse_watch_list_text(text);
  ASSERT_TRUE(list) << list.error().text();
  std::vector<WatchServer> servers;
  for (const auto& c : run.cache.model.connections) servers.push_back({c.id, c.name, "", c.state == StateCode::Connected});
  const WatchOpened opened = open_watch_list(*list, servers, std::nullopt, &engine, "Line 1 bench");
  ASSERT_FALSE(opened.reason) << *opened.reason;
  ASSERT_TRUE(opened.subscription);
  EXPECT_EQ(watch_open_notice("/d/tanks.uawatch.yaml", *list, opened)->title, "1 of 3 items did not resolve");
  ASSERT_TRUE(korv_test::wait_until([&] { return !run.log("request", "CreateMonitoredItems").empty(); }, 10s));
  const auto create = run.log("request", "CreateSubscription").back();
  EXPECT_EQ(create["keepalive"], 20);
  // The list gives no lifetime count. 100 is five times its keep-alive count of 20; OPC UA asks
  // for at least three times.
  EXPECT_EQ(create["lifetime"], 100);
  const auto items = run.log("request", "CreateMonitoredItems").back()["items"];
  // Only the resolved items are sent to the server; the third is reported in the notice and does
  // not stop the other two.
  ASSERT_EQ(items.size(), 2u);
  for (const auto& item : items) {
    // A sampling interval of -1 asks the server to sample at the subscription's publishing
    // interval.
    EXPECT_EQ(item["sampling"], -1);
    EXPECT_EQ(item["queue"], 2);
  }
  // Saved as "tanks": tanks.uawatch.yaml, read by PyYAML.
  const ChosenPath chosen = with_watch_extension(run.dir / "tanks");
  // The list itself is saved, not the live subscription, so the file keeps all three items, the
  // unresolved one included.
  ASSERT_TRUE(save_watch_list(chosen.path, *list));
  const auto yaml = korv_test::run_capture(
      {"/usr/bin/python3", "-c", "import yaml,sys;d=yaml.safe_load(open(sys.argv[1]));assert len(d['items'])==3;print('ok')",
       chosen.path.string()});
  EXPECT_EQ(yaml.out, "ok\n") << yaml.err;
  EXPECT_EQ(watch_saved_notice(chosen.path.string(), *list).title, "Saved tanks.uawatch.yaml");

  // Read now on the two items, then a publishing change.
  FlowsState flows;
  std::vector<std::uint32_t> handles;
  std::vector<NodeId> nodes;
  // The two lists go together by index: the handle and the node at one position belong to the same
  // item.
  for (const auto& i : opened.items) {
    handles.push_back(i.handle.value);
    nodes.push_back(i.node);
  }
  start_read_now(flows, engine, "line1", run.conn, opened.subscription->value, handles, nodes,
                 std::chrono::steady_clock::now());
  NoticeList notices;
  ASSERT_TRUE(run.frames_until(
      [&] {
        engine.read([&](const EngineModel& m) {
          // A poll that has its answer adds its notice and is taken off the list, so an empty
          // reads means that the read is over.
          poll_all(flows.reads, [&](PendingRead& p) { return poll_read_now(p, m, notices, flows.read_now); });
        });
      },
      [&] { return flows.reads.empty(); }));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].title.starts_with("Read 2 values in ")) << notices[0].title;
  EXPECT_EQ(flows.read_now.at(0).rows.size(), 2u);
  // A maxAge of 0 asks the server for a new value from the source instead of a cached one.
  EXPECT_EQ(run.log("detail", "Read").back()["maxAge"], 0);
  // One Value per item, in the items' order: each row is its own node's.
  const nlohmann::json read = run.log("request", "Read").back();
  EXPECT_EQ(read["attributes"], nlohmann::json::array({13, 13})) << read.dump();
  ASSERT_EQ(read["nodes"].size(), 2u) << read.dump();
  EXPECT_NE(read["nodes"][0], read["nodes"][1]) << read.dump();

  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        bool active = false;
        engine.read([&](const EngineModel& m) {
          // The revised interval appears once the server has answered the creation. The change
          // below has to wait for that, as it needs a subscription the server already knows.
          const auto* s = m.find(run.conn)->find_subscription(*opened.subscription);
          active = s != nullptr && s->revised_publishing_ms.has_value();
        });
        return active;
      },
      10s));
  // 250 ms replaces the 500 ms given in the list.
  start_modify_subscription(flows, engine, "Tanks", run.conn, *opened.subscription, 250);
  // The read's notice must go first, or the count of one below would be wrong.
  notices.clear();
  ASSERT_TRUE(run.frames_until(
      [&] {
        engine.read([&](const EngineModel& m) {
          poll_all(flows.modifies, [&](PendingModify& p) { return poll_modify_subscription(p, m, notices); });
        });
      },
      [&] { return flows.modifies.empty(); }));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].title.starts_with("Publishing interval")) << notices[0].title << " " << notices[0].text;
}

}  // namespace
}  // namespace opc::ui

namespace opc::ui {
namespace {

using testing::ScriptedDialogs;

TEST(FlowsPeer, AWatchListOpensAndSavesThroughTheFrontEnd) {
  testing::ModuleRun run;
  ASSERT_TRUE(run.connect()) << run.server.output();
  std::vector<std::string> namespaces;
  ASSERT_TRUE(run.frames_until([&] {
    run.module->link().engine.state()->read([&](const EngineModel& m, std::uint64_t) {
      namespaces = m.connections.at(0).namespaces;
    });
    return namespaces.size() >= 3;
  }));
  korv_test::write_file(run.dir / "tanks.uawatch.yaml",
                        "version: 1\nserver:\n  applicationUri: " + namespaces[1] + "\nnamespaces:\n  plant: " + namespaces[2] +
                            "\nsubscription:\n  name: Tanks\n  publishingInterval: 500ms\n  keepAliveCount: 20\n"
                            "items:\n  - node: plant:s=Line1.P101.Speed\n  - node: plant:s=Line1.P101.Setpoint\n"
                            "  - node: nsu=urn:x;s=Nowhere\n");
  auto dialogs = std::make_shared<ScriptedDialogs>();
  // The scripted dialogs hand out their answers in order, one for each dialog that is opened.
  dialogs->answers = {(run.dir / "tanks.uawatch.yaml").string()};
  run.module->flows().dialogs = dialogs;
  run.module->queued_actions().push_back(action::OpenWatchList{});
  ASSERT_TRUE(run.frames_until([&] { return run.noticed("1 of 3 items did not resolve"); }, 10s)) << run.notices();
  const auto& tabs = run.module->tabs().tabs;
  ASSERT_GE(tabs.size(), 2u);
  EXPECT_EQ(tabs[tabs.size() - 2], Page{WatchListPage{(run.dir / "tanks.uawatch.yaml").string()}});
  // sub points into the tab list and is used to the end of the test, so nothing below may open or
  // close a tab.
  const auto* sub = std::get_if<SubscriptionPage>(&tabs.back());
  ASSERT_NE(sub, nullptr);

  // Saved as "saved": the suffix is added; the name "tanks" beside tanks.uawatch.yaml is asked
  // about again instead of replacing it.
  ASSERT_TRUE(run.frames_until([&] {
    const LiveConnection* c = find_connection(run.module->live_model(), "line1");
    if (c == nullptr) return false;
    for (const auto& s : c->subscriptions) {
      // Two rows are the two resolved items. Saving takes its items from this live subscription,
      // so it must not start before both are there.
      if (s.id == sub->sub) return s.rows.size() == 2;
    }
    return false;
  })) << [&] {
    // This text is built only when the wait fails, and shows which subscriptions and row counts
    // the model had instead.
    std::string out;
    const LiveConnection* c = find_connection(run.module->live_model(), "line1");
    if (c == nullptr) return std::string("no connection");
    out += "namespaces " + std::to_string(c->namespaces ? c->namespaces->size() : 0) + "; wanted " +
           std::to_string(sub->sub) + ";";
    for (const auto& s : c->subscriptions) out += " " + std::to_string(s.id) + ":" + std::to_string(s.rows.size());
    return out + "\n" + run.notices();
  }();
  // "tanks" becomes tanks.uawatch.yaml, which exists, so a second dialog opens and takes "saved".
  // Both answers are needed for one save.
  dialogs->answers = {(run.dir / "tanks").string(), (run.dir / "saved").string()};
  action::SaveAsWatchList save;
  save.connection = std::string("line1");
  save.subscription = sub->sub;
  run.module->queued_actions().push_back(save);
  ASSERT_TRUE(run.frames_until([&] { return run.noticed("Saved saved.uawatch.yaml"); }, 10s)) << run.notices();
  EXPECT_EQ(dialogs->asked.back().default_name, "tanks.uawatch.yaml");
  // "Nowhere" is only in the file written at the start, so finding it shows that the refused name
  // did not replace that file.
  EXPECT_NE(korv_test::read_file(run.dir / "tanks.uawatch.yaml").find("Nowhere"), std::string::npos);
  const auto yaml = korv_test::run_capture(
      {"/usr/bin/python3", "-c", "import yaml,sys;d=yaml.safe_load(open(sys.argv[1]));print(len(d['items']))",
       (run.dir / "saved.uawatch.yaml").string()});
  // Two items and not three: the unresolved one never joined the subscription, so a list saved
  // from there does not have it.
  EXPECT_EQ(yaml.out, "2\n") << yaml.err;
}

}  // namespace
}  // namespace opc::ui
