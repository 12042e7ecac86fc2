// The recording load: items with device names, values, decimals and the chart window; a folder
// that is no recording sends the library's text.
#include <limits>

#include <gtest/gtest.h>

#include "korv_test/temp_dir.hpp"
#include "views/recordings/recording_jobs.hpp"
#include "model/text/value_text.hpp"

namespace opc::ui {
namespace {

// These tests check how an OpenedRecording becomes a RecordingView, how the chart window and
// device name helpers behave at their limits, and what a failed load delivers. This helper builds
// the series that go into opened.series, and the view's items come back in the same order, so an
// item index in a check is the position in that list. The last test goes through the spawned load
// instead and polls its receiver, because the result arrives from elsewhere.
ValueSeries series(std::string node, std::string name, std::vector<std::pair<std::int64_t, double>> points,
                   bool numeric = true, std::string last = "", std::optional<std::string> type = std::nullopt) {
  ValueSeries s;
  s.node = std::move(node);
  s.name = std::move(name);
  s.points = std::move(points);
  s.numeric = numeric;
  s.last_value = std::move(last);
  s.data_type = std::move(type);
  s.last_status = 0;
  return s;
}

TEST(LiveRecordingLoad, ItemsDeviceNamesValuesAndNodes) {
  OpenedRecording opened;
  opened.info.manifest.namespaces = {"http://opcfoundation.org/UA/", "urn:site:a"};
  opened.info.manifest.policy = "Basic256Sha256";
  opened.info.manifest.mode = "SignAndEncrypt";
  // The two "Turbidity" series differ in their device, so they need a caption to tell them apart,
  // while "Speed" occurs once and gets none. The later ones vary the node text: a known namespace
  // URI, an unknown one, no namespace, and a text that is no node id.
  opened.series = {
      series("ns=2;s=Filtration.F201.Turbidity", "Turbidity", {{1000, 1}, {2000, 2}, {3000, 3}}),
      series("ns=2;s=Filtration.F202.Turbidity", "Turbidity", {{1000, 1.5}}),
      series("nsu=urn:site:a;s=Pump.Speed", "Speed", {}, true, "12.5"),
      series("nsu=urn:site:b;s=Pump.Speed", "Other", {}, false, "x"),
      series("i=2258", "Clock", {}, false, "True", "Boolean"),
      series("not a node", "Odd", {}, false, "true", "Boolean"),
      series("ns=2;s=Flat", "Dup", {}),
      series("ns=2;s=Flat2", "Dup", {}),
  };
  opened.rows = 4;
  opened.problems.add("line 3: bad");
  const RecordingView view = recording_view(std::move(opened));
  ASSERT_EQ(view.items.size(), 8u);
  EXPECT_EQ(view.items[0].caption, "F201");
  EXPECT_EQ(view.items[1].caption, "F202");
  EXPECT_EQ(view.items[2].caption, std::nullopt);
  EXPECT_EQ(view.items[6].caption, std::nullopt);  // a repeated name without "." in its identifier
  // Whole values (1, 2, 3) give 0 decimals, a fraction (1.5) gives 2.
  EXPECT_EQ(view.items[0].decimals, 0);
  EXPECT_EQ(view.items[1].decimals, 2);
  EXPECT_EQ(value_cell_text(view.items[0]).text, "3");
  EXPECT_EQ(view.items[0].history_count, 3u);
  // urn:site:a stands at index 1 of the manifest's namespaces, so the URI form turns into
  // namespace 1.
  EXPECT_EQ(view.items[2].node, NodeId::string(1, "Pump.Speed"));
  EXPECT_EQ(value_cell_text(view.items[2]).text, "12");  // no points: 0 decimals, the last text parsed
  // urn:site:b is not in that table, so the whole text is kept as a string identifier in namespace
  // 0 instead of being dropped.
  EXPECT_EQ(view.items[3].node, NodeId::string(0, "nsu=urn:site:b;s=Pump.Speed"));
  EXPECT_EQ(value_cell_text(view.items[3]).text, "\"x\"");
  EXPECT_EQ(view.items[4].node, NodeId::numeric(0, 2258));
  EXPECT_EQ(value_cell_text(view.items[4]).text, "false");  // "True" is not "true"
  EXPECT_EQ(value_cell_text(view.items[5]).text, "true");
  // Handles count from 1, so the item at index 7 has handle 8.
  EXPECT_EQ(view.items[7].handle, 8u);
  EXPECT_EQ(view.trace.security_policy, 1);
  EXPECT_EQ(view.trace.security_mode, 2);
  EXPECT_EQ(view.rows, 4u);
  EXPECT_EQ(view.problem_count, 1u);
  EXPECT_EQ(view.chart_slots, 3u);  // 2 s of points: 2 slots of 1 s, plus one
}

TEST(LiveRecordingLoad, ChartWindows) {
  // Slots are whole seconds and one more than the span fills. 600000 ms in 1 s slots would need
  // 601, over the limit of 600, so the slot grows to 2 s: 300 + 1 = 301.
  EXPECT_EQ(chart_window(600000), (ChartWindow{301, 2000}));
  EXPECT_EQ(chart_window(300000), (ChartWindow{301, 1000}));
  // An empty or negative span still gives two slots of one second.
  EXPECT_EQ(chart_window(0), (ChartWindow{2, 1000}));
  EXPECT_EQ(chart_window(-5), (ChartWindow{2, 1000}));
  EXPECT_EQ(chart_window(3600000), (ChartWindow{515, 7000}));
  EXPECT_EQ(device_name("ns=2;s=Storage.T301.Level"), "T301");
  EXPECT_EQ(device_name("s=Tank.Level"), "Tank");
  EXPECT_EQ(device_name("ns=2;s=Level"), std::nullopt);
}

// Point times from a broken manifest span more than any DateTime can: the window covers the
// whole DateTime range at most, in at most 600 slots.
TEST(LiveRecordingLoad, PointsAtTheEndsOfTheClockGiveABoundedWindow) {
  OpenedRecording opened;
  // The difference of these two times does not fit in an int64, so the span cannot come from a
  // plain subtraction.
  opened.series = {series("ns=2;s=Tank.Level", "Level",
                          {{-11644473600000, 1}, {std::numeric_limits<std::int64_t>::max(), 2}})};
  const RecordingView view = recording_view(std::move(opened));
  EXPECT_EQ(view.chart_slots, 599u);
  EXPECT_EQ(view.chart_slot_ms, 442482095000u);
  // Bounding the window drops no point: both stay in the item's history.
  EXPECT_EQ(view.items.at(0).history_count, 2u);
}

TEST(LiveRecordingLoad, AFolderWithoutManifestSendsTheLibrarysText) {
  korv_test::TempDir d("opc-load");
  auto receiver = spawn_recording_load(d.path(), nullptr);
  ASSERT_TRUE(receiver.has_value());
  std::optional<RecordingLoad> got;
  // At most 500 waits of 10 ms, about 5 s, so a result that never comes fails the test instead of
  // hanging it.
  for (int i = 0; i < 500 && !got; ++i) {
    got = receiver->try_pop();
    if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(got.has_value());
  ASSERT_TRUE(std::holds_alternative<std::string>(*got));
  EXPECT_TRUE(std::get<std::string>(*got).starts_with((d / "recording.json").string() + ": "))
      << std::get<std::string>(*got);
}

}  // namespace
}  // namespace opc::ui
