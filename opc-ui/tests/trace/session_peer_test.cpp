// A recorded node-opcua session of a subscription of three items, a Read, a Browse and a Read
// of a node the server lacks, opened as the recording viewer opens it: the trace pairs each
// ReadResponse with its request and gives it a latency, Problems only lists the ReadResponse
// of ns=2;s=No.Such with Bad_NodeIdUnknown, and capinfos counts in trace.pcapng as many chunks
// as the trace's records hold.
#include <gtest/gtest.h>

#include <fstream>

#include "opc/recording/library.hpp"
#include "opc/ui/recordings/recording_jobs.hpp"
#include "opc/ui/text/service_class.hpp"
#include "opc/ui/trace/cells.hpp"
#include "opc/ui/trace/view/view.hpp"
#include "ua_peer.hpp"

namespace opc::ui {
namespace {

TEST(OpcuaTracePeerSession, PairsProblemsAndRecording) {
  ua_peer::UaServer server(ua_peer::ServerOptions{{"--vars", "10", "--vars-period", "100", "--children", "20"}, {}, 0, {}, {}});
  ASSERT_TRUE(server.ready());
  korv_test::TempDir run("trace-session");
  const std::string root = (run / "rec").string();
  {
    std::ofstream items(run / "items.txt");
    for (int i = 0; i < 3; ++i) items << "ns=2;s=Var" << i << "\n";
  }
  auto r = ua_peer::probe_run(
      run, {"connect=1,url=" + server.url() + ",policy=None,mode=None,login=anonymous", "wait=conn-1:state=2,timeout=30s",
            "record=1,root=" + root + ",name=s",
            "subscribe=1,publishing-ms=100,items=@" + (run / "items.txt").string() + ",sampling-ms=100,queue=10",
            "read=1,nodes=ns=2;s=Var0", "browse=1,node=i=85", "read=1,nodes=ns=2;s=No.Such", "sleep=1500",
            "stop-record=1"});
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

}  // namespace
}  // namespace opc::ui
