// The subscriptions page of a live MQTT 5 session in the headless shell, against
// mosquitto whose dynamic-security plugin refuses secret/#: the grid's granted, shared and
// topics cells, the inspector's logged and rebuilt SUBSCRIBE, a matching topic opening the
// Topics page, and "Unsubscribe" reaching the broker and the connections file; and a scripted
// broker's refusal with a Reason String.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "korv_test/log_capture.hpp"
#include "korv_test/mosquitto.hpp"
#include "mqtt_app.hpp"
#include "views/page_key.hpp"
#include "views/page_state.hpp"

namespace {

using namespace mqtt_app_test;
namespace action = korv_test::action;
using mqtt::ui::PageKind;
using mqtt::ui::Sub;

// Substring search over the recorded text draws, giving the first record that holds `part`, or
// null. It suits lines with a part that changes from run to run, such as a number or a time in
// front of " · SUBACK". Callers use the result at once as a yes or no; the pointer leads into the
// recording and should not be kept across frames.
const vantry::DrawRecord* painted_with(std::string_view part) {
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.find(part) != std::string::npos) return &r;
  return nullptr;
}

// Anonymous clients may do anything but subscribe to secret/#.
std::string dynsec_config(const std::filesystem::path& folder) {
  // This runs inside the initializer of SubsPage::broker, before the broker object exists, so the
  // folder has to be made here.
  std::filesystem::create_directories(folder);
  const auto file = folder / "dynsec.json";
  // The stream is a temporary: it is flushed and closed at the end of this statement, before the
  // path goes into the broker's configuration. The defaults allow everything; the one deny rule
  // reaches clients without a user name through "anonymousGroup", whose only role refuses the
  // pattern secret/#.
  std::ofstream(file) << R"({
  "defaultACLAccess": {"publishClientSend": true, "publishClientReceive": true, "subscribe": true, "unsubscribe": true},
  "clients": [],
  "roles": [{"rolename": "no-secrets",
             "acls": [{"acltype": "subscribePattern", "topic": "secret/#", "priority": 0, "allow": false}]}],
  "groups": [{"groupname": "anonymous", "roles": [{"rolename": "no-secrets"}], "clients": []}],
  "anonymousGroup": "anonymous"
})";
  // allow_anonymous is needed because neither the app nor the mosquitto tools here send
  // credentials. The plugin path is absolute, so the broker can load it only where the module is
  // installed at that place.
  return fmt::format("allow_anonymous true\nplugin /usr/lib/x86_64-linux-gnu/mosquitto_dynamic_security.so\n"
                     "plugin_opt_config_file {}\n",
                     file.string());
}

// A connected session with its subscriptions page open, shared by three of the tests. `app` must
// stay declared before `broker`, whose initializer uses app.dir for its folder and its plugin
// file.
struct SubsPage {
  MqttApp app;
  korv_test::Mosquitto broker{app.dir / "broker", dynsec_config(app.dir / "broker")};
  // The checks are EXPECT because gtest's ASSERT macros cannot be used in a constructor. A failure
  // here is recorded but the test body still runs, so its own first wait then fails as well.
  SubsPage() {
    EXPECT_TRUE(broker.ready()) << broker.log();
    auto p = broker_profile("cold", "Cold store", broker.port(), "korvel-subs");
    // Four filters for four cases: plain, shared, $SYS at QoS 0, and one that the broker refuses.
    // The first two overlap on purpose, so a message on cold/a reaches the session once through id
    // 1 and once through id 2. The ids come back later as selected_id and in delivered_by.
    p.subs = {Sub{1, "cold/#", 1, false, false, 0, "every cold room"}, Sub{2, "$share/g1/cold/#", 1, false, false, 0, ""},
              Sub{3, "$SYS/#", 0, false, false, 0, ""}, Sub{4, "secret/#", 1, false, false, 0, ""}};
    app.save({p});
    app.start();
    app.h.app->queue(action::OpenTab{mqtt::ui::mqtt_page_key(PageKind::subs, "cold")});
    // No connect is asked for here; the wait covers the session coming up once the connection's
    // page has been opened.
    EXPECT_TRUE(app.frames_until([&] { return app.status("cold") == korv::ConnStatus::connected; })) << broker.log();
  }
  // Hands out a reference, so a test can change the selection by plain assignment and see it in
  // the next frames. std::get throws if the page state is of another kind.
  mqtt::ui::SubscriptionsViewState& state() {
    return std::get<mqtt::ui::SubscriptionsViewState>(app.mqtt->page_state("cold", PageKind::subs));
  }
  // The engine's rows: filter and state.
  std::vector<std::pair<std::string, mqtt::engine::SubscriptionState>> rows() {
    // The rows are copied out inside the callback, so nothing points into the shared model after
    // read() returns. Without a session the list is empty, which lets the callers' waits simply go
    // on.
    return app.mqtt->read([](const mqtt::engine::MqttSharedModel& m) {
      std::vector<std::pair<std::string, mqtt::engine::SubscriptionState>> out;
      if (const auto* s = mqtt::engine::find_session_by_id(m.sessions, "cold"))
        for (const auto& r : s->subscription_rows) out.emplace_back(r.filter, r.state);
      return out;
    });
  }
  void publish(const std::string& topic) {
    // At QoS 1 mosquitto_pub waits for the broker's acknowledgement before it exits. On return the
    // broker has the message, but the app may not have it yet, so callers still wait on the model
    // or the page.
    const auto r = korv_test::run_capture(
        {"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-t", topic, "-m", "4.5", "-q", "1"});
    EXPECT_TRUE(r.status.exited && r.status.code == 0) << r.err;
  }
  // The painted texts of the grid row whose filter cell is `filter`, left to right.
  std::vector<std::string> row_texts(std::string_view filter) {
    // Works from positions alone: it finds the filter's cell, then collects the texts painted on
    // the same line. The result is empty when no text equals `filter`, and callers check the size
    // before they index into it.
    std::vector<std::string> out;
    const vantry::DrawRecord* cell = nullptr;
    // The same filter may also be painted elsewhere on the page, so the leftmost exact match is
    // taken as the grid's cell.
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text == filter && (!cell || r.min.x < cell->min.x)) cell = &r;
    if (!cell) return out;
    // A text belongs to the row when its box crosses the middle of the filter cell, which
    // tolerates small differences in height and baseline between cells.
    const float mid = (cell->min.y + cell->max.y) / 2;
    std::vector<const vantry::DrawRecord*> line;
    // The horizontal window keeps out texts beside the grid. With the filter cell at x = 300 it
    // takes texts starting between 250 and 1070: the 50 to the left let in the id column. If
    // columns are moved or widened, these two numbers have to follow.
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.min.y < mid && r.max.y > mid && r.min.x > cell->min.x - 50 &&
          r.min.x < cell->min.x + 770)
        line.push_back(&r);
    // Sorting by x makes the index a column number whatever the drawing order was: 0 is the id, 3
    // the granted cell, 7 the share name, 8 the topics, 9 the messages per minute.
    std::sort(line.begin(), line.end(), [](const auto* a, const auto* b) { return a->min.x < b->min.x; });
    for (const auto* r : line) out.push_back(r->text);
    return out;
  }
};

TEST(MqttSubscriptionsLive, GrantedSharedRefusedAndTheInspector) {
  SubsPage page;
  ASSERT_TRUE(page.app.frames_until([&] {
    // The size is checked first because all_of is true for an empty list, which would end the wait
    // before the rows exist. Each row must have its answer, granted or refused, before the cells
    // are compared.
    const auto rows = page.rows();
    return rows.size() == 4 && std::all_of(rows.begin(), rows.end(), [](const auto& r) {
             return r.second == mqtt::engine::SubscriptionState::Granted || r.second == mqtt::engine::SubscriptionState::Refused;
           });
  })) << page.broker.log();
  // One message on each of three topics. The wait below asks only that the topics are known, not
  // that both copies of each message have come.
  for (const char* t : {"cold/a", "cold/b", "cold/c"}) page.publish(t);
  ASSERT_TRUE(page.app.frames_until([&] {
    return page.app.mqtt->read([](const mqtt::engine::MqttSharedModel& m) {
      const auto* s = mqtt::engine::find_session_by_id(m.sessions, "cold");
      return s && s->topics.contains("cold/a") && s->topics.contains("cold/b") && s->topics.contains("cold/c");
    });
  }));
  // id, filter, QoS, granted, NL, RAP, RH, shared, topics, msg/min. The copies for the second
  // cold filter can come a little after the first ones.
  const std::vector<std::string> cold{"1", "cold/#", "1", "1", "0", "0", "0", "\u2014", "3", "6"};
  // The row expects 3 topics but 6 messages a minute, since 3 messages arrive in 2 copies each.
  // The result of this wait is not checked: on a timeout the comparison below fails and prints
  // both rows.
  page.app.frames_until([&] { return page.row_texts("cold/#") == cold; });
  EXPECT_EQ(page.row_texts("cold/#"), cold) << "each message comes once for each of the two cold filters";
  // This session is the only member of g1 here, so the share hands it all three topics. The size
  // check guards the indexes below.
  const auto shared = page.row_texts("$share/g1/cold/#");
  ASSERT_EQ(shared.size(), 10u);
  EXPECT_EQ(shared[3], "1");
  EXPECT_EQ(shared[7], "g1");
  EXPECT_EQ(shared[8], "3");
  // For a refused filter the granted column shows the reason code in place of a QoS.
  const auto refused = page.row_texts("secret/#");
  ASSERT_EQ(refused.size(), 10u);
  EXPECT_EQ(refused[3], "0x87");
  const auto sys = page.row_texts("$SYS/#");
  ASSERT_EQ(sys.size(), 10u);
  EXPECT_EQ(sys[3], "0");

  // The first row is inspected: its note, its SUBSCRIBE as logged.
  EXPECT_TRUE(page.app.shown("every cold room"));
  // The number in front of the text is not fixed, so the second condition accepts the same text
  // behind any number.
  EXPECT_TRUE(page.app.shown("1 \u00b7 SUBACK 0x01 Granted QoS 1") || painted_with(" \u00b7 SUBACK 0x01 Granted QoS 1"));
  EXPECT_TRUE(painted_with(" bytes \u00b7 sent ")) << "the SUBSCRIBE still in the log";
  // With the packet log emptied, the inspector can no longer show the logged SUBSCRIBE and shows
  // one rebuilt from the subscription. The changed ending of the line tells the two apart.
  page.app.mqtt->send(mqtt::engine::cmd::ClearPackets{"cold"});
  EXPECT_TRUE(page.app.frames_until([] { return painted_with(" bytes \u00b7 as it would be sent") != nullptr; }, 5s));

  // The selection is written straight into the page state, by subscription id and not by row
  // index; 4 is secret/#. The frames that follow paint the inspector anew before it is read.
  page.state().selected_id = 4;
  page.app.frame();
  page.app.frame();
  EXPECT_TRUE(painted_with(" \u00b7 SUBACK 0x87 Not authorized")) << "the refusal with its 5.0 name";
  page.app.exit();
}

TEST(MqttSubscriptionsLive, ASharedSubscriptionCountsOnlyWhatTheBrokerHandedIt) {
  SubsPage page;
  // Only the second row, $share/g1/cold/#, has to be granted: this session must be in the group
  // before the other member joins and messages are published.
  ASSERT_TRUE(page.app.frames_until([&] {
    const auto rows = page.rows();
    return rows.size() == 4 && rows[1].second == mqtt::engine::SubscriptionState::Granted;
  })) << page.broker.log();
  // A second member of g1: the broker hands each message to one of the two.
  const auto other_out = page.app.dir / "other.out";
  // The second subscriber prints one topic per line into a file, which the test can read again
  // while the process is still running.
  korv_test::SpawnOptions to_file;
  to_file.stdout_file = other_out;
  korv_test::Process other({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(page.broker.port()), "-V", "mqttv5",
                            "-q", "1", "-t", "$share/g1/cold/#", "-i", "other", "-F", "%t"},
                           to_file);
  // Publishing has to wait until the broker has logged this subscription. Before that the app
  // would be the sole member of g1 and `theirs` could stay empty.
  ASSERT_TRUE(page.broker.wait_log("other 1 $share/g1/cold/#")) << page.broker.log();
  // Each topic gets exactly one message, so the sizes of the two sets below are also counts of
  // messages.
  const std::vector<std::string> topics{"cold/t0", "cold/t1", "cold/t2", "cold/t3", "cold/t4", "cold/t5"};
  for (const auto& t : topics) page.publish(t);
  // Each topic reached this session through cold/# (1); through g1 (2) only those not handed to "other".
  std::set<std::string> ours, theirs;
  ASSERT_TRUE(page.app.frames_until([&] {
    // delivered_by lists the subscription ids a topic's messages came through. A topic counts as
    // ours when id 2 stands there exactly once; copies that came through id 1 alone do not count.
    ours = page.app.mqtt->read([&](const mqtt::engine::MqttSharedModel& m) {
      std::set<std::string> got;
      if (const auto* s = mqtt::engine::find_session_by_id(m.sessions, "cold"))
        for (const auto& t : topics)
          if (auto it = s->topics.find(t); it != s->topics.end() && std::ranges::count(it->second.delivered_by, 2u) == 1) got.insert(t);
      return got;
    });
    theirs.clear();
    // The file is read from its start at each poll, so the set is cleared first and built anew.
    std::istringstream lines(korv_test::read_file(other_out));
    for (std::string line; std::getline(lines, line);) theirs.insert(line);
    // Done when each of the six messages has gone to one side or the other, such as 4 + 2. How the
    // broker divides them is left open.
    return ours.size() + theirs.size() == topics.size();
  })) << ours.size() << " + " << theirs.size();
  // Both sides need at least one topic, as the steps below take the first element of each set.
  ASSERT_FALSE(theirs.empty()) << "the broker shared the messages out";
  ASSERT_FALSE(ours.empty());
  page.app.frames_until([&] { return page.row_texts("$share/g1/cold/#").size() == 10; });
  const auto shared = page.row_texts("$share/g1/cold/#");
  ASSERT_EQ(shared.size(), 10u);
  EXPECT_EQ(shared[8], std::to_string(ours.size())) << "its topics: those handed to it, not the other member's";
  // The plain filter is not part of the share and still receives all six topics.
  EXPECT_EQ(page.row_texts("cold/#")[8], "6");
  page.state().selected_id = 2;
  page.app.frame();
  page.app.frame();
  EXPECT_TRUE(page.app.shown(std::to_string(ours.size()))) << "Matching topics";
  EXPECT_FALSE(page.app.shown(*theirs.begin())) << "a topic handed to the other member is not listed";

  // A topic's Subscriptions row names the share that delivered it.
  page.app.h.app->queue(action::OpenTab{mqtt::ui::mqtt_page_key(PageKind::topics, "cold")});
  page.app.frame();
  // A reference into the page's state, so that assigning `selected` picks the topic without a
  // click and whatever row it stands in.
  auto& topics_state = std::get<mqtt::ui::TopicsPageState>(page.app.mqtt->page_state("cold", PageKind::topics));
  topics_state.selected = *ours.begin();
  page.app.frame();
  page.app.frame();
  EXPECT_TRUE(page.app.shown("1 cold/#"));
  EXPECT_TRUE(page.app.shown("2 $share/g1/cold/#")) << "delivered through the share too";
  // The same check from the other side: this topic reached the session through the plain filter
  // only, so just that line may appear.
  topics_state.selected = *theirs.begin();
  page.app.frame();
  page.app.frame();
  EXPECT_TRUE(page.app.shown("1 cold/#"));
  EXPECT_FALSE(page.app.shown("2 $share/g1/cold/#")) << "the share handed it to the other member";
  other.stop();
  page.app.exit();
}

// The script runs in step with the client: it takes in a packet, answers, takes in the next one,
// answers with the refusal, and then holds the connection until the client closes it, so the
// session stays up while the page is checked.
TEST(MqttSubscriptionsLive, ARefusalsReasonStringReachesTheInspectorTheProblemAndTheLog) {
  // A 5.0 broker that refuses the one subscription with 0x87 and the Reason String
  // "topic not allowed here" (22 bytes), which mosquitto never sends.
  ScriptedBroker broker(
      "[{\"recv\": 1}, {\"send\": \"20 03 00 00 00\"}, {\"recv\": 1},"
      " {\"send\": \"90 1D 00 01 19 1F 00 16 74 6f 70 69 63 20 6e 6f 74 20 61 6c 6c 6f 77 65 64 20 68 65 72 65 87\"},"
      " {\"wait_close\": true}]");
  auto& log = korv_test::LogCapture::get();
  // The mark is set before the app starts, so the counts at the end cover the whole run of this
  // session and leave out what earlier tests logged.
  log.mark();
  MqttApp app;
  auto p = broker_profile("cold", "Cold store", broker.port, "korvel-subs");
  // One subscription only, because the script answers a single request.
  p.subs = {Sub{1, "secret/#", 1, false, false, 0, ""}};
  app.save({p});
  app.start();
  app.h.app->queue(action::OpenTab{mqtt::ui::mqtt_page_key(PageKind::subs, "cold")});
  ASSERT_TRUE(app.frames_until([&] {
    return app.mqtt->read([](const mqtt::engine::MqttSharedModel& m) {
      const auto* s = mqtt::engine::find_session_by_id(m.sessions, "cold");
      return s && !s->subscription_rows.empty() && s->subscription_rows[0].state == mqtt::engine::SubscriptionState::Refused;
    });
  }));
  // The quotation marks belong to the expected text: the page and the problem show the broker's
  // words in quotes.
  const std::string said = "\"topic not allowed here\"";
  std::get<mqtt::ui::SubscriptionsViewState>(app.mqtt->page_state("cold", PageKind::subs)).selected_id = 1;
  app.frame();
  app.frame();
  EXPECT_TRUE(painted_with(" \u00b7 SUBACK 0x87 Not authorized"));
  EXPECT_TRUE(painted_holding("SUBACK 0x87 Not authorized \u00b7 " + said)) << "the inspector's QoS row carries the broker's words";
  // The list stays in a named variable because the pointer found in it is read several times
  // below.
  const auto problems = app.front->problems();
  const auto* problem = find_problem(problems, "Subscription refused: 0x87 Not authorized", "cold");
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->detail, "secret/#");
  // Checked first because back() on an empty list is undefined.
  ASSERT_FALSE(problem->more.empty());
  EXPECT_EQ(problem->more.back(), "Nothing arrives on this filter \u00b7 " + said);
  const std::string lines = log.since_mark();
  // Exactly one, not at least one: the refusal is logged a single time, with its code and the
  // broker's words, however many frames are drawn afterwards.
  EXPECT_EQ(korv_test::count_of(lines, "MQTT subscription refused"), 1u) << lines;
  EXPECT_EQ(korv_test::count_of(lines, "SUBACK 0x87 Not authorized"), 1u) << lines;
  EXPECT_EQ(korv_test::count_of(lines, "topic not allowed here"), 1u) << lines;
  app.exit();
}

TEST(MqttSubscriptionsLive, AMatchingTopicOpensTheTopicsPageAndUnsubscribeForgets) {
  SubsPage page;
  ASSERT_TRUE(page.app.frames_until([&] {
    const auto rows = page.rows();
    return rows.size() == 4 && rows[0].second == mqtt::engine::SubscriptionState::Granted;
  })) << page.broker.log();
  page.publish("cold/room-2");
  ASSERT_TRUE(page.app.frames_until([&] { return page.app.shown("cold/room-2"); })) << "listed under Matching topics";
  ASSERT_TRUE(page.app.click("cold/room-2"));
  ASSERT_TRUE(page.app.frames_until([&] {
    // active_tab is empty when no tab is active, so it is tested before it is used as a key.
    return page.app.h.app->active_tab && page.app.h.app->tabs.at(*page.app.h.app->active_tab).tab.view == "topics";
  }));
  const auto& topics = std::get<mqtt::ui::TopicsPageState>(page.app.mqtt->page_state("cold", PageKind::topics));
  EXPECT_EQ(topics.selected, "cold/room-2");
  // The page has to be on the segment that lists everything, or the chosen topic could be missing
  // from the rows.
  EXPECT_EQ(topics.segment, mqtt::ui::segment_all);

  // The click above left the Topics page in front, so the subscriptions page is brought back
  // before its button is used. The selection is then set by hand, so that "Unsubscribe" acts on
  // cold/#.
  page.app.h.app->queue(action::OpenTab{mqtt::ui::mqtt_page_key(PageKind::subs, "cold")});
  page.app.frame();
  page.state().selected_id = 1;
  ASSERT_TRUE(page.app.click("Unsubscribe"));
  // The broker's own log is the proof that the packet went out, independent of what the app shows.
  EXPECT_TRUE(page.broker.wait_log("Received UNSUBSCRIBE from korvel-subs")) << page.broker.log();
  EXPECT_TRUE(page.broker.wait_log("\tcold/#")) << page.broker.log();
  ASSERT_TRUE(page.app.frames_until([&] {
    const auto rows = page.rows();
    return std::none_of(rows.begin(), rows.end(), [](const auto& r) { return r.first == "cold/#"; });
  })) << "the row leaves the grid";
  page.app.frame();
  EXPECT_TRUE(page.row_texts("cold/#").empty());

  // The connections file is read by Python's json module and not by the app's own reader.
  // Connections without a "subs" list are passed over.
  const std::string script =
      "import json, sys\n"
      "doc = json.load(open(sys.argv[1]))\n"
      "print('\\n'.join(s['filter'] for c in doc['connections'] for s in c.get('subs', [])))\n";
  const auto r = korv_test::run_capture({"/usr/bin/python3", "-c", script, page.app.connections_file().string()});
  ASSERT_TRUE(r.status.exited && r.status.code == 0) << r.err;
  // Only cold/# is gone. The other three keep their order, and the refused one stays in the file
  // as well.
  EXPECT_EQ(r.out, "$share/g1/cold/#\n$SYS/#\nsecret/#\n");
  page.app.exit();
}

}  // namespace
