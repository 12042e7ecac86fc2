// The History page: the prefill, the toolbar's fit, the submit gate, the header texts and the
// frame's clicks, and headless frames of the page on records filled as the history flow fills
// them.
#include <gtest/gtest.h>

#include "history_rows.hpp"
#include "actions/open_history.hpp"
#include "views/history/page.hpp"
#include "views/history/time_range.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

#include <cmath>

#include <GLFW/glfw3.h>

namespace opc::ui::views {
namespace {

using testing::number_at;
using testing::read_of;
using testing::t0;

// Exercises the History page through its plain functions and through whole headless frames, and
// checks the drawn texts and the requests left in HistoryState. row_of, sub_of and bench build a
// connection from the inside out; HistoryRun adds the window and the states by connection id. A
// frame or a click sets pending, next_requested or export_requested, and since no history flow
// runs here, the tests clear these and put results in by hand. Lookups go through the recorded
// drawing, so a frame has to be drawn before its texts are checked.
SubscriptionRow row_of(std::uint32_t handle, NodeId node, std::optional<WireValue> value, std::string name = "Level") {
  SubscriptionRow r;
  r.handle = handle;
  r.display_name = std::move(name);
  r.node = std::move(node);
  if (value) r.value = VariantValue::scalar(std::move(*value));
  return r;
}

// The position in the namespace list is the namespace index, so a NodeId with index 1 belongs to
// urn:korvel:test:plant and index 0 to the OPC UA namespace. The id is the key under which the
// frame tests find their HistoryState.
LiveConnection bench(std::vector<SubscriptionModel> subs) {
  LiveConnection c;
  c.id = "line1";
  c.name = "Line 1 bench";
  c.connected = true;
  c.namespaces = std::make_shared<const std::vector<std::string>>(
      std::vector<std::string>{"http://opcfoundation.org/UA/", "urn:korvel:test:plant"});
  c.subscriptions = std::move(subs);
  return c;
}

// The live flag keeps its default; the prefill test switches it off itself for the offline case.
SubscriptionModel sub_of(std::vector<SubscriptionRow> rows, bool events = false) {
  SubscriptionModel s;
  s.name = "Project tags";
  s.id = 1;
  s.rows = std::move(rows);
  s.events = events;
  return s;
}

TEST(HistoryPagePrefill, NotationsAndSkippedItems) {
  const auto level = row_of(1, NodeId::string(1, "Line1.P101.Level"), WireValue::make<WireValue::Double>(4.5));
  const auto on = row_of(2, NodeId::string(1, "Line1.P101.Running"), WireValue::make<WireValue::Boolean>(true));
  const auto text = row_of(3, NodeId::string(1, "Line1.P101.Mode"), WireValue::make<WireValue::String>("auto"));
  const auto standard = row_of(4, NodeId::numeric(0, 2258), WireValue::make<WireValue::UInt32>(7));
  // The Boolean row is put first on purpose: it is skipped and the Double after it is taken. Index
  // 1 is then written out as its URI, or kept as a number in the Index notation.
  EXPECT_EQ(prefill_node_text(bench({sub_of({on, level})}), NodeNotation::NamespaceUri), "nsu=urn:korvel:test:plant;s=Line1.P101.Level");
  EXPECT_EQ(prefill_node_text(bench({sub_of({on, level})}), NodeNotation::Index), "ns=1;s=Line1.P101.Level");
  // Namespace 0 is written without a prefix, so both notations give the same text.
  EXPECT_EQ(prefill_node_text(bench({sub_of({standard})}), NodeNotation::Index), "i=2258");
  EXPECT_EQ(prefill_node_text(bench({sub_of({standard})}), NodeNotation::NamespaceUri), "i=2258");
  // Only events, Booleans or texts: nothing, and the page keeps looking.
  EXPECT_EQ(prefill_node_text(bench({sub_of({level}, true), sub_of({on, text})}), NodeNotation::Index), "");
  EXPECT_EQ(prefill_node_text(bench({}), NodeNotation::Index), "");
  SubscriptionModel offline = sub_of({level});
  // The subscription holds a usable Double, so being offline is the sole reason for the empty
  // result.
  offline.live = false;
  EXPECT_EQ(prefill_node_text(bench({offline}), NodeNotation::Index), "");
}

TEST(HistoryPageToolbar, FitOfTheNodeField) {
  struct Case {
    float available;
    bool processed;
    HistoryToolbarFit fit;
  };
  // Segments 140, button 120: Raw leaves available − 434, Processed 336 less; the compact
  // button gives the field all but its 28-pt square.
  const std::vector<Case> cases{
      {1200, false, {560, false}}, {900, false, {466, false}}, {900, true, {222, true}},
      {640, false, {206, false}},  {620, false, {278, true}},  {300, false, {96, true}},
      {2000, true, {560, false}},
  };
  // At 900 Raw leaves 466 with the full button. Processed would leave 130, so the button shrinks
  // from 120 to 28 and the field gains 92, which makes 222. The field is held between 96 and 560:
  // 1200 Raw would give 766, and 300 Raw would give −42 even with the compact button.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.available);
    EXPECT_EQ(history_toolbar_fit(c.available, 140, 120, c.processed), c.fit);
  }
  // At 980 the fields are 546 and 210, both under the 560 limit and both beside the full button,
  // so the difference is the width of the processed controls alone.
  EXPECT_EQ(history_toolbar_fit(980, 140, 120, false).field - history_toolbar_fit(980, 140, 120, true).field, 336);
}

TEST(HistoryPageSubmit, GateAndSentences) {
  HistoryState s;
  // The gate looks at work in progress and not at the text, so a state with an empty node field is
  // enabled.
  EXPECT_TRUE(history_read_enabled(s));
  s.node_text = "ns=2;s=Line1.P101.Level";
  // An ns= text carries its index itself, so it resolves although the namespace list passed in is
  // empty.
  history_submit(s, {}, t0);
  ASSERT_TRUE(s.pending);
  EXPECT_FALSE(history_read_enabled(s));
  s.pending.reset();
  s.next_requested = true;
  EXPECT_FALSE(history_read_enabled(s));
  s.next_requested = false;
  s.result = read_of({}, false, t0, t0 + 1);
  // Pending and next_requested are both clear by now, so the reading status alone closes the gate.
  // A failed read opens it again, which lets the user retry.
  s.result->status = HistoryReading{};
  EXPECT_FALSE(history_read_enabled(s));
  s.result->status = HistoryFailed{"x"};
  EXPECT_TRUE(history_read_enabled(s));
  // A bad entry keeps the earlier query out and the result as it was.
  s.node_text = "ns=2;s";
  history_submit(s, {}, t0);
  EXPECT_FALSE(s.pending);
  EXPECT_TRUE(s.input_error);
  EXPECT_TRUE(s.result);
}

TEST(HistoryPageHeader, DetailsTextAndFit) {
  EXPECT_EQ(history_details_text(read_of({}, false, t0, t0 + 1).query),
            "ReadRawModifiedDetails · NumValuesPerNode 1000 · ReturnBounds true");
  EXPECT_EQ(history_details_text(read_of({}, true, t0, t0 + 1).query), "ReadProcessedDetails · Average (i=2342) · 5 min");
  // The interval is given in minutes whatever its size, so 3,600,000 ms reads "60 min".
  EXPECT_EQ(history_details_text(read_of({}, true, t0, t0 + 1, Aggregate::Count, 3'600'000).query),
            "ReadProcessedDetails · Count (i=2352) · 60 min");
  // The bound is strict: a width of exactly 480 is still too narrow for the details text.
  EXPECT_FALSE(history_details_fit(480));
  EXPECT_TRUE(history_details_fit(481));
}

TEST(HistoryPageLabel, SeriesLabelAndUnit) {
  auto level = row_of(1, NodeId::string(2, "Line1.P101.Level"), WireValue::make<WireValue::Double>(4.5), "Tank level");
  level.unit = "m";
  const LiveConnection c = bench({sub_of({level})});
  HistoryResult raw = read_of({}, false, t0, t0 + 1);
  // The label and the unit come from the subscription row with the same NodeId. Without such a row
  // the label falls back to the part of a string identifier after the last dot, "Level" from
  // "Line1.P101.Level", and a processed read wraps it in the aggregate's name.
  EXPECT_EQ(history_series_label(c, raw.query), "Tank level");
  EXPECT_EQ(history_node_unit(c, raw.query.node), "m");
  EXPECT_EQ(history_series_label(bench({}), raw.query), "Level");
  EXPECT_EQ(history_series_label(bench({}), read_of({}, true, t0, t0 + 1).query), "Average(Level)");
  // A numeric identifier has no name to cut out, so the whole NodeId text is the label. No row
  // matches it either, which leaves the unit empty.
  raw.query.node = NodeId::numeric(3, 77);
  EXPECT_EQ(history_series_label(bench({}), raw.query), "ns=3;i=77");
  EXPECT_EQ(history_node_unit(c, raw.query.node), "");
}

TEST(HistoryPageClicks, TableWinsOverChart) {
  HistoryState s;
  s.result = read_of({number_at(t0, 1), number_at(t0 + 1000, 2)}, false, t0, t0 + 5000);
  s.result->chart.gaps = {{t0 + 2000, t0 + 3000, GapKind::NoData}};
  // The rows are listed in another order than the samples, so a row position cannot be mistaken
  // for a sample index: position 1 is the gap and position 2 is sample 0.
  s.result->rows = {{HistoryRow::Kind::Sample, 1}, {HistoryRow::Kind::Gap, 0}, {HistoryRow::Kind::Sample, 0}};
  apply_history_clicks(s, 1, ChartPick{ChartPick::Kind::Sample, 0});
  EXPECT_EQ(s.selection, (HistoryRow{HistoryRow::Kind::Gap, 0}));
  // No table row and a default pick mean that nothing was clicked, and the selection is kept.
  apply_history_clicks(s, std::nullopt, ChartPick{});
  EXPECT_EQ(s.selection, (HistoryRow{HistoryRow::Kind::Gap, 0}));
  apply_history_clicks(s, std::nullopt, ChartPick{ChartPick::Kind::Sample, 1});
  EXPECT_EQ(s.selection, (HistoryRow{HistoryRow::Kind::Sample, 1}));
  // The chart names a gap by its start time while the selection stores its index, so t0 + 2000 has
  // to be looked up among the gaps and becomes index 0.
  apply_history_clicks(s, std::nullopt, ChartPick{ChartPick::Kind::Gap, t0 + 2000});
  EXPECT_EQ(s.selection, (HistoryRow{HistoryRow::Kind::Gap, 0}));
  EXPECT_EQ(selected_row_position(*s.result, s.selection), 1u);
}

// Headless frames. A notice is drawn as one text of its title and sentence, so texts are
// looked up by what they hold.
const vantry::DrawRecord* drawn(std::string_view text) {
  // Returns the first text record that contains the given text, in recording order, or null. For
  // an exact label, such as a button to click, kit_find_text is used instead.
  for (const vantry::DrawRecord& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.find(text) != std::string::npos) return &r;
  return nullptr;
}

// One window, one connection and the states the page keeps between frames. Its single numeric row
// lets the first frame prefill the node field and submit a read, so tests that need an idle page
// reset pending first.
struct HistoryRun {
  vantry::HeadlessUi ui{{1400, 900}};
  std::map<std::string, HistoryState> states;
  LiveConnection connection =
      bench({sub_of({row_of(1, NodeId::string(1, "Line1.Speed"), WireValue::make<WireValue::Double>(1480))})});
  // The callback captures this and reads the members when it runs, so changes to states or
  // connection between frames show in the next one. It must not outlive the run. The time passed
  // is fixed at ten hours after t0, which keeps the frames independent of the clock.
  std::function<void()> body() {
    return [this] { history_read_page(NodeNotation::NamespaceUri, states, connection, t0 + 10 * 3'600'000); };
  }
  void frame() { ui.frame(body()); }
  // Draws a frame first so that the position belongs to the present state, then clicks the middle
  // of the label. A failed ASSERT leaves only this helper, so the calling test records the failure
  // and carries on.
  void click_text(std::string_view text) {
    frame();
    const vantry::DrawRecord* r = vantry::kit_find_text(text);  // a button label, exactly
    ASSERT_TRUE(r) << text;
    ui.click({(r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2}, body());
  }
};

TEST(HistoryPageFrame, FirstShowPrefillsAndReadsOnce) {
  HistoryRun run;
  run.frame();
  // A std::map does not move its elements, so this reference stays valid through later frames.
  HistoryState& s = run.states["line1"];
  EXPECT_EQ(s.node_text, "nsu=urn:korvel:test:plant;s=Line1.Speed");
  ASSERT_TRUE(s.pending);
  EXPECT_EQ(s.pending->node, NodeId::string(1, "Line1.Speed"));
  EXPECT_TRUE(drawn("Read the history of a node"));
  // Clearing pending stands in for the flow taking the query. A second frame must not submit
  // again, or the page would read without end.
  s.pending.reset();
  run.frame();
  EXPECT_FALSE(s.pending);
}

TEST(HistoryPageFrame, OpenHistorySubmitsItsNodeOnce) {
  HistoryRun run;
  run.frame();
  HistoryState& s = run.states["line1"];
  s.pending.reset();
  s.result = read_of({number_at(t0, 1)}, false, t0, t0 + 5000);
  // The page was already shown and its first query is gone, so the query after the next frame can
  // only come from this call.
  open_history_node(run.states, "line1", "ns=1;s=Line1.P101.Level");
  run.frame();
  ASSERT_TRUE(s.pending);
  EXPECT_EQ(s.pending->text, "ns=1;s=Line1.P101.Level");
  EXPECT_TRUE(s.result);  // the last read stays until the flow takes the query
  s.pending.reset();
  run.frame();
  EXPECT_FALSE(s.pending);
}

TEST(HistoryPageFrame, OpenHistoryActionFillsTheRecordAndOpensOnePage) {
  std::map<std::string, HistoryState> states;
  WorkspaceTabs tabs;
  tabs.tabs.push_back(ServerPage{"line1"});
  // Set to true beforehand so that the check below proves the action clears it. The cleared flag
  // is what makes the page submit the new text on its next frame, as the test above shows.
  states["line1"].initialized = true;
  states["line1"].node_text = "ns=2;s=Line1.Speed";
  action::OpenHistory a;
  a.connection = "line1";
  a.node_text = "ns=2;s=Line1.P101.Level";
  carry_out_open_history(states, tabs, a);
  EXPECT_EQ(states["line1"].node_text, "ns=2;s=Line1.P101.Level");
  EXPECT_FALSE(states["line1"].initialized);
  const Page history = ConnectionPage{"line1", ConnectionView::History};
  ASSERT_EQ(tabs.tabs.size(), 2u);
  EXPECT_EQ(tabs.tabs[1], history);
  EXPECT_EQ(tabs.active_tab, 1u);
  // Again from another tab: the open page is activated, not opened twice.
  tabs.active_tab = 0;
  a.node_text = "ns=2;s=Line1.Speed";
  carry_out_open_history(states, tabs, a);
  EXPECT_EQ(tabs.tabs.size(), 2u);
  EXPECT_EQ(tabs.active_tab, 1u);
  EXPECT_EQ(states["line1"].node_text, "ns=2;s=Line1.Speed");
  // A queue entry is added on both calls, also when the page was already open, while the tab count
  // stays at 2.
  EXPECT_EQ(tabs.workbench_queue.size(), 2u);
  // Without a connection nothing changes.
  carry_out_open_history(states, tabs, action::OpenHistory{});
  // The default action has an empty connection id. The size shows that no state was created under
  // an empty key.
  EXPECT_EQ(states.size(), 1u);
  EXPECT_EQ(tabs.workbench_queue.size(), 2u);
}

TEST(HistoryPageFrame, PartialTextShowsCannotReadYet) {
  HistoryRun run;
  // With no subscription there is nothing to prefill, so the page stays uninitialized and tries
  // again on the next frame. That is why the text typed below is still submitted without a click.
  run.connection.subscriptions.clear();
  run.frame();
  HistoryState& s = run.states["line1"];
  EXPECT_FALSE(s.initialized);
  s.node_text = "ns=2;";
  run.frame();
  EXPECT_TRUE(s.initialized);
  EXPECT_FALSE(s.pending);
  // The entry is refused while the previous frame is being drawn, so the notice is looked for
  // after one more frame.
  run.frame();
  EXPECT_TRUE(drawn("Cannot read yet."));
}

TEST(HistoryPageFrame, ResultsHeaderNextAndExport) {
  HistoryRun run;
  run.frame();
  HistoryState& s = run.states["line1"];
  s.pending.reset();
  std::vector<HistorySample> samples;
  for (int i = 0; i < 1000; ++i) samples.push_back(number_at(t0 + 9 * 3'600'000 + i * 1000, i % 17));
  s.result = read_of(std::move(samples), false, t0 + 9 * 3'600'000, t0 + 10 * 3'600'000);
  // The cursor is what brings up "Next 1,000"; its 20 bytes are filler, since no server is asked.
  s.result->cursor = HistoryCursor{};
  s.result->cursor->continuation_point.assign(20, 7);
  run.frame();
  for (const char* text : {"1,000", "values", "ReadRawModifiedDetails · NumValuesPerNode 1000 · ReturnBounds true",
                           "Next 1,000", "Export CSV", "SourceTimestamp", "HistoryRead"})
    EXPECT_TRUE(drawn(text)) << text;
  run.click_text("Next 1,000");
  EXPECT_TRUE(s.next_requested);
  run.click_text("Export CSV");
  EXPECT_TRUE(s.export_requested);
  // Without samples "Export CSV" does nothing; without a cursor there is no Next.
  s.export_requested = false;
  s.next_requested = false;
  s.result = read_of({}, false, t0, t0 + 5000);
  s.result->status_code = 0x80720000u;
  // click_text fails when the label is missing, so this line also shows that the button stays
  // drawn without samples and merely does not react.
  run.click_text("Export CSV");
  EXPECT_FALSE(s.export_requested);
  EXPECT_FALSE(drawn("Next 1,000"));
  EXPECT_TRUE(drawn("Bad_HistoryOperationUnsupported."));
  EXPECT_TRUE(drawn("Nothing to chart"));
}

}  // namespace
}  // namespace opc::ui::views

namespace opc::ui::views {
namespace {

using testing::number_at;
using testing::read_of;
using testing::t0;

// Half the width of a circle's bounding box is its radius. The tolerance of 0.01 absorbs float
// rounding and still keeps dots of other sizes out of the count.
std::size_t dots_of_radius(float radius) {
  std::size_t n = 0;
  for (const vantry::DrawRecord& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::circle && std::abs((r.max.x - r.min.x) / 2 - radius) < 0.01f) ++n;
  return n;
}

void chart_frame(vantry::HeadlessUi& ui, const HistoryResult& r, std::optional<ChartPick> selection = std::nullopt) {
  ui.frame([&] { history_chart({r, "Level", "m", selection, "line1", vantry::palette_dark()}); });
}

TEST(HistoryChartFrame, DotsUpToEightySamples) {
  vantry::HeadlessUi ui{{900, 400}};
  // The counts lie on both sides of the limit: 80 samples get a dot each, and with 81 there are
  // none.
  for (const int count : {80, 81}) {
    std::vector<HistorySample> samples;
    for (int i = 0; i < count; ++i) samples.push_back(number_at(t0 + i * 1000, i % 5));
    chart_frame(ui, read_of(std::move(samples), false, t0, t0 + 100'000));
    EXPECT_EQ(dots_of_radius(2.5f), count == 80 ? 80u : 0u) << count;
  }
  // One sample: a lone dot.
  chart_frame(ui, read_of({number_at(t0, 5)}, false, t0, t0 + 1000));
  EXPECT_EQ(dots_of_radius(2.5f), 1u);
  // The legend's last value with its unit.
  EXPECT_TRUE(vantry::kit_find_text("5.00 m") || vantry::kit_find_text("5 m"));
}

TEST(HistoryChartFrame, EmptyGapIsATwoPixelBand) {
  vantry::HeadlessUi ui{{900, 400}};
  HistoryResult r = read_of({number_at(t0, 1), number_at(t0 + 10'000, 2)}, false, t0, t0 + 20'000);
  // The gap starts and ends at the same time, so its width by the time scale is zero and it would
  // vanish without a minimum width.
  r.chart.gaps = {{t0 + 5000, t0 + 5000, GapKind::NoData}};
  const vantry::Color warning = vantry::palette_dark()[vantry::Role::warning];
  // Finds bands by their colour, the warning colour scaled by the given opacity: 0.10 for an
  // ordinary gap and 0.22 for the selected one. It reads the record afresh on each call, so it
  // describes the frame drawn last.
  const auto band_widths = [&](float opacity) {
    std::vector<float> widths;
    for (const vantry::DrawRecord& d : vantry::kit_recorded())
      if (d.kind == vantry::DrawKind::fill && d.color == vantry::kit_color_scale(warning, opacity))
        widths.push_back(d.max.x - d.min.x);
    return widths;
  };
  chart_frame(ui, r);
  ASSERT_EQ(band_widths(0.10f).size(), 1u);
  EXPECT_NEAR(band_widths(0.10f)[0], 2.0f, 0.01f);
  chart_frame(ui, r, ChartPick{ChartPick::Kind::Gap, t0 + 5000});  // the selected gap is filled stronger
  EXPECT_EQ(band_widths(0.22f).size(), 1u);
}

TEST(HistoryPageFrame, HistoryReadDisabledWhilePending) {
  HistoryRun run;
  run.frame();
  HistoryState& s = run.states["line1"];
  ASSERT_TRUE(s.pending);
  // The text now differs from the pending query, so a click that got through would show up as a
  // changed query.
  s.node_text = "ns=1;s=Other";
  run.click_text("HistoryRead");
  EXPECT_EQ(s.pending->text, "nsu=urn:korvel:test:plant;s=Line1.Speed");  // not replaced
  s.pending.reset();
  s.result = read_of({}, false, t0, t0 + 1);
  // Pending is empty again, and the reading status alone has to keep the button from submitting.
  // Once the status is done, the same click submits the text typed in the meantime.
  s.result->status = HistoryReading{};
  run.click_text("HistoryRead");
  EXPECT_FALSE(s.pending);
  EXPECT_TRUE(drawn("Reading the history"));
  s.result->status = HistoryDone{};
  run.click_text("HistoryRead");
  ASSERT_TRUE(s.pending);
  EXPECT_EQ(s.pending->text, "ns=1;s=Other");
}

}  // namespace
}  // namespace opc::ui::views

namespace opc::ui::views {
namespace {

TEST(HistoryPageFrame, EnterInTheNodeFieldSubmits) {
  HistoryRun run;
  run.frame();
  HistoryState& s = run.states["line1"];
  s.pending.reset();
  s.node_text = "ns=1;s=Line1.P101.Level";
  run.frame();
  const vantry::DrawRecord* field = vantry::kit_find_text("ns=1;s=Line1.P101.Level");
  ASSERT_TRUE(field);
  // The click gives the field the keyboard focus that Enter needs. The check after the next frame
  // shows that focusing alone does not submit.
  run.ui.click({(field->min.x + field->max.x) / 2, (field->min.y + field->max.y) / 2}, run.body());
  run.frame();
  EXPECT_FALSE(s.pending);
  // Unlike click, key is given no page body, so the page can react only in the frames drawn after
  // it.
  run.ui.key(GLFW_KEY_ENTER);
  run.frame();
  run.frame();
  ASSERT_TRUE(s.pending);
  EXPECT_EQ(s.pending->text, "ns=1;s=Line1.P101.Level");
}

}  // namespace
}  // namespace opc::ui::views
