// The Sparkplug page following one edge node's life in the headless shell over
// mosquitto: a sequence gap, a seq wrap, the device's DDEATH and the node's NDEATH, a retained
// DCMD, and the primary host's STATE pane.
#include "mqtt_sparkplug_page.hpp"

namespace {

using namespace mqtt_sparkplug_test;

// The colour of the glyph painted left of the text holding `part`, on its line.
std::optional<vantry::Color> glyph_before(std::string_view part) {
  const auto texts = mqtt_session_test::painted_holding(part);
  if (texts.empty()) return std::nullopt;
  const vantry::DrawRecord& t = *texts.front();
  std::optional<vantry::Color> out;
  // Accepts a text that ends at most 30 units left of the found one and is centred in its first 16
  // units, so a wrapped message is matched by its first line. The last match in recording order
  // wins.
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.max.x <= t.min.x && r.max.x > t.min.x - 30 && middle(r) > t.min.y &&
        middle(r) < t.min.y + 16)
      out = r.color;
  return out;
}

TEST(MqttSparkplugEvents, GapWrapDeathsRetainedCommandAndState) {
  SparkplugPage page;
  page.start();
  page.born();
  page.hide_side_panel();
  auto& app = page.app;
  const vantry::Palette pal = vantry::kit_theme();

  // `born` ends at seq 4, so 5 is expected next. The arrival of 8 means that 5, 6 and 7 are lost,
  // hence "gap 3".
  page.pub("spBv1.0/Bench/DDATA/edge1/pump-1", "bench_ddata_8");
  page.settle();
  EXPECT_TRUE(painted_with("Sequence gap on edge1: 3 messages lost"));
  EXPECT_EQ(glyph_before("Sequence gap on edge1"), pal[vantry::Role::warning]);
  EXPECT_TRUE(painted_in("gap 3", vantry::Role::warning));
  EXPECT_TRUE(fill_under("gap 3")) << "the row is tinted";
  EXPECT_TRUE(painted_with("seq 5 expected, 8 arrived \u00b7 3 lost \u00b7 found by "));

  // A new birth restarts the count at 253, and the following messages carry 254, 255 and 0.
  // Sequence numbers run from 0 to 255, so 0 is the proper successor of 255. The order of these
  // four publishes is what makes the wrap.
  page.pub("spBv1.0/Bench/NBIRTH/edge1", "bench_nbirth_253");
  page.pub("spBv1.0/Bench/DBIRTH/edge1/pump-1", "bench_dbirth_254");
  page.pub("spBv1.0/Bench/DDATA/edge1/pump-1", "bench_ddata_255");
  page.pub("spBv1.0/Bench/DDATA/edge1/pump-1", "bench_ddata_0");
  page.settle();
  // The table is read top to bottom with the newest message first, so the sequence appears
  // reversed. The size check guards the four-element range taken from it.
  const auto seqs = history_seqs();
  ASSERT_GE(seqs.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(seqs.begin(), seqs.begin() + 4), (std::vector<std::string>{"0", "255", "254", "253"}));
  const auto zero = row_texts("DDATA pump-1");
  // `row_texts` sorts by x, so the last entry is the rightmost cell. Several rows share this name,
  // and among equally placed ones the first recorded is used.
  EXPECT_EQ(zero.back(), "255 \u2192 0") << "on the row of seq 0, the newest";
  // One line is left from the jump to 8. Neither the wrap nor the new birth's jump from 8 to 253
  // has added another.
  std::size_t gap_lines = mqtt_session_test::painted_holding("found by ").size();
  EXPECT_EQ(gap_lines, 1u) << "the wrap is no gap";

  page.pub("spBv1.0/Bench/DDEATH/edge1/pump-1", "bench_ddeath");
  page.settle();
  EXPECT_TRUE(painted_with("pump-1: DDEATH 0 s ago."));
  EXPECT_TRUE(app.shown("Show"));
  EXPECT_TRUE(row_has("   pump-1", "Dead"));
  ASSERT_TRUE(app.click("Show"));
  EXPECT_EQ(page.state().selected, "pump-1");
  EXPECT_TRUE(app.shown("\u2620 Dead"));

  // An NDEATH of another birth (bdSeq 0; the node's birth has 3) is set aside, and said so.
  write_sparkplug_payloads(page.files, "explorer");
  page.pub("spBv1.0/Bench/NDEATH/edge1", "ex_ndeath");
  page.settle();
  EXPECT_TRUE(painted_with("edge1: an NDEATH was set aside."));
  EXPECT_TRUE(painted_with("NDEATH bdSeq 0 ignored: the current NBIRTH has bdSeq 3. A death counts only for the birth whose "
                           "bdSeq it carries, so edge1 stays online."));
  EXPECT_FALSE(painted_with("edge1 is dead."));

  // This death carries bdSeq 3 like the current birth, so it counts. It has to follow the
  // mismatched one, which could only be shown to leave the node online while it still was.
  page.pub("spBv1.0/Bench/NDEATH/edge1", "bench_ndeath");
  page.settle();
  EXPECT_TRUE(painted_with("edge1 is dead."));
  EXPECT_TRUE(painted_with("The broker published its will, NDEATH bdSeq 3, "));

  // The last argument publishes with the retain flag. A broker normally clears that flag when
  // forwarding to an existing subscription; `start` sets `rap` on the subscription, so the session
  // still sees it.
  page.pub("spBv1.0/Bench/DCMD/edge1/pump-1", "bench_dcmd", true);
  page.settle();
  EXPECT_TRUE(painted_with("Retained DCMD on edge1/pump-1."));
  EXPECT_TRUE(app.shown("Show topic"));

  ASSERT_TRUE(app.click("scada"));
  page.settle();
  EXPECT_EQ(page.state().selected, "scada");
  EXPECT_TRUE(app.shown("\u25cf Online"));
  // The STATE timestamp 1700000000000 ms is 2023-11-14 22:13:20 UTC, shown to the minute.
  // `row_has` stops at the inspector's left edge, while the second form reads the full width of
  // the row.
  EXPECT_TRUE(row_has("Since", "2023-11-14 22:13") || std::ranges::count(row_texts("Since"), "2023-11-14 22:13") == 1);
  EXPECT_EQ(std::ranges::count(row_texts("Delivery"), "QoS 1 \u00b7 retained"), 1);
  EXPECT_TRUE(app.shown("online:true"));
  EXPECT_TRUE(app.shown("timestamp:1700000000000"));
  app.exit();
}

}  // namespace
