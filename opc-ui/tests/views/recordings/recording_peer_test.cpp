// The recording load on a real recording: six seconds of node-opcua traffic recorded by
// opc_probe load with one item per series and a trace whose requests are paired with their
// responses.
#include <gtest/gtest.h>

#include "korv_test/ua_peer.hpp"
#include "views/recordings/recording_jobs.hpp"

namespace opc::ui {
namespace {

// A real round trip: the probe subscribes to three variables of a test server, records them with a
// read in the middle, and the load job then runs on the folder it left. The job is called directly
// on this thread, so its result must be in the channel when it returns and one try_pop is enough.
// The view is then checked for history per item and for requests paired with responses.
TEST(LiveJobsRecording, AProbeRecordingLoadsWithItemsAndPairedTrace) {
  ua_peer::UaServer server({"--vars", "10", "--vars-period", "100"});
  ASSERT_TRUE(server.ready());
  korv_test::TempDir run("rec-probe");
  korv_test::TempDir d("rec-root");
  const std::string root = (d / "rec").string();
  std::string subscribe = "subscribe-live=1,ms=100";
  for (int i = 0; i < 3; ++i) subscribe += ",node=ns=2;s=Var" + std::to_string(i);
  auto r = ua_peer::probe_run(run, {"connect=1,url=" + server.url() + ",policy=None,mode=None,login=anonymous",
                                    "wait=conn-1:state=2,timeout=20s", subscribe,
                                    "record=1,root=" + root + ",name=Line 3", "sleep=3000",
                                    "read=1,nodes=ns=2;s=Var0;ns=2;s=Var1,attrs=13", "sleep=3000", "stop-record=1"});
  // Without a finished recording there is nothing to load, so the test stops here with the probe's
  // own error output.
  ASSERT_EQ(r.code, 0) << r.err;

  auto [tx, rx] = make_channel<RecordingLoad>();
  int repaints = 0;
  load_recording_job(root + "/Line 3", std::move(tx), [&] { ++repaints; });
  auto got = rx.try_pop();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(repaints, 1);
  // The streamed text is evaluated just when the check fails. On success the variant holds a view,
  // and std::get<std::string> would throw.
  ASSERT_TRUE(std::holds_alternative<RecordingView>(*got)) << std::get<std::string>(*got);
  const RecordingView& view = std::get<RecordingView>(*got);
  ASSERT_FALSE(view.items.empty());
  std::size_t with_history = 0;
  // Six seconds at 100 ms give about 60 points, so more than 10 leaves room for a slow start.
  for (const auto& item : view.items) with_history += item.history_count > 10 ? 1 : 0;
  EXPECT_GE(with_history, 3u) << "three items at 100 ms for six seconds";
  EXPECT_EQ(view.problem_count, 0u);
  EXPECT_GE(view.chart_slots, 6u);

  std::size_t reads = 0, answered = 0;
  for (const auto& record : view.trace.records) {
    if (record.service == "ReadRequest") {
      ++reads;
      if (record.partner) ++answered;
    }
    if (record.service == "ReadResponse" && record.partner) {
      EXPECT_TRUE(record.answered_in_ms.has_value());
      EXPECT_GE(*record.answered_in_ms, 0.0);
    }
  }
  EXPECT_GE(reads, 1u);
  // A single ReadRequest without a partner makes the two counts differ.
  EXPECT_EQ(answered, reads);
  EXPECT_GT(view.trace.records.size(), 10u);
}

}  // namespace
}  // namespace opc::ui
