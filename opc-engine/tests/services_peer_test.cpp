// The engine's requests against node-opcua through opc_probe, with tshark counting the services
// on the wire and node-opcua's own client checking what was written and aggregated.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "korv_test/ua_peer.hpp"
#include "ua/codec/message.hpp"
#include "ua/types/generated.hpp"

namespace {

using nlohmann::json;
using ua_peer::probe;
using ua_peer::UaServer;

// Each number is compared with the type id that read_message_type finds at the start of a joined
// body, so it picks the service whose requests a test counts or decodes.
constexpr std::uint32_t read_request = 631, browse_request = 527, browse_next_request = 533, write_request = 673,
                        call_request = 712;

// The requests the client sent on the session's connection, whole (chunks joined), by type id.
struct SentMessages {
  // One entry per finished request, in the order their final chunks came. The 24-byte chunk
  // headers are cut off, so a body starts with its type id, and decoded() asks read_message_type
  // where the fields begin.
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> messages;

  // Joins chunks by request id, so chunks of two requests may interleave without mixing. The
  // bodies are read as plain bytes, which works because connect_step asks for policy and mode
  // None.
  explicit SentMessages(const std::vector<std::vector<std::uint8_t>>& chunks) {
    std::map<std::uint32_t, std::vector<std::uint8_t>> partial;
    for (const auto& c : chunks) {
      // Hello, open and close messages are passed over, and so is a chunk shorter than the 24
      // bytes of header: type and chunk flag, size, channel, token, sequence number, request id.
      if (c.size() < 24 || c[0] != 'M' || c[1] != 'S' || c[2] != 'G') continue;
      // The request id is little-endian: 05 01 00 00 gives 5 + 256 = 261. The top byte is widened
      // before its shift, since as an int a value of 128 or more would reach the sign bit.
      const std::uint32_t request = c[20] | c[21] << 8 | c[22] << 16 | std::uint32_t{c[23]} << 24;
      auto& body = partial[request];
      body.insert(body.end(), c.begin() + 24, c.end());
      // An intermediate chunk leaves its bytes in the map for the next one. A final chunk stores
      // the message; one with another flag, such as A for abort, goes straight to the erase and is
      // dropped.
      if (c[3] == 'C') continue;
      if (c[3] == 'F') {
        const auto type = ua::read_message_type(body);
        messages.emplace_back(type.id, body);
      }
      partial.erase(request);
    }
  }
  std::size_t count(std::uint32_t type) const {
    return static_cast<std::size_t>(std::count_if(messages.begin(), messages.end(), [&](const auto& m) { return m.first == type; }));
  }
  // Gives the requests of one type in sending order. A body that does not decode as T is left out
  // without an error, so the result can be shorter than count() for the same type.
  template <class T>
  std::vector<T> decoded(std::uint32_t type) const {
    std::vector<T> out;
    for (const auto& [id, body] : messages)
      if (id == type)
        if (auto m = ua::decode_message_body<T>(body, ua::read_message_type(body).body_start)) out.push_back(std::move(*m));
    return out;
  }
};

std::string connect_step(const UaServer& server) {
  return "connect=1,url=" + server.url() + ",policy=None,mode=None,login=anonymous";
}

// Runs the probe with tshark on the server's port when it can; the capture is empty otherwise.
struct CapturedRun {
  json state;
  // Absent means nothing was captured, which differs from a capture without messages. Tests check
  // it before they count, or a missing capture would read as zero requests.
  std::optional<SentMessages> sent;
};
// The capture is set up before the probe runs and finished after it, so the probe's traffic falls
// between the two. client_chunks is read only once finish() has succeeded.
CapturedRun captured_probe(const UaServer& server, const korv_test::TempDir& dir, std::vector<std::string> steps) {
  std::optional<ua_peer::WireCapture> capture;
  if (ua_peer::running_as_root()) capture.emplace(server.port());
  CapturedRun run;
  run.state = probe(dir, std::move(steps));
  if (capture && capture->started() && capture->finish()) run.sent.emplace(capture->client_chunks);
  else std::cout << "skipped: live capture on lo needs root\n";
  return run;
}

// The JSON line of a node-opcua client script (its warnings come on lines of their own).
json json_line(const std::string& out) {
  std::istringstream lines(out);
  // The first line that starts with a brace is taken. With exceptions off, text that is not valid
  // JSON gives a discarded value rather than a throw.
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("{")) return json::parse(line, nullptr, false);
  return json();
}

// Requests are numbered from 1 in the order of the steps that ask for something; connect and wait
// steps take no number. The 1 in browse=1 is the connection, not the request.
const json& result(const json& state, int request) { return state["results"][std::to_string(request)]; }

// The results by number: 1 the file's Read, 2 the folder's Browse, 3 its references step, 4 the
// method arguments, 5 the Browse of an unknown node, 6 the Read without attributes.
TEST(ServicesPeer, ReadBrowseReferencesAndMethodArguments) {
  UaServer server({"--children", "2500", "--method-add"});
  ASSERT_TRUE(server.ready());
  korv_test::TempDir dir("probe");
  {
    // The inner block closes the stream, so every line is on disk before the probe opens the file.
    std::ofstream nodes(dir / "nodes.txt");
    // 501 is one node more than the engine puts in one Read, which makes the split into 500 and 1
    // visible in the capture.
    for (int i = 1; i <= 501; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "ns=2;s=Folder2500.Child%05d", i);
      nodes << name << "\n";
    }
  }
  auto run = captured_probe(
      server, dir,
      {connect_step(server), "wait=conn-1:state=2,timeout=30s", "read-file=1,nodes=@" + (dir / "nodes.txt").string() + ",attrs=13",
       "wait=result:1,timeout=60s", "browse=1,node=ns=2;s=Folder2500", "wait=result:2,timeout=60s",
       "refs=1,node=ns=2;s=Methods.Add", "method-args=1,method=ns=2;s=Methods.Add", "wait=result:3,timeout=60s",
       "wait=result:4,timeout=60s", "browse=1,node=ns=2;s=NoSuchNode", "read=1,nodes=ns=2;s=ReadOnly,attrs=",
       "wait=result:5,timeout=60s", "wait=result:6,timeout=60s"});
  const json& state = run.state;
  ASSERT_EQ(state["connections"].size(), 1u) << state.dump();
  const json& conn = state["connections"][0];

  const json& values = result(state, 1)["values"];
  ASSERT_EQ(values.size(), 501u) << result(state, 1).dump();
  EXPECT_EQ(values[0]["node"], "ns=2;s=Folder2500.Child00001");
  EXPECT_EQ(values[500]["node"], "ns=2;s=Folder2500.Child00501");
  EXPECT_EQ(values[500]["attribute"], 13);
  // An Object has no Value: each entry carries the bad status, not a failure.
  EXPECT_EQ(values[7]["value"]["status"], "Bad_AttributeIdInvalid");
  EXPECT_TRUE(conn["last_read_ms"].is_number());

  EXPECT_EQ(result(state, 2)["browsed"], "ns=2;s=Folder2500");
  const json& folder = conn["node_table"]["nodes"]["ns=2;s=Folder2500"];
  ASSERT_TRUE(folder.is_object());
  EXPECT_EQ(folder["browse_name"], "Folder2500");
  EXPECT_EQ(folder["node_class"], 1);
  EXPECT_TRUE(folder["browsed"]);
  ASSERT_EQ(folder["children"].size(), 2500u);
  // These indexes sit at the page edges for 1000 references a page: the first page's two ends, the
  // second page's start and the last child. Pages joined in the wrong order or with a gap would
  // show here.
  for (int i : {0, 999, 1000, 2499}) {
    char name[64];
    std::snprintf(name, sizeof name, "ns=2;s=Folder2500.Child%05d", i + 1);
    EXPECT_EQ(folder["children"][i], name) << "in the server's order";
  }
  EXPECT_EQ(conn["node_table"]["nodes"]["ns=2;s=Folder2500.Child02500"]["browse_name"], "Child02500");

  const json& refs = result(state, 3)["references"]["list"];
  ASSERT_FALSE(refs.empty()) << result(state, 3).dump();
  std::set<std::string> names;
  for (const auto& r : refs) names.insert(r["type_name"].get<std::string>());
  EXPECT_TRUE(names.contains("HasComponent")) << refs.dump();
  EXPECT_TRUE(names.contains("HasProperty")) << refs.dump();
  // A type whose name was not resolved keeps its NodeId as text, such as i=47, so this prefix
  // would reveal a name that was not looked up.
  for (const auto& r : refs) EXPECT_FALSE(r["type_name"].get<std::string>().starts_with("i=")) << r.dump();
  EXPECT_TRUE(std::any_of(refs.begin(), refs.end(), [](const json& r) { return !r["forward"].get<bool>(); }))
      << "the parent's reference, inverse";

  const json& args = result(state, 4)["method_arguments"];
  ASSERT_EQ(args["inputs"].size(), 2u) << result(state, 4).dump();
  ASSERT_EQ(args["outputs"].size(), 1u);
  for (const auto& a : {args["inputs"][0], args["inputs"][1], args["outputs"][0]}) {
    // i=6 is Int32 and value rank -1 means a scalar.
    EXPECT_EQ(a["data_type"], "i=6") << a.dump();
    EXPECT_EQ(a["value_rank"], -1);
  }
  EXPECT_EQ(args["inputs"][0]["name"], "a");

  // A node the server does not know: none of its attributes reads, so the node table keeps no
  // entry for it, and the Browse fails with the result's status.
  EXPECT_EQ(result(state, 5)["failed"]["message"], "Browse failed for the node") << result(state, 5).dump();
  EXPECT_EQ(result(state, 5)["failed"]["status"], "Bad_NodeIdUnknown");
  EXPECT_FALSE(conn["node_table"]["nodes"].contains("ns=2;s=NoSuchNode")) << conn["node_table"].dump();
  // No attributes: an empty outcome, and no Read.
  EXPECT_EQ(result(state, 6)["values"], json::array());

  if (!run.sent) return;
  // The engine's own Reads (NamespaceArray, keep-alive) name other nodes.
  std::vector<std::size_t> sizes;
  // Only the first node of each Read is looked at, since the file's nodes are sent together. The
  // empty check comes before the index, and get_if gives null for a numeric id, which skips that
  // Read.
  for (const auto& r : run.sent->decoded<ua::ReadRequest>(read_request))
    if (const auto* s = r.nodes_to_read.empty() ? nullptr : std::get_if<ua::String>(&r.nodes_to_read[0].node_id.identifier);
        s && s->str().starts_with("Folder2500.Child"))
      sizes.push_back(r.nodes_to_read.size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{500, 1}));
  const ua::NodeId read_only(2, ua::String("ReadOnly"));
  for (const auto& r : run.sent->decoded<ua::ReadRequest>(read_request))
    for (const auto& n : r.nodes_to_read) EXPECT_FALSE(n.node_id == read_only) << "a Read without attributes sends nothing";
  std::size_t folder_browses = 0;
  const ua::NodeId folder_id(2, ua::String("Folder2500"));
  for (const auto& b : run.sent->decoded<ua::BrowseRequest>(browse_request)) {
    ASSERT_EQ(b.nodes_to_browse.size(), 1u);
    EXPECT_EQ(b.requested_max_references_per_node, 1000u);
    if (b.nodes_to_browse[0].node_id == folder_id) ++folder_browses;
  }
  EXPECT_EQ(folder_browses, 1u);
  // 2500 children at 1000 a page come as 1000, 1000 and 500: one Browse and two BrowseNext. The
  // count covers the whole run, so the other Browses must end on their first page.
  EXPECT_EQ(run.sent->count(browse_next_request), 2u);
}

// More Browses asked at once than a session runs at once: the ones past the window wait and
// start as others end, so every one is answered, none lost or answered twice.
TEST(ServicesPeer, BrowsesPastTheSessionsWindowAreEachAnswered) {
  UaServer server({"--children", "2500"});
  ASSERT_TRUE(server.ready());
  korv_test::TempDir dir("probe");
  constexpr int asked = 700;
  std::vector<std::string> steps = {connect_step(server), "wait=conn-1:state=2,timeout=30s"};
  // Every Browse is asked before the first wait step; waiting inside this loop would leave one
  // request open at a time and the limit would not be reached.
  for (int i = 1; i <= asked; ++i) {
    char step[96];
    std::snprintf(step, sizeof step, "browse=1,node=ns=2;s=Folder2500.Child%05d", i);
    steps.emplace_back(step);
  }
  for (int i = 1; i <= asked; ++i) steps.push_back("wait=result:" + std::to_string(i) + ",timeout=120s");
  const json state = probe(dir, std::move(steps));
  ASSERT_TRUE(state["results"].is_object()) << state.dump().substr(0, 2000);
  int answered = 0;
  for (int i = 1; i <= asked; ++i) {
    char node[64];
    std::snprintf(node, sizeof node, "ns=2;s=Folder2500.Child%05d", i);
    const json& r = result(state, i);
    // Comparing the node as well as the presence of a result catches an answer filed under another
    // request's number.
    if (r.is_object() && r["browsed"] == node) ++answered;
    else ADD_FAILURE() << "request " << i << ": " << r.dump();
    // i - answered is the number of failures so far, so the loop stops at the sixth; with nothing
    // answered that is at i = 6.
    if (answered + 5 < i) break;  // one failure is enough to read
  }
  EXPECT_EQ(answered, asked);
}

TEST(ServicesPeer, WritesWithReadBackAndMethodCalls) {
  UaServer server({"--int32-array", "--method-add"});
  ASSERT_TRUE(server.ready());
  korv_test::TempDir dir("probe");
  // Range 1:3 names indexes 1 to 3, both included, so it takes exactly three values. Steps 2 and 5
  // hold input the engine turns down itself; step 3 is turned down by the server.
  auto run = captured_probe(
      server, dir,
      {connect_step(server), "wait=conn-1:state=2,timeout=30s",
       "write=1,node=ns=2;s=Arr,value=Int32[]:[7,8,9],range=1:3,read-back", "wait=result:1,timeout=30s",
       "write=1,node=ns=2;s=Arr,value=Int32[]:[7,8,9],range=abc", "wait=result:2,timeout=30s",
       "write=1,node=ns=2;s=ReadOnly,value=Double:1.5,read-back", "wait=result:3,timeout=30s",
       "call=1,object=ns=2;s=Methods,method=ns=2;s=Methods.Add,inputs=Int32:2;Int32:3", "wait=result:4,timeout=30s",
       "call=1,object=ns=2;s=Methods,method=ns=2;s=Methods.Add,inputs=Int32:2;ExpandedNodeId:ns=2;s=X",
       "wait=result:5,timeout=30s"});
  const json& state = run.state;
  const json& written = result(state, 1)["written"];
  ASSERT_TRUE(written.is_object()) << result(state, 1).dump();
  EXPECT_EQ(written["status"], "Good");
  // Three items out of an array of ten show that the read-back uses the range of the write.
  EXPECT_EQ(written["read_back"]["value"]["items"], json::array({"7", "8", "9"}));

  EXPECT_EQ(result(state, 2)["failed"]["message"], "`abc` is not a valid IndexRange");
  EXPECT_EQ(result(state, 2)["failed"]["status"], "Bad_IndexRangeInvalid");

  // A refusal by the server is still a "written" result carrying the node's status, unlike the
  // "failed" result of a request that was not sent. The read-back runs all the same.
  const json& refused = result(state, 3)["written"];
  ASSERT_TRUE(refused.is_object()) << result(state, 3).dump();
  EXPECT_EQ(refused["status"], "Bad_NotWritable");
  EXPECT_EQ(refused["read_back"]["value"]["text"], "Double 42.5") << "the value as it is";

  const json& called = result(state, 4)["called"];
  ASSERT_TRUE(called.is_object()) << result(state, 4).dump();
  EXPECT_EQ(called["status"], "Good");
  EXPECT_EQ(called["input_results"], json::array({"Good", "Good"}));
  ASSERT_EQ(called["outputs"].size(), 1u);
  EXPECT_EQ(called["outputs"][0]["text"], "Int32 5");

  EXPECT_EQ(result(state, 5)["failed"]["message"], "the engine cannot send a ExpandedNodeId value");
  EXPECT_EQ(result(state, 5)["failed"]["status"], "Bad_NotSupported");

  // node-opcua's own client sees the write.
  auto read = korv_test::run_capture({korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/ua-read.mjs", server.url(),
                                      "ns=2;s=Arr"});
  ASSERT_TRUE(read.status.exited && read.status.code == 0) << read.err;
  // Only indexes 1 to 3 changed; the elements on both sides keep their old values, so the range
  // was applied by the server and not sent as a whole new array.
  EXPECT_EQ(json_line(read.out)["value"], json::array({0, 7, 8, 9, 4, 5, 6, 7, 8, 9}));

  if (!run.sent) return;
  // The two are the ranged write and the refused one.
  EXPECT_EQ(run.sent->count(write_request), 2u) << "no Write for the bad index range";
  EXPECT_EQ(run.sent->count(call_request), 1u) << "no Call for the input the engine cannot send";
}

std::pair<std::string, std::string> history_range(const UaServer& server) {
  std::istringstream lines(server.output());
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("history ")) {
      // The search starts at 8, the length of "history ". For "history A B" the space is at 9, so
      // the pair is "A" and "B".
      const auto space = line.find(' ', 8);
      return {line.substr(8, space - 8), line.substr(space + 1)};
    }
  return {};
}

TEST(ServicesPeer, HistoryPagesReleaseAndAggregates) {
  UaServer server({"--history", "3600"});
  ASSERT_TRUE(server.ready());
  const auto [first, last] = history_range(server);
  ASSERT_FALSE(first.empty()) << server.output();
  const std::string node = "node=ns=2;s=Hist.Level,start=" + first + ",end=" + last;
  korv_test::TempDir dir("probe");
  // history-next and history-release take the number of the result whose page they continue, not a
  // connection. Each therefore waits for that page first. Requests 1 to 4 walk one read to its
  // end; 5 opens a second read that 6 releases early.
  const json state = probe(dir, {connect_step(server), "wait=conn-1:state=2,timeout=30s", "history-raw=1," + node + ",max=1000",
                                 "wait=result:1,timeout=30s", "history-next=1", "wait=result:2,timeout=30s", "history-next=2",
                                 "wait=result:3,timeout=30s", "history-next=3", "wait=result:4,timeout=30s",
                                 "history-raw=1," + node + ",max=1000", "wait=result:5,timeout=30s", "history-release=5",
                                 "wait=result:6,timeout=30s",
                                 "history-processed=1," + node + ",interval-ms=60000,aggregate=Average",
                                 "wait=result:7,timeout=30s"});
  std::vector<std::int64_t> times;
  for (int page = 1; page <= 4; ++page) {
    const json& p = result(state, page)["history_page"];
    ASSERT_TRUE(p.is_object()) << result(state, page).dump();
    EXPECT_EQ(p["node"], "ns=2;s=Hist.Level");
    EXPECT_EQ(p["status"], "Good");
    // 3600 values at 1000 a page give 1000, 1000, 1000 and 600, so the first three pages must
    // offer a next one and the fourth must not.
    EXPECT_EQ(p["next"].is_null(), page == 4) << page;
    for (const auto& v : p["values"]) times.push_back(v["source_timestamp"].get<std::int64_t>());
  }
  ASSERT_EQ(times.size(), 3600u);
  for (std::size_t i = 1; i < times.size(); ++i) ASSERT_LT(times[i - 1], times[i]) << "in time order, no repeats, at " << i;
  EXPECT_EQ(result(state, 6)["history_released"], true) << result(state, 6).dump();

  const json& processed = result(state, 7)["history_page"];
  ASSERT_TRUE(processed.is_object()) << result(state, 7).dump();
  // The same range, aggregate and interval go to the other client, so both ask the server for the
  // same intervals and can be compared index by index.
  auto outside = korv_test::run_capture({korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/ua-history.mjs", server.url(),
                                         "ns=2;s=Hist.Level", first, last, "Average", "60000"});
  ASSERT_TRUE(outside.status.exited && outside.status.code == 0) << outside.err;
  const json theirs = json_line(outside.out)["values"];
  ASSERT_EQ(processed["values"].size(), theirs.size());
  ASSERT_FALSE(theirs.empty());
  for (std::size_t i = 0; i < theirs.size(); ++i) {
    const json& ours = processed["values"][i];
    EXPECT_EQ(ours["status_code"].get<std::uint32_t>(), theirs[i]["statusCode"].get<std::uint32_t>()) << i;
    // An interval without a value may reach the probe's JSON as no value or as a Variant shown as
    // "null"; both match the other client's null. Numbers come as text and are parsed before the
    // comparison.
    if (theirs[i]["value"].is_null()) EXPECT_TRUE(ours["value"].is_null() || ours["value"]["text"] == "null") << i;
    else EXPECT_DOUBLE_EQ(std::stod(ours["value"]["plain"].get<std::string>()), theirs[i]["value"].get<double>()) << i;
  }
}

}  // namespace
