// The engine's subscriptions and alarms against node-opcua through opc_probe: items created in
// chunks and labelled, a thousand items watched without loss, a lost message fetched again
// behind the lossy proxy, the alarm's refresh, acknowledgement and stale-event answer, and the
// changes of a subscription, and a subscription created again after the server restarted.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "korv_test/ua_peer.hpp"

namespace {

using nlohmann::json;
using ua_peer::probe;
using ua_peer::restart_server;
using ua_peer::UaServer;

// The numbers are matched in two places: as text against the trace's service field, where 751
// becomes "MSG i=751", and as two bytes of the message body in the packet capture.
constexpr int create_monitored_items_request = 751, republish_request = 832;

// There is no comma at the end, so a test can append further options to the same step, as the
// reconnect tests do with ",reconnect-max-ms=2000".
std::string connect_step(const std::string& url) {
  return "connect=1,url=" + url + ",policy=None,mode=None,login=anonymous";
}

// A file of the first N Var nodes, one a line.
std::string var_file(const korv_test::TempDir& dir, int n) {
  // The name is fixed, so a second call with the same directory overwrites the first list. The
  // stream closes when the function returns, so the file is complete before the probe that gets
  // the "@path" argument starts.
  const auto path = dir / "items.txt";
  std::ofstream out(path);
  for (int i = 0; i < n; ++i) out << "ns=2;s=Var" << i << "\n";
  return "@" + path.string();
}

// The outgoing messages of one service in the connection's own trace.
std::size_t sent(const json& conn, int type) {
  std::size_t n = 0;
  for (const auto& d : conn["trace"]["details"])
    if (d["outgoing"] == true && d["service"] == "MSG i=" + std::to_string(type)) ++n;
  return n;
}

// Sent messages of one service counted by tshark on the port (root only).
std::optional<std::size_t> on_the_wire(ua_peer::WireCapture& capture, int type) {
  // An unfinished capture gives nullopt, which compares unequal to any count, so a test that
  // expects 3 fails instead of taking the gap for zero messages.
  if (!capture.finish()) return std::nullopt;
  std::size_t n = 0;
  // Works on unencrypted messages, which connect_step's policy None gives. 24 bytes of headers
  // precede the body, which opens with the request's type as a four-byte NodeId: encoding 1,
  // namespace 0, then the number with its low byte first. For 751 the last two bytes are 239 and
  // 2, and 239 | 2 << 8 is 751. The size test comes first because c[27] is read.
  for (const auto& c : capture.client_chunks)
    if (c.size() >= 28 && c[0] == 'M' && c[3] == 'F' && c[24] == 1 && c[25] == 0 && (c[26] | c[27] << 8) == type) ++n;
  return n;
}

// tests/peers/lossy-proxy.mjs on a loopback port in front of the server, stopped by its pid.
class LossyProxy {
 public:
  // Returns once the proxy has printed its ready line, has exited, or 20 seconds have passed. It
  // does not throw for a proxy that failed to come up, so a test must check ready() before it uses
  // the URL.
  LossyProxy(int port, int to, std::vector<std::string> extra) {
    port_ = port;
    std::vector<std::string> argv{korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/lossy-proxy.mjs", "--listen",
                                  std::to_string(port_), "--to", "127.0.0.1:" + std::to_string(to)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    korv_test::SpawnOptions options;
    options.stdout_file = dir_ / "out.txt";
    options.stderr_file = dir_ / "err.txt";
    process_ = korv_test::Process(argv, options);
    const std::string ready = "ready " + std::to_string(port_);
    // An exited process ends the wait too, so a proxy that dies at once does not cost the full 20
    // seconds. The running() test after the wait then tells that case from a real start.
    ready_ = korv_test::wait_until([&] { return output().find(ready) != std::string::npos || !process_.running(); },
                                   std::chrono::seconds(20)) &&
             process_.running();
  }
  ~LossyProxy() { process_.stop(std::chrono::milliseconds(2000)); }
  bool ready() const { return ready_; }
  int port() const { return port_; }
  // Cuts every relayed connection; the proxy goes on listening.
  void cut() { ::kill(process_.pid(), SIGUSR1); }
  std::string url() const { return "opc.tcp://127.0.0.1:" + std::to_string(port_); }
  // Reads the file anew at each call, so a test sees what the proxy has printed up to that moment,
  // also after the probe has ended.
  std::string output() const { return ua_peer::read_text(dir_ / "out.txt"); }

 private:
  // Declared before process_ and so destroyed after it: the directory with the output files
  // outlives the process that writes them.
  korv_test::TempDir dir_{"lossy-proxy"};
  korv_test::Process process_;
  int port_ = 0;
  bool ready_ = false;
};

// The result refers into `state`, so the caller must keep that document alive for as long as it
// uses the subscription.
const json& only_subscription(const json& state) { return state["connections"][0]["subscriptions"][0]; }

// The server takes 100 items a call and reads 100 nodes a Read (the 250 items' names and types
// are 500): both in chunks, every item labelled and typed.
TEST(SubscriptionsPeer, ItemsAreCreatedInChunksLabelledAndTyped) {
  UaServer server({"--vars", "250", "--max-mi-per-call", "100", "--max-nodes-per-read", "100"});
  ASSERT_TRUE(server.ready());
  korv_test::TempDir dir("probe");
  std::optional<ua_peer::WireCapture> capture;
  // The capture starts before the probe, so it covers the connection from its first message.
  // Without root it stays empty, and the test rests on the engine's own trace alone.
  if (ua_peer::running_as_root()) capture.emplace(server.port());
  const json state = probe(dir, {connect_step(server.url()), "wait=conn-1:state=2,timeout=30s",
                                 "subscribe=1,publishing-ms=100,items=" + var_file(dir, 250) + ",sampling-ms=100,queue=10",
                                 "watch=3"});
  const json& conn = state["connections"][0];
  EXPECT_EQ(conn["max_monitored_items_per_call"], 100);
  EXPECT_EQ(sent(conn, create_monitored_items_request), 3u) << "100, 100 and 50 items";
  const json& s = only_subscription(state);
  EXPECT_EQ(s["state"], "Active");
  ASSERT_EQ(s["items"].size(), 250u);
  for (std::size_t i = 0; i < 250; ++i) {
    // Item i must be Var i: the subscription has to keep the order of the lines in the items file,
    // although the items were created by three separate calls.
    const json& item = s["items"][i];
    EXPECT_EQ(item["state"], "Active") << i;
    EXPECT_EQ(item["label"], "Var" + std::to_string(i)) << "the DisplayName, not the node text";
    EXPECT_EQ(item["data_type"], "i=11") << "Double";
  }
  if (capture && capture->started()) {
    EXPECT_EQ(on_the_wire(*capture, create_monitored_items_request), std::optional<std::size_t>(3));
  } else {
    std::cout << "skipped: live capture on lo needs root\n";
  }
}

TEST(SubscriptionsPeer, AThousandItemsForThirtySecondsLoseNothing) {
  UaServer server({"--vars", "1000", "--vars-period", "100"});
  ASSERT_TRUE(server.ready());
  korv_test::TempDir dir("probe");
  // A queue of 10 at 100 ms sampling holds about a second of changes, so a publish that comes a
  // little late does not overflow it.
  const json state = probe(dir, {connect_step(server.url()), "wait=conn-1:state=2,timeout=30s",
                                 "subscribe=1,publishing-ms=100,items=" + var_file(dir, 1000) + ",sampling-ms=100,queue=10",
                                 "watch=30", "wait=updates>=250,timeout=40s"});
  // Thirty seconds at least, and on until every item was heard 250 times: a loaded machine's
  // server samples late, which is no loss.
  const json& conn = state["connections"][0];
  const json& s = only_subscription(state);
  ASSERT_EQ(s["items"].size(), 1000u);
  EXPECT_EQ(s["lost_count"], 0);
  // A message that was missed and then fetched again would leave lost_count at 0, so the republish
  // counters must be 0 as well.
  EXPECT_EQ(s["republished_entries"], 0);
  EXPECT_EQ(s["republished_count"], 0);
  EXPECT_EQ(conn["trace"]["tap_dropped"], 0);
  // The minimum is taken, not the average, so one starved item among the thousand fails the test.
  // The size check above makes sure that the loop replaces the starting maximum.
  std::uint64_t fewest = UINT64_MAX;
  for (const auto& item : s["items"]) fewest = std::min<std::uint64_t>(fewest, item["updates"].get<std::uint64_t>());
  // Thirty seconds at ten changes a second are about 300 updates, so 250 leaves room for a slow
  // start.
  EXPECT_GE(fewest, 250u) << "each item changes ten times a second";
  for (const auto& e : s["message_log"]) EXPECT_EQ(e["republished"], false);
}

TEST(SubscriptionsPeer, TheEmptiedMessageIsFetchedAgain) {
  // The server lists its endpoints under the proxy's URL too, so the engine connects through it.
  const int proxy_port = korv_test::free_port();
  // The port is chosen before either process runs because they depend on each other: the server
  // needs the proxy's URL to advertise it, and the proxy needs the server's port to relay to it.
  const std::string proxy_url = "opc.tcp://127.0.0.1:" + std::to_string(proxy_port);
  UaServer server({"--vars", "10", "--vars-period", "100", "--advertise", proxy_url});
  ASSERT_TRUE(server.ready());
  LossyProxy proxy(proxy_port, server.port(), {"--drop-publish", "5"});
  ASSERT_TRUE(proxy.ready()) << proxy.output();
  korv_test::TempDir dir("probe");
  std::optional<ua_peer::WireCapture> capture;
  // Listens on the proxy's port, the side the engine talks to, so the count is of what the engine
  // itself sent.
  if (ua_peer::running_as_root()) capture.emplace(proxy.port());
  const json state = probe(dir, {connect_step(proxy.url()), "wait=conn-1:state=2,timeout=30s",
                                 "subscribe=1,publishing-ms=100,items=" + var_file(dir, 10) + ",sampling-ms=100,queue=10",
                                 "watch=4"});
  const std::string out = proxy.output();
  const auto at = out.find("emptied ");
  // This must stop the test: npos + 8 wraps round to 7, and the number would be read from the
  // wrong place in the output.
  ASSERT_NE(at, std::string::npos) << out;
  // Skips the 8 characters of "emptied " and reads digits up to the first other character, so
  // "emptied 6" followed by a line end gives 6. The number is the sequence number that the
  // republished entry must carry.
  const std::uint32_t emptied = static_cast<std::uint32_t>(std::stoul(out.substr(at + 8)));
  const json& conn = state["connections"][0];
  const json& s = only_subscription(state);
  std::size_t republished = 0;
  for (const auto& e : s["message_log"]) {
    if (e["republished"] != true) continue;
    ++republished;
    EXPECT_EQ(e["sequence_number"], emptied);
    EXPECT_GT(e["value_count"], 0) << "the message came back with its values";
  }
  EXPECT_EQ(republished, 1u) << s["message_log"].dump();
  // The log, the counter and the trace must agree on one fetch. A message that was recovered does
  // not count as lost.
  EXPECT_EQ(s["republished_count"], 1);
  EXPECT_EQ(s["lost_count"], 0);
  EXPECT_EQ(sent(conn, republish_request), 1u);
  if (capture && capture->started()) {
    EXPECT_EQ(on_the_wire(*capture, republish_request), std::optional<std::size_t>(1));
  } else {
    std::cout << "skipped: live capture on lo needs root\n";
  }
}

// The condition's state as node-opcua's own client reads it.
json condition_state(const UaServer& server) {
  // A separate client process asks the server, so the answer does not depend on the engine under
  // test. Lines that do not start with a brace are passed over. If none does, the result is null,
  // and a broken line gives a discarded value instead of an exception.
  auto r = korv_test::run_capture({korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/ua-condition.mjs", server.url(),
                                   "ns=2;s=Tank.LevelAlarm"},
                                  {}, std::chrono::seconds(30));
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("{")) return json::parse(line, nullptr, false);
  return json();
}

// Fields and types are parted by semicolons because the comma already separates the options of a
// step.
const std::string alarm_subscription =
    "event-sub=1,notifier=i=2253,publishing-ms=500,fields=EventId;EventType;ConditionId;AckedState;Retain;HighLimit;"
    "ActiveState,types=i=9341;i=2787;i=2788";

// Counts over the connection's whole event log, so refreshes of all its event subscriptions add
// up.
std::size_t refresh_ends(const json& conn) {
  std::size_t n = 0;
  for (const auto& e : conn["event_log"]) n += e["kind"] == 2 ? 1 : 0;
  return n;
}

TEST(SubscriptionsPeer, AlarmsRefreshAcknowledgeAndAStaleEventId) {
  UaServer server({"--alarms"});
  ASSERT_TRUE(server.ready());
  korv_test::TempDir first_dir("probe");
  // Results are numbered in the order the operations are asked for: the write is 1, the refresh 2,
  // the acknowledgement 3. Writing 8.0 takes the level over the high limit of 7.0 and makes the
  // alarm active. The watches between the steps give the events time to arrive, which
  // event-id=latest depends on.
  const json first = probe(first_dir, {connect_step(server.url()), "wait=conn-1:state=2,timeout=30s", alarm_subscription,
                                       "watch=2", "write=1,node=ns=2;s=Tank.Level,value=Double:8.0", "wait=result:1",
                                       "watch=2", "refresh=1,sub=1", "wait=result:2", "watch=2",
                                       "ack=1,condition=ns=2;s=Tank.LevelAlarm,event-id=latest,comment=ok", "wait=result:3",
                                       "watch=1"});
  const json& conn = first["connections"][0];
  ASSERT_EQ(conn["event_subscriptions"].size(), 1u);
  const json& entry = conn["event_subscriptions"][0];
  EXPECT_EQ(entry["status"], "Active");
  EXPECT_EQ(entry["refresh"], "Done");
  EXPECT_GE(refresh_ends(conn), 2u) << "the first refresh and the one asked for";
  EXPECT_EQ(first["results"]["2"]["condition_method"]["status"], "Good");
  ASSERT_EQ(conn["conditions"].size(), 1u) << conn.dump();
  EXPECT_EQ(conn["conditions"][0]["condition_id"], "ns=2;s=Tank.LevelAlarm");
  EXPECT_EQ(conn["conditions"][0]["active"], true);
  EXPECT_EQ(conn["conditions"][0]["high_limit"], 7.0);
  const json& ack = first["results"]["3"]["condition_method"];
  EXPECT_EQ(ack["status"], "Good");
  EXPECT_EQ(ack["method"], 1);
  EXPECT_EQ(ack["node"], "ns=2;s=Tank.LevelAlarm");
  EXPECT_EQ(conn["conditions"][0]["acked"], true) << "the acknowledgement's event arrived";
  // The check above shows the engine's view; this one shows that the server itself holds the
  // acknowledgement and its comment.
  const json seen = condition_state(server);
  EXPECT_EQ(seen["ackedState"], true) << seen.dump();
  EXPECT_EQ(seen["comment"], "ok") << seen.dump();

  // The EventId acknowledged above is stale now: the server refuses it and the engine refreshes.
  const std::string used = first["subscription_steps"][2]["event_id"];
  korv_test::TempDir second_dir("probe");
  // A new probe numbers its results from 1 again, so the acknowledgement is result 1 here. The
  // server has kept running and still knows the condition as acknowledged.
  const json second = probe(second_dir, {connect_step(server.url()), "wait=conn-1:state=2,timeout=30s",
                                         alarm_subscription, "watch=2",
                                         "ack=1,condition=ns=2;s=Tank.LevelAlarm,event-id=" + used + ",comment=again",
                                         "wait=result:1", "watch=2"});
  const json& stale = second["results"]["1"]["condition_method"];
  const std::string status = stale["status"];
  EXPECT_TRUE(status == "Bad_EventIdUnknown" || status == "Bad_ConditionBranchAlreadyAcked") << status;
  const json& again = second["connections"][0];
  EXPECT_EQ(again["event_subscriptions"][0]["refresh"], "Done");
  // Exactly two, not at least two: a refused acknowledgement must start one refresh and not a
  // series of them.
  EXPECT_EQ(refresh_ends(again), 2u) << "the first refresh and the one the stale answer started";
}

TEST(SubscriptionsPeer, ModifyPauseAndRefusals) {
  UaServer server({"--vars", "5", "--vars-period", "100"});
  ASSERT_TRUE(server.ready());
  korv_test::TempDir dir("probe");
  // Starts with a comma because it is appended to two steps: the one that creates the subscription
  // and the later one that names sub=1 again and must be refused.
  const std::string items = ",items=" + var_file(dir, 5) + ",sampling-ms=100,queue=10";
  const json state = probe(dir, {connect_step(server.url()), "wait=conn-1:state=2,timeout=30s",
                                 "subscribe=1,publishing-ms=100" + items + ",keep-alive=4,lifetime=30", "watch=1",
                                 "modify-sub=1,sub=1,publishing-ms=250.7", "watch=1", "subscribe=1,sub=1" + items,
                                 "set-publishing=1,sub=1,off", "watch=4"});
  const json& s = only_subscription(state);
  EXPECT_EQ(s["requested_publishing_ms"], 250.7);
  ASSERT_TRUE(s["revised_publishing_ms"].is_number());
  // The request keeps its fraction while the revised interval must be a whole number of
  // milliseconds. For 250.7 both 250 and 251 pass.
  EXPECT_EQ(s["revised_publishing_ms"].get<double>(), std::floor(s["revised_publishing_ms"].get<double>()));
  EXPECT_GE(s["revised_publishing_ms"].get<double>(), 250.0);
  EXPECT_EQ(s["publishing_enabled"], false);
  bool exists_reported = false;
  for (const auto& e : state["events"])
    if (e["message"] == "subscription sub-1 exists already" && e["kind"] == 1) exists_reported = true;
  EXPECT_TRUE(exists_reported) << state["events"].dump();
  // Had the refused step added its items to the subscription, there would be 10.
  EXPECT_EQ(s["items"].size(), 5u) << "the existing subscription is left as it was";

  // After the switch (and a second for what was under way) only keep-alives come.
  const std::int64_t off_at = state["subscription_steps"][3]["posted_at"];
  std::size_t after = 0;
  for (const auto& e : s["message_log"]) {
    // The times count in units of 100 ns, so 10'000'000 is the one second of grace.
    if (e["received_at"].get<std::int64_t>() < off_at + 10'000'000) continue;
    ++after;
    // The server goes on changing the variables every 100 ms, so a subscription that still
    // published would show up here as another kind.
    EXPECT_EQ(e["kind"], 1) << e.dump();
  }
  // Four seconds are watched after the switch and one is left out. With a keep-alive every 4
  // intervals of about 250 ms, some three are due in the rest, and two are enough.
  EXPECT_GE(after, 2u) << s["message_log"].dump();
}

}  // namespace

TEST(SubscriptionsPeer, ASubscriptionTheRestartedServerRefusedIsCreatedAgainWithItsItems) {
  korv_test::TempDir dir("probe");
  const auto pki = dir / "server-pki";
  // The last argument sets the two servers apart: the first gets 1000 and the second 2000, and the
  // probe waits for values of at least those numbers. Values from 2000 up therefore show that the
  // items follow the new server.
  auto server = restart_server(korv_test::free_port(), pki, 1000);
  ASSERT_TRUE(server->ready()) << server->output();
  const int port = server->port();
  std::string items = ",items=";
  // The semicolon goes before every item but the first, giving "ns=2;s=Count0;ns=2;s=Count1" and
  // so on.
  for (int i = 0; i < 5; ++i) items += (i ? ";" : "") + std::string("ns=2;s=Count") + std::to_string(i);
  // Two marker files keep the threads in step. The probe creates `subscribed` once values and
  // conditions are there, and this thread then kills the server. This thread creates `restarted`
  // when the new server is up, and the probe then starts its 15 second waits.
  const auto subscribed = dir / "subscribed", restarted = dir / "restarted";
  // Read here: the probing thread must not touch `server`, which this thread replaces.
  const std::string url = server->url();
  // Written by the probing thread and read here after join(), so it needs no lock.
  ua_peer::ProbeRun run;
  std::thread probing([&] {
    run = ua_peer::probe_run(
        dir, {connect_step(url) + ",reconnect-max-ms=2000", "wait=conn-1:state=2,timeout=30s",
              alarm_subscription, "subscribe=1,publishing-ms=100" + items + ",sampling-ms=100,queue=10",
              "wait=values>=1000,timeout=30s", "wait=refresh-done,timeout=30s", "touch=" + subscribed.string(),
              "wait-file=" + restarted.string() + ",timeout=90s", "wait=values>=2000,timeout=15s",
              "wait=refresh-done,timeout=15s"});
  });
  const bool first_values = korv_test::wait_until([&] { return std::filesystem::exists(subscribed); },
                                                  std::chrono::seconds(60));
  // EXPECT and not ASSERT until the join: an ASSERT returns from the test, and destroying a thread
  // that is still joinable ends the whole program.
  EXPECT_TRUE(first_values) << "the first server's values and conditions";
  ::kill(server->pid(), SIGKILL);
  // Without the reset the old object would live on until the assignment below, that is, until
  // after the new server had been started on the same port.
  server.reset();
  server = restart_server(port, pki, 2000);
  EXPECT_TRUE(server->ready()) << server->output();
  // Written even if the new server is not ready, so that the probe does not sit out its 90 seconds
  // before the join.
  std::ofstream(restarted.string()).put('\n');
  probing.join();
  ASSERT_EQ(run.code, 0) << "within 15 s the items follow the restarted server's counter and its alarm is back\n"
                         << run.err << ua_peer::read_text(dir / "log.txt").substr(0, 20000);
  const json& conn = run.state["connections"][0];
  ASSERT_EQ(conn["subscriptions"].size(), 1u);
  const json& sub = conn["subscriptions"][0];
  EXPECT_EQ(sub["recreated"], true);
  // The reason tells the two ways of losing a subscription apart: here the session was new, while
  // the test below expects "link lost".
  EXPECT_EQ(sub["recreated_after"], "new session");
  EXPECT_EQ(sub["state"], "Active") << sub.dump();
  ASSERT_EQ(sub["items"].size(), 5u);
  for (const json& item : sub["items"]) {
    EXPECT_TRUE(item["value_status"].is_null() || item["value_status"] == "Good") << item.dump();
    EXPECT_EQ(item["state"], "Active") << item.dump();
  }
  ASSERT_EQ(conn["event_subscriptions"].size(), 1u);
  EXPECT_EQ(conn["event_subscriptions"][0]["status"], "Active");
  ASSERT_EQ(conn["conditions"].size(), 1u) << conn["conditions"].dump();
  EXPECT_EQ(conn["conditions"][0]["condition_id"], "ns=2;s=Tank.LevelAlarm");
  EXPECT_EQ(conn["conditions"][0]["active"], true);
  // The probe waited for one finished refresh before the restart, so the second one belongs to the
  // new server.
  EXPECT_GE(refresh_ends(conn), 2u) << "the refresh after the subscription was created again";
}

// The link is cut for longer than the subscription's lifetime and shorter than the session's
// timeout: the same session is activated again (no second CreateSession), the server no longer
// holds the subscription, and it is created again, for the lost link, not a restart.
TEST(SubscriptionsPeer, ASubscriptionLostWithTheLinkIsCreatedAgainInTheSameSession) {
  constexpr int create_session_request = 461, activate_session_request = 467;
  const int proxy_port = korv_test::free_port();
  const std::string proxy_url = "opc.tcp://127.0.0.1:" + std::to_string(proxy_port);
  UaServer server({"--vars", "5", "--vars-period", "100", "--advertise", proxy_url});
  ASSERT_TRUE(server.ready());
  // No extra arguments: this proxy is asked to drop nothing, and the link breaks when the test
  // calls cut().
  LossyProxy proxy(proxy_port, server.port(), {});
  ASSERT_TRUE(proxy.ready()) << proxy.output();
  korv_test::TempDir dir("probe");
  const auto subscribed = dir / "subscribed", cut = dir / "cut";
  // node-opcua keeps a subscription at least 5 s without PublishRequests; the client stays away 8 s.
  const std::vector<std::string> steps = {
      connect_step(proxy.url()) + ",reconnect-initial-ms=8000,reconnect-max-ms=8000", "wait=conn-1:state=2,timeout=30s",
      "subscribe=1,publishing-ms=100,items=" + var_file(dir, 5) + ",sampling-ms=100,queue=10,keep-alive=2,lifetime=6",
      "wait=values>=0,timeout=20s", "touch=" + subscribed.string(), "wait-file=" + cut.string() + ",timeout=30s",
      "wait=conn-1:state=3,timeout=10s", "wait=conn-1:state=2,timeout=40s", "wait=recreated,timeout=30s"};
  ua_peer::ProbeRun run;
  std::thread probing([&] { run = ua_peer::probe_run(dir, steps); });
  const bool first_values = korv_test::wait_until([&] { return std::filesystem::exists(subscribed); },
                                                  std::chrono::seconds(60));
  // No ASSERT before the join here either, for the same reason as in the test above.
  EXPECT_TRUE(first_values) << "the first values";
  proxy.cut();
  // Written after the cut, so the probe starts to look for the lost connection when the link is
  // already broken.
  std::ofstream(cut.string()).put('\n');
  probing.join();
  ASSERT_EQ(run.code, 0) << run.err << proxy.output();
  const json& conn = run.state["connections"][0];
  EXPECT_EQ(sent(conn, create_session_request), 1u);
  // One activation from the first connect and one from the return after the cut, both for the
  // single session created.
  EXPECT_EQ(sent(conn, activate_session_request), 2u);
  const json& sub = only_subscription(run.state);
  EXPECT_EQ(sub["recreated"], true);
  EXPECT_EQ(sub["recreated_after"], "link lost") << sub.dump().substr(0, 2000);
  EXPECT_EQ(sub["state"], "Active");
}
