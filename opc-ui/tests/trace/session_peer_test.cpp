// A recorded node-opcua session of a subscription of three items, a Read, a Browse and a Read
// of a node the server lacks, opened as the recording viewer opens it: the trace pairs each
// ReadResponse with its request and gives it a latency, Problems only lists the ReadResponse
// of ns=2;s=No.Such with Bad_NodeIdUnknown, and capinfos counts in trace.pcapng as many chunks
// as the trace's records hold. As root, tshark on lo sees as many PublishRequests and
// PublishResponses in the same kind of session as the connection's trace counts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "korv_test/ua_peer.hpp"
#include "opc/recording/library.hpp"
#include "views/recordings/recording_jobs.hpp"
#include "model/text/service_class.hpp"
#include "trace/cells.hpp"
#include "trace/view/view.hpp"

namespace opc::ui {
namespace {

ua_peer::ServerOptions plant_options() {
  return ua_peer::ServerOptions{{"--vars", "10", "--vars-period", "100", "--children", "20"}, {}, 0, {}, {}};
}

// The probe's steps of the session: connect, record into `root`/s, a subscription of three
// items, a Read, a Browse, a Read of a node the server lacks, then the recording stopped;
// `after` runs last.
std::vector<std::string> session_steps(const korv_test::TempDir& run, const std::string& url, const std::string& root,
                                       const std::vector<std::string>& after = {}) {
  {
    std::ofstream items(run / "items.txt");
    for (int i = 0; i < 3; ++i) items << "ns=2;s=Var" << i << "\n";
  }
  std::vector<std::string> steps = {
      "connect=1,url=" + url + ",policy=None,mode=None,login=anonymous", "wait=conn-1:state=2,timeout=30s",
      "record=1,root=" + root + ",name=s",
      "subscribe=1,publishing-ms=100,items=@" + (run / "items.txt").string() + ",sampling-ms=100,queue=10",
      "read=1,nodes=ns=2;s=Var0", "browse=1,node=i=85", "read=1,nodes=ns=2;s=No.Such", "sleep=1500",
      "stop-record=1"};
  steps.insert(steps.end(), after.begin(), after.end());
  return steps;
}

TEST(OpcuaTracePeerSession, PairsProblemsAndRecording) {
  ua_peer::UaServer server(plant_options());
  ASSERT_TRUE(server.ready());
  korv_test::TempDir run("trace-session");
  const std::string root = (run / "rec").string();
  auto r = ua_peer::probe_run(run, session_steps(run, server.url(), root));
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string folder = root + "/s";
  auto opened = open_opc_recording(folder);
  ASSERT_TRUE(opened) << recording_error_text(opened.error());
  RecordingView view = recording_view(std::move(*opened));
  TraceStore& store = view.trace;

  std::size_t paired_reads = 0, browses = 0, publishes = 0;
  std::uint64_t chunks = 0;
  for (const TraceRecord& rec : store.records) {
    chunks += rec.chunks;
    if (rec.service == "BrowseResponse") ++browses;
    if (service_class(rec.service) == ServiceClass::Publish) ++publishes;
    // A response to a request sent before the recording started has no pair.
    if (rec.service != "ReadResponse" || !rec.partner) continue;
    const TraceRecord* request = find_trace_record(store, *rec.partner);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->service, "ReadRequest");
    EXPECT_EQ(request->partner, rec.number);
    EXPECT_TRUE(rec.answered_in_ms);
    ++paired_reads;
  }
  EXPECT_GE(paired_reads, 2u);
  EXPECT_GE(browses, 1u);
  TraceViewState& state = trace_view_state(store, std::nullopt);
  EXPECT_EQ(trace_class_counts(store, state)[0], publishes);

  state.problems_only = true;
  state.service_class = 1;
  const auto problems = trace_visible_list(store, state, std::nullopt);
  bool missing_node = false;
  for (std::uint64_t n : *problems) {
    const TraceRecord* rec = find_trace_record(store, n);
    const MessageDigest* d = digest_for_seq(store, n);
    ASSERT_TRUE(rec && d);
    EXPECT_TRUE(d->has_problem);
    if (rec->service == "ReadResponse" && d->status == 0x80340000u && d->summary == "Bad_NodeIdUnknown") missing_node = true;
  }
  EXPECT_TRUE(missing_node) << "the Read of ns=2;s=No.Such";

  auto count = korv_test::run_capture({"capinfos", "-c", "-M", "-T", "-r", folder + "/trace.pcapng"});
  ASSERT_EQ(count.status.code, 0) << count.err;
  EXPECT_NE(count.out.find("\t" + std::to_string(chunks)), std::string::npos) << count.out;
}

// The chunks of the probe's trace step (NNNNN-sent.bin, NNNNN-received.bin in wire order) as the
// engine's tap handed them, built into a store as the live feed builds it.
TraceStore store_of_trace_files(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  TraceStore store = new_trace_store();
  for (const auto& file : files) {
    const std::string bytes = ua_peer::read_text(file);
    TraceEntry e;
    e.bytes.assign(bytes.begin(), bytes.end());
    e.size = e.bytes.size();
    e.wire_size = e.size;
    e.outgoing = file.filename().string().ends_with("-sent.bin");
    if (e.bytes.size() >= 24 && e.bytes[0] == 'M') {
      e.request_id = static_cast<std::uint32_t>(e.bytes[20] | e.bytes[21] << 8 | e.bytes[22] << 16) |
                     static_cast<std::uint32_t>(e.bytes[23]) << 24;
    }
    build_trace_records(store, e);
  }
  return store;
}

// The PublishRequests (826) and PublishResponses (829) tshark finds in a capture, each of a
// frame's comma-joined service ids counted on its own.
std::uint64_t wire_publishes(const std::filesystem::path& capture, int port) {
  auto r = korv_test::run_capture({"tshark", "-r", capture.string(), "-d", "tcp.port==" + std::to_string(port) + ",opcua",
                                   "-T", "fields", "-e", "opcua.servicenodeid.numeric"});
  EXPECT_EQ(r.status.code, 0) << r.err;
  std::uint64_t n = 0;
  std::istringstream values(r.out);
  for (std::string line; std::getline(values, line);) {
    std::istringstream ids(line);
    for (std::string id; std::getline(ids, id, ',');) n += id == "826" || id == "829";
  }
  return n;
}

TEST(OpcuaTracePeerSession, CaptureOnLoopbackCountsThePublishesOfTheTrace) {
  if (!ua_peer::running_as_root()) GTEST_SKIP() << "a capture on lo needs root";
  ua_peer::UaServer server(plant_options());
  ASSERT_TRUE(server.ready());
  korv_test::TempDir run("trace-capture");
  ua_peer::WireCapture capture(server.port());
  if (!capture.started()) GTEST_SKIP() << "tshark cannot capture on lo here";
  // The connection's trace is taken after the disconnect, so both sides saw the whole session.
  const std::string traced = (run / "trace").string();
  auto r = ua_peer::probe_run(
      run, session_steps(run, server.url(), (run / "rec").string(),
                         {"disconnect=1", "wait=conn-1:state=5,timeout=10s", "trace=1," + traced}));
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_TRUE(capture.finish());

  TraceStore store = store_of_trace_files(traced);
  TraceViewState& state = trace_view_state(store, std::nullopt);
  const std::uint64_t publishes = trace_class_counts(store, state)[0];
  EXPECT_GE(publishes, 10u) << "1.5 s of a 100 ms subscription";
  EXPECT_EQ(wire_publishes(capture.file(), server.port()), publishes);
}

}  // namespace
}  // namespace opc::ui
