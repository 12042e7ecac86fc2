// The subscription page's model: header fits, the notes and strips, the filter and its cache,
// the arrow keys, the change highlight's steps, the cells, the inspector texts and the
// actions the page queues.
#include <gtest/gtest.h>

#include <numeric>

#include "views/items/items_model.hpp"
#include "views/common/read_over.hpp"
#include "model/text/value_text.hpp"
#include "page_rows.hpp"

namespace opc::ui::views {
namespace {

using testing::number_row;
using testing::subscription_of;
using testing::text_row;
using vantry::Role;

TEST(OpcPagesHeader, FitsAtTheirThresholds) {
  // T = 300, A = 100, S = 150: Full up to T + A + S + 12 + 40 = 602, icons to T + 108 = 408.
  EXPECT_EQ(header_fit(300, 100, 150, 602), HeaderFit::Full);
  // The thresholds are inclusive: 602 still gets the full buttons and 408 still the icons, and a
  // tenth below either moves on to the next smaller form.
  EXPECT_EQ(header_fit(300, 100, 150, 601.9f), HeaderFit::IconButtons);
  EXPECT_EQ(header_fit(300, 100, 150, 408), HeaderFit::IconButtons);
  EXPECT_EQ(header_fit(300, 100, 150, 407.9f), HeaderFit::Compact);
  // A width of 0 adds no gap.
  EXPECT_EQ(header_fit(300, 0, 150, 498), HeaderFit::Full);
  // Dropping A lowers the threshold by 104, its width of 100 and a gap of 4, so 602 becomes 498.
  EXPECT_EQ(header_fit(300, 0, 150, 497), HeaderFit::IconButtons);
}

TEST(OpcPagesHeader, WatchButtonAndItsActions) {
  EXPECT_EQ(watch_button(std::nullopt).label, "Save as watch list");
  // The label is the file name. When there is none, as in a path that ends in a slash, or when the
  // bytes are not valid UTF-8, the whole path is shown unchanged.
  EXPECT_EQ(watch_button(std::string("/home/op/tanks.uawatch.yaml")).label, "tanks.uawatch.yaml");
  EXPECT_EQ(watch_button(std::string("/home/op/")).label, "/home/op/");
  EXPECT_EQ(watch_button(std::string("/tmp/\xFF\xFE.yaml")).label, "/tmp/\xFF\xFE.yaml");

  SubscriptionModel sub = subscription_of({});
  // The two flags are the clicks on the add and the watch list button. Each set flag yields one
  // action, in that order, so both together give two.
  auto actions = header_actions("line1", sub, true, true);
  ASSERT_EQ(actions.size(), 2u);
  const auto* as_open_add_items = action_if<action::OpenAddItems>(actions[0]);
  ASSERT_NE(as_open_add_items, nullptr);
  EXPECT_EQ(as_open_add_items->subscription, 7u);
  EXPECT_TRUE(holds_action<action::SaveAsWatchList>(actions[1]));
  // With a watch list path the same button opens that file instead of asking to save. The target
  // then carries no connection, since a file belongs to none.
  sub.watch_list_path = "/w/tanks.uawatch.yaml";
  actions = header_actions("line1", sub, false, true);
  ASSERT_EQ(actions.size(), 1u);
  const auto* as_open_target = action_if<action::OpenTarget>(actions[0]);
  ASSERT_NE(as_open_target, nullptr);
  EXPECT_EQ(as_open_target->target, "/w/tanks.uawatch.yaml");
  EXPECT_FALSE(as_open_target->connection);
}

TEST(OpcPagesHeader, NoItemsStateAndTabChoice) {
  SubscriptionModel sub = subscription_of({});
  EXPECT_TRUE(shows_no_items(sub));
  EXPECT_EQ(no_items_title(sub.name), "Project tags has no items yet");
  // The empty state needs both a live subscription and no rows; this one still has no rows.
  sub.live = false;  // the fixture's subscription draws the page
  EXPECT_FALSE(shows_no_items(sub));

  // The first argument that is set wins, and Items is the fallback when neither is. An explicit
  // Items therefore still beats Trace.
  EXPECT_EQ(shown_tab(std::nullopt, std::nullopt), SubscriptionTab::Items);
  EXPECT_EQ(shown_tab(std::nullopt, SubscriptionTab::Trace), SubscriptionTab::Trace);
  EXPECT_EQ(shown_tab(SubscriptionTab::Chart, SubscriptionTab::Trace), SubscriptionTab::Chart);
  EXPECT_EQ(shown_tab(SubscriptionTab::Items, SubscriptionTab::Trace), SubscriptionTab::Items);
  // The selection is cut to the last row, 2 of 3. With no rows it is 0, where count - 1 would wrap
  // around on an unsigned type.
  EXPECT_EQ(clamp_selected(7, 3), 2u);
  EXPECT_EQ(clamp_selected(7, 0), 0u);

  SubscriptionPageStore store;
  // A state is made at the first lookup of its connection and subscription, and takes the chart
  // series set in the store at that moment. Later changes of chart_series_keys reach new states
  // like subscription 8, not the one already made for 7.
  store.chart_series_keys = {"Speed"};
  store.state_for({"line1", 7}).filter = "sp";
  store.chart_series_keys = {"Other"};
  EXPECT_EQ(store.state_for({"line1", 7}).filter, "sp");
  EXPECT_EQ(store.state_for({"line1", 7}).chart.series_keys, std::vector<std::string>{"Speed"});
  EXPECT_EQ(store.state_for({"line1", 8}).chart.series_keys, std::vector<std::string>{"Other"});
}

TEST(OpcPagesStrips, NotGoodNoteNamesTheFirstItemsAndCountsTheRest) {
  SubscriptionModel sub = subscription_of({number_row(1, "Speed", 1), number_row(2, "Sensor", 0, "", testing::sensor_failure),
                                           number_row(3, "Setpoint", 2)});
  // The caption goes before the name, which is why the note starts with "Line1.P101 Sensor".
  sub.rows[1].caption = "Line1.P101";
  auto note = not_good_note(sub);
  ASSERT_TRUE(note);
  EXPECT_EQ(note->title, "1 of 3 items are not Good.");
  EXPECT_EQ(note->text, "Line1.P101 Sensor Bad_SensorFailure. Their values are shown but never as plain numbers.");

  sub.rows[0].status = 0x40920000u;  // Uncertain without a table name... class fallback
  // This Bad code has no name either, so it is spelled as its class and hex digits. Entries are
  // joined by a middle dot.
  sub.rows[2].status = 0x80FF0000u;
  note = not_good_note(sub);
  ASSERT_TRUE(note);
  EXPECT_EQ(note->title, "3 of 3 items are not Good.");
  EXPECT_NE(note->text.find(" \xC2\xB7 Setpoint Bad_0x80FF0000."), std::string::npos) << note->text;

  for (auto& r : sub.rows) r.status = 0;
  EXPECT_FALSE(not_good_note(sub));

  // Thousands of them: the count, the first five named and how many more.
  SubscriptionModel plant;
  // Three of every five rows are bad, 60'000 in all. The first five of them are 0, 1, 2, 5 and 6,
  // which leaves 59'995 for "and … more".
  for (std::uint32_t i = 0; i < 100'000; ++i)
    plant.rows.push_back(number_row(i + 1, "Tag " + std::to_string(i), 0, "", i % 5 < 3 ? testing::sensor_failure : 0));
  note = not_good_note(plant);
  ASSERT_TRUE(note);
  EXPECT_EQ(note->title, "60000 of 100000 items are not Good.");
  EXPECT_EQ(note->text,
            "Tag 0 Bad_SensorFailure \xC2\xB7 Tag 1 Bad_SensorFailure \xC2\xB7 Tag 2 Bad_SensorFailure \xC2\xB7 Tag 5 "
            "Bad_SensorFailure \xC2\xB7 Tag 6 Bad_SensorFailure and 59,995 more. Their values are shown but never as "
            "plain numbers.");
}

TEST(OpcPagesStrips, PublishChoiceToolbarAndStatusLine) {
  // The subscription's own interval is shown, in its place among the five choices.
  const struct {
    std::uint32_t ms;
    std::vector<std::string> labels;
    std::size_t current;
  } menus[] = {
      {100, {"100 ms", "250 ms", "500 ms", "1 s", "5 s"}, 0},
      {250, {"100 ms", "250 ms", "500 ms", "1 s", "5 s"}, 1},
      {500, {"100 ms", "250 ms", "500 ms", "1 s", "5 s"}, 2},
      {1000, {"100 ms", "250 ms", "500 ms", "1 s", "5 s"}, 3},
      {5000, {"100 ms", "250 ms", "500 ms", "1 s", "5 s"}, 4},
      {200, {"100 ms", "200 ms", "250 ms", "500 ms", "1 s", "5 s"}, 1},
      {50, {"50 ms", "100 ms", "250 ms", "500 ms", "1 s", "5 s"}, 0},
      {2000, {"100 ms", "250 ms", "500 ms", "1 s", "2 s", "5 s"}, 4},
      {60000, {"100 ms", "250 ms", "500 ms", "1 s", "5 s", "1 min"}, 5},
      {0, {"100 ms", "250 ms", "500 ms", "1 s", "5 s"}, 2},
  };
  for (const auto& m : menus) {
    const PublishMenu menu = publish_menu(m.ms);
    EXPECT_EQ(menu.labels, m.labels) << m.ms;
    EXPECT_EQ(menu.current, m.current) << m.ms;
    // The labels and the millisecond values are parallel lists, and the current index is used on
    // both, so their sizes must agree before the next line indexes.
    ASSERT_EQ(menu.ms.size(), menu.labels.size());
    EXPECT_EQ(menu.ms[menu.current], m.ms == 0 ? 500u : m.ms) << m.ms;
  }

  // Buttons of 80 and 110: icon-only under 80 + 350 + 110 + 24 = 564.
  ToolbarFit fit = toolbar_fit(564, 80, 110);
  EXPECT_FALSE(fit.icon_only);
  EXPECT_EQ(fit.buttons, 190);
  EXPECT_EQ(fit.filter, 212);  // 564 - 138 - 190 - 24 = 212
  fit = toolbar_fit(563, 80, 110);
  EXPECT_TRUE(fit.icon_only);
  EXPECT_EQ(fit.buttons, 56);
  // The room left is 563 - 138 - 56 - 24 = 345, but the filter is held between 96 and 212, so it
  // gets 212. At 250 the rest is 32 and is raised to 96; at 400 the rest is 182 and is used as it
  // is.
  EXPECT_EQ(fit.filter, 212);
  EXPECT_EQ(toolbar_fit(250, 80, 110).filter, 96);
  EXPECT_EQ(toolbar_fit(400, 80, 110).filter, 182);

  SubscriptionModel sub = subscription_of({});
  sub.revised_publishing_ms = 500;
  sub.last_sequence = 12;
  EXPECT_EQ(status_line(sub), "subscription 7 \xC2\xB7 500 ms \xC2\xB7 seq 12");
  // The republished count appears once it is not zero, and 1500 ms turns into seconds with one
  // decimal.
  sub.republished = 3;
  sub.revised_publishing_ms = 1500;
  EXPECT_EQ(status_line(sub), "subscription 7 \xC2\xB7 1.5 s \xC2\xB7 seq 12 \xC2\xB7 3 republished");
  // 12.25 is exact in binary, so it is a true tie between 12.2 and 12.3 and goes to the even
  // digit.
  EXPECT_EQ(rate_text(12.25f), "12.2 values/s");
}

TEST(OpcPagesStrips, QueuedActionsCarryTheirPayload) {
  SubscriptionModel sub = subscription_of({number_row(4, "A", 1), number_row(9, "B", 2), number_row(5, "C", 3)});
  // The export follows the order shown, not the model's: rows 2 and 0 have the handles 5 and 4.
  // Index 17 lies past the three rows and is skipped, as can happen when the list of shown rows is
  // older than the model.
  const std::size_t shown[] = {2, 0, 17};
  OpcUiAction csv = export_csv_action("line1", sub, shown);
  const auto* as_export_items_csv = action_if<action::ExportItemsCsv>(csv);
  ASSERT_NE(as_export_items_csv, nullptr);
  EXPECT_EQ(as_export_items_csv->handles, (std::vector<std::uint32_t>{5, 4}));
  EXPECT_EQ(as_export_items_csv->connection, "line1");
  OpcUiAction interval = publishing_interval_action("line1", 7, 250);
  const auto* as_set_publishing_interval = action_if<action::SetPublishingInterval>(interval);
  ASSERT_NE(as_set_publishing_interval, nullptr);
  EXPECT_EQ(as_set_publishing_interval->publishing_ms, 250u);
  OpcUiAction read = read_now_action("line1", 7);
  const auto* as_read_now = action_if<action::ReadNow>(read);
  ASSERT_NE(as_read_now, nullptr);
  EXPECT_EQ(as_read_now->subscription, 7u);
  EXPECT_EQ(notation_action(NodeNotation::BrowsePath), OpcUiAction(action::SetNotation{NodeNotation::BrowsePath}));
  OpcUiAction copy = copy_endpoint_action("opc.tcp://127.0.0.1:4840");
  ASSERT_TRUE(holds_action<action::CopyText>(copy));
  EXPECT_EQ(action_if<action::CopyText>(copy)->label, "Endpoint URL");
}

TEST(OpcPagesFilter, BlanksCapitalsAndFieldEdges) {
  std::vector<SubscriptionRow> rows = {number_row(1, "Speed", 1), number_row(2, "Sensor", 0, "", testing::sensor_failure),
                                       number_row(3, "Setpoint", 2)};
  rows[0].caption = "Pump";
  // The cache keeps each item's folded search text under its handle, so the cases below share the
  // texts built by the first one that needs them.
  std::unordered_map<std::uint32_t, SearchText> cache;
  struct Case {
    const char* filter;
    std::vector<std::size_t> shown;
  };
  // A needle must match inside one field: "speedpump" finds nothing although the first row has the
  // name Speed and the caption Pump. The status text is searched as well, so "good" finds both
  // Good items.
  const Case cases[] = {
      {"", {0, 1, 2}},
      {" \t\xE2\x80\x83 ", {0, 1, 2}},           // blanks, an em space among them
      {"SPEED", {0}},                            // capitals match lower case
      {"  sEnSoR ", {1}},
      {"bad_sensorfailure", {1}},                // the status text
      {"s=line1.setpoint", {2}},                 // the NodeId text
      {"speedpump", {}},                         // across the name and the caption
      {"pump", {0}},
      {"good", {0, 2}},                          // a Good item's status text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    // filter_needle trims and folds the typed text once, before the loop over the rows, and
    // items_filter_match expects it in that form.
    EXPECT_EQ(items_filter_match(rows, filter_needle(c.filter), cache, 1), c.shown);
  }
  EXPECT_EQ(filter_needle("\xC3\x84RGER"), "\xC3\xA4rger");  // full Unicode lower case
}

// The filter folds case as the explorer's search does: "ß" matches "ss" and capitals of every
// script match their small letters.
TEST(OpcPagesFilter, CaseFoldedLikeTheExplorer) {
  // The literal is split after \x9F because a hex escape takes as many hex digits as follow, and
  // the "e" would become part of it.
  const std::vector<SubscriptionRow> rows = {number_row(1, "\xC3\x96l-Pumpe", 1), number_row(2, "Stra\xC3\x9F" "e 3", 2)};
  std::unordered_map<std::uint32_t, SearchText> cache;
  const std::pair<const char*, std::vector<std::size_t>> cases[] = {
      {"\xC3\x96l", {0}}, {"\xC3\xB6l", {0}}, {"\xC3\x96L", {0}}, {"strasse", {1}}, {"STRASSE", {1}},
      {"stra\xC3\x9F" "e", {1}},
  };
  for (const auto& [filter, shown] : cases)
    EXPECT_EQ(items_filter_match(rows, filter_needle(filter), cache, 1), shown) << filter;
}

// Unfiltered, the rows shown are every row in order, as the list grows and shrinks between
// frames.
TEST(OpcPagesFilter, EveryRowListedAsTheListGrowsAndShrinks) {
  // The same vector is used for all counts, as the page does between frames, so each step starts
  // from the previous list. The drop to 0 and the step from 1000 to 999 check that no old entry
  // stays behind.
  std::vector<std::size_t> shown;
  for (const std::size_t count : {0u, 3u, 1000u, 999u, 5u, 0u, 7u}) {
    list_every_row(shown, count);
    std::vector<std::size_t> every(count);
    std::iota(every.begin(), every.end(), std::size_t{0});
    EXPECT_EQ(shown, every) << count;
  }
}

// A list that grows row by row to the rows' room is given that room once: it is never moved
// (a move copies and first touches the whole list within one frame).
TEST(OpcPagesFilter, AListGrowingToItsRoomIsNeverMoved) {
  constexpr std::size_t room = 100'000;
  std::vector<std::size_t> shown;
  // The third argument is the room to reserve. It is given at the first call, when the list holds
  // a single row, so the later growth finds its memory in place.
  list_every_row(shown, 1, room);
  const std::size_t* const at = shown.data();
  for (std::size_t count = 2; count <= room; count += 997) {
    list_every_row(shown, count, room);
    // An unchanged data pointer proves that the vector was not reallocated. The step of 997 keeps
    // the loop short while the sizes still pass the points where a vector without reserved room
    // would grow.
    ASSERT_EQ(shown.data(), at) << count;
    ASSERT_EQ(shown.back(), count - 1);
  }
}

// The row's place among the shown rows, which are in ascending order, found for each row.
TEST(OpcPagesFilter, AShownRowsPlaceAndAHiddenRowsNone) {
  const std::vector<std::size_t> shown = {2, 5, 9, 40};
  // The place is the index within the shown list, not the row number. Row 6 falls between two
  // entries and 41 after the last, and a search that returns the next larger entry must reject
  // both.
  const std::pair<std::size_t, std::optional<std::size_t>> cases[] = {
      {2, 0}, {5, 1}, {9, 2}, {40, 3}, {0, std::nullopt}, {6, std::nullopt}, {41, std::nullopt}};
  for (const auto& [row, place] : cases) EXPECT_EQ(shown_position(shown, row), place) << row;
  EXPECT_EQ(shown_position({}, 0), std::nullopt);
}

TEST(OpcPagesFilter, TextsRebuiltOnlyOnRevisionChanges) {
  std::vector<SubscriptionRow> rows = {number_row(1, "Speed", 1), number_row(2, "Sensor", 0)};
  std::unordered_map<std::uint32_t, SearchText> cache;
  // The counter is never reset and adds up over the calls: 2 for the first build, still 2 for a
  // new needle, 3 after one row changed and 5 after both are rebuilt.
  std::size_t rebuilt = 0;
  items_filter_match(rows, "s", cache, 1, &rebuilt);
  EXPECT_EQ(rebuilt, 2u);
  items_filter_match(rows, "se", cache, 1, &rebuilt);
  EXPECT_EQ(rebuilt, 2u);
  // The status alone would not be noticed; the new revision tells the cache to rebuild this row's
  // text. The match on "failure" proves that the fresh text is searched.
  rows[1].revision = 2;
  rows[1].status = testing::sensor_failure;
  EXPECT_EQ(items_filter_match(rows, "failure", cache, 1, &rebuilt), std::vector<std::size_t>{1});
  EXPECT_EQ(rebuilt, 3u);
  items_filter_match(rows, "s", cache, 2, &rebuilt);  // the connection's model changed
  EXPECT_EQ(rebuilt, 5u);
  // The entry of a removed item leaves the cache at the next call, so the map does not grow as
  // items come and go.
  rows.pop_back();
  items_filter_match(rows, "s", cache, 2, &rebuilt);
  EXPECT_EQ(cache.size(), 1u);
}

TEST(OpcPagesKeys, ArrowsStopAtTheEndsAndFindHiddenSelections) {
  const std::vector<std::size_t> shown = {1, 3, 4};
  struct Case {
    std::size_t selected;
    int step;
    std::size_t expected;
  };
  // The values are row numbers of the model, not places in the shown list: one step down from row
  // 1 gives 3, the next shown row.
  const Case cases[] = {
      {1, -1, 1}, {1, 1, 3}, {3, -1, 1}, {4, 1, 4}, {4, -1, 3},
      {2, 1, 1},  // hidden by the filter: ArrowDown selects the first shown row
      {2, -1, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(arrow_move(shown, c.selected, c.step), c.expected);
  // With nothing shown there is no row to move to, and the selection stays as it was.
  EXPECT_EQ(arrow_move({}, 5, 1), 5u);
}

TEST(OpcPagesHighlight, ThreeStepsAfterAChangeOfValue) {
  std::vector<SubscriptionRow> rows = {number_row(1, "Speed", 1)};
  std::unordered_map<std::uint32_t, FlashEntry> flash;
  // The first frame only records the item, so opening a page does not flash all of its rows.
  FlashFrame f = flash_step(rows, flash, 10.0);
  EXPECT_EQ(f.strengths[0], 0.0f);  // a new item never flashes
  EXPECT_FALSE(f.next_step);

  // A new revision can come from a fresh timestamp or status, so the values themselves are
  // compared before a flash starts.
  rows[0].revision = 2;  // same value: no flash
  f = flash_step(rows, flash, 10.1);
  EXPECT_EQ(f.strengths[0], 0.0f);

  rows[0].revision = 3;
  rows[0].value = VariantValue::scalar(WireValue::make<WireValue::Double>(2.0));
  // Each step lasts 0.3 s and takes a third off the strength. The frame at 11.0 is the first to
  // see the new value and starts the clock; the later frames find it already recorded and just
  // fade.
  const std::pair<double, float> steps[] = {{0.0, 1.0f}, {0.29, 1.0f}, {0.3, 2.0f / 3}, {0.6, 1.0f / 3}, {0.9, 0.0f}};
  for (const auto& [after, strength] : steps) {
    f = flash_step(rows, flash, 11.0 + after);
    EXPECT_NEAR(f.strengths[0], strength, 1e-6) << after;
    if (strength > 0) {
      ASSERT_TRUE(f.next_step);
      // The next step is the coming multiple of 0.3: 0.29 s after the change it is 11.3, and at
      // 0.3 it is 11.6. The small 1e-9 keeps a quotient that falls just under a whole number from
      // being counted one step too low.
      EXPECT_NEAR(*f.next_step, 11.0 + (std::floor((after + 1e-9) / 0.3) + 1) * 0.3, 1e-9);
    } else {
      EXPECT_FALSE(f.next_step);  // no repaint asked once the steps are over
    }
  }
  rows.clear();
  // Entries of removed items go with the next step, so an item that is added again under the same
  // handle counts as new.
  flash_step(rows, flash, 12.0);
  EXPECT_TRUE(flash.empty());
}

TEST(OpcPagesCells, ValueStatusTimesAndSampling) {
  SubscriptionRow good = number_row(1, "Speed", 1480.5);
  good.decimals = 1;
  ValueCell v = value_cell(good);
  EXPECT_EQ(v.text, "1,480.5");
  EXPECT_EQ(v.colour, Role::value2);
  EXPECT_FALSE(v.struck);

  SubscriptionRow labelled = number_row(2, "Mode", 3);
  // The value is replaced by an Int32 so that the number beside the label reads "3" without
  // decimals. The label takes the main text and the number follows it faintly, with its own
  // leading space.
  labelled.value = VariantValue::scalar(WireValue::make<WireValue::Int32>(3));
  labelled.value_label = "Auto";
  v = value_cell(labelled);
  EXPECT_EQ(v.text, "Auto");
  EXPECT_EQ(v.colour, Role::value3);
  ASSERT_TRUE(v.number);
  EXPECT_EQ(v.number->text, " 3");
  EXPECT_EQ(v.number->colour, Role::text_faint);

  // A value that is not Good must not pass for a plain number: Bad is struck through in the danger
  // colour, and Uncertain below is italic in the warning colour.
  SubscriptionRow bad = number_row(3, "Sensor", 12, "", testing::sensor_failure);
  v = value_cell(bad);
  EXPECT_TRUE(v.struck);
  EXPECT_EQ(v.colour, Role::danger);
  EXPECT_EQ(status_cell(bad).text, "Bad_SensorFailure");
  EXPECT_EQ(status_cell(bad).colour, Role::danger);
  EXPECT_EQ(handle_stripe(bad), Role::danger);
  EXPECT_EQ(status_icon(bad).colour, Role::danger);
  EXPECT_EQ(status_cell(good).text, "Good");
  // A Good row gets no stripe at all rather than a stripe in a quiet colour.
  EXPECT_FALSE(handle_stripe(good));

  SubscriptionRow uncertain = number_row(4, "Level", 1, "", 0x40000000u);
  EXPECT_TRUE(value_cell(uncertain).italic);
  EXPECT_EQ(value_cell(uncertain).colour, Role::warning);
  EXPECT_EQ(value_cell(text_row(5, "Name", "P-101")).colour, Role::value1);

  good.server_ms = 1000000;
  // The source time may lag the server time by 2000 ms before it is marked; the limit itself is
  // still fine and 2001 is not. 998'000 ms is 16 min 38 s, hence the text.
  good.source_ms = 1000000 - 2000;
  EXPECT_EQ(source_time_cell(good).colour, Role::text_faint);
  EXPECT_EQ(source_time_cell(good).text, "00:16:38.000");
  good.source_ms = 1000000 - 2001;
  EXPECT_EQ(source_time_cell(good).colour, Role::warning);
  // Once the age of the last change is known it is appended, and the milliseconds are left out:
  // 997'999 ms reads 00:16:37, cut and not rounded up.
  good.gateway_last_change_ms = 12000;
  EXPECT_EQ(source_time_cell(good).text, "00:16:37 \xC2\xB7 12 s ago");

  good.requested_sampling_ms = 1000;
  good.granted_sampling_ms = 1000;
  EXPECT_EQ(sampling_cell(good).text, "1 s");
  EXPECT_EQ(sampling_cell(good).colour, Role::text_faint);
  // The server may grant another interval than the one requested. The cell shows the granted one
  // and marks the difference with a star and the warning colour.
  good.requested_sampling_ms = 500;
  EXPECT_EQ(sampling_cell(good).text, "1 s*");
  EXPECT_EQ(sampling_cell(good).colour, Role::warning);

  EXPECT_EQ(handle_cell(good, true).colour, Role::text);
  EXPECT_EQ(handle_cell(good, false).colour, Role::text_faint);
  EXPECT_EQ(value_type_name(good.value), "Double");
  EXPECT_EQ(value_type_name(std::nullopt), "Null");
  VariantArray arr;
  // 6 is the OPC UA built-in type id of Int32, and an array adds the brackets.
  arr.element_type = 6;
  EXPECT_EQ(value_type_name(VariantValue::array(arr)), "Int32[]");
}

TEST(OpcPagesInspector, HintsNotationsAndWriteFocus) {
  LiveConnection conn;
  conn.id = "line1";
  // The third entry has index 2, the one used by the row's NodeId, so the same node can be written
  // with the index or with the URI.
  conn.namespaces = std::make_shared<const std::vector<std::string>>(
      std::vector<std::string>{"http://opcfoundation.org/UA/", "urn:korvel:test:plant", "urn:korvel:test:line1"});
  SubscriptionRow row = number_row(1, "Speed", 1);
  row.writable = true;
  row.browse_path = {NodeName{std::string("Line1"), 2}, NodeName{std::string("Speed"), 2}};
  EXPECT_EQ(node_notation_text(conn, row, NodeNotation::Index), "ns=2;s=Line1.Speed");
  EXPECT_EQ(node_notation_text(conn, row, NodeNotation::NamespaceUri), "nsu=urn:korvel:test:line1;s=Line1.Speed");
  EXPECT_EQ(node_notation_text(conn, row, NodeNotation::BrowsePath), "/Objects/2:Line1/2:Speed");
  // The grid's readable column spells a path as the node page does, reserved characters escaped.
  SubscriptionRow dotted = row;
  // The second name is in namespace 0 and gets no "0:" prefix. The dot and the slash have a
  // meaning in a browse path, so an & goes before each of them.
  dotted.browse_path = {NodeName{std::string("a.b"), 2}, NodeName{std::string("x/y"), 0}};
  EXPECT_EQ(node_notation_text(conn, dotted, NodeNotation::BrowsePath), "/Objects/2:a&.b/x&/y");
  EXPECT_EQ(item_inspector_texts(row, conn).hint, "Double-click the value to write");
  // The copied text uses the URI because a namespace index can differ between servers. Opening the
  // node within this connection can use the shorter index form, as the next check shows.
  EXPECT_EQ(item_inspector_texts(row, conn).copy_text, "nsu=urn:korvel:test:line1;s=Line1.Speed");
  EXPECT_EQ(open_node_action(row, "line1"), OpcUiAction(action::OpenTarget{"line1", "ns=2;s=Line1.Speed"}));
  const OpcUiAction copy = copy_node_action(row, conn);
  ASSERT_TRUE(holds_action<action::CopyText>(copy));
  EXPECT_EQ(action_if<action::CopyText>(copy)->label, "NodeId (Namespace URI)");

  std::vector<SubscriptionRow> rows = {number_row(0, "A", 1), row};
  std::size_t selected = 0;
  std::optional<NodeTarget> focus;
  // The function writes its results through the references selected and focus. The row is selected
  // in every case here; the focus to write is set only for a writable value cell on a connection
  // that allows writing.
  double_click_row(1, false, rows, conn, selected, focus);  // outside the value cell: selects only
  EXPECT_EQ(selected, 1u);
  EXPECT_FALSE(focus);
  double_click_row(1, true, rows, conn, selected, focus);
  ASSERT_TRUE(focus);
  EXPECT_EQ(focus->conn, "line1");
  EXPECT_EQ(focus->node, row.node);

  conn.write_guard = WriteGuard::ReadOnly;  // read only: selects, no focus
  focus.reset();
  selected = 0;
  double_click_row(1, true, rows, conn, selected, focus);
  EXPECT_EQ(selected, 1u);
  EXPECT_FALSE(focus);
  EXPECT_EQ(item_inspector_texts(row, conn).hint, "Read only");
  // The other way round: the connection now allows writing but the item does not. Either of the
  // two is enough for "Read only".
  row.writable = false;
  conn.write_guard = WriteGuard::None;
  EXPECT_EQ(item_inspector_texts(row, conn).hint, "Read only");
}

TEST(OpcPagesOverlay, RemovedAfterFourSecondsOrANewerUpdate) {
  SubscriptionModel sub = subscription_of({number_row(1, "Speed", 1), number_row(2, "Level", 5)});
  sub.rows[1].value_label = "Low";
  std::unordered_map<std::uint32_t, ReadOverEntry> entries;
  // Builds the result of a manual read. The status and the times differ from the live row's, so
  // the checks can tell which of the two a cell shows.
  auto entry = [](std::uint32_t h, double v, double at) {
    ReadOverEntry e;
    e.handle = h;
    e.value = VariantValue::scalar(WireValue::make<WireValue::Double>(v));
    e.status = testing::sensor_failure;
    e.source_ms = 5000;
    e.server_ms = 6000;
    e.received_at = at;
    return e;
  };
  entries[1] = entry(1, 42, 100.0);
  entries[2] = entry(2, 5, 100.0);  // equals the live value: the label stays
  entries[9] = entry(9, 1, 100.0);  // no such item
  // The call returns a copy of the subscription with the read results laid over the matching rows
  // and edits the map in place. Handle 9 has no row and is dropped, which leaves two entries. It
  // also notes each row's revision at the first showing, which the next steps rely on.
  ReadOverFrame f = apply_read_over(sub, entries, 100.1);
  EXPECT_EQ(f.sub.rows[0].status, testing::sensor_failure);
  EXPECT_EQ(value_cell_text(f.sub.rows[0]).text, "42.00");
  EXPECT_EQ(f.sub.rows[0].server_ms, 6000);
  EXPECT_EQ(f.sub.rows[1].value_label, "Low");
  EXPECT_EQ(sub.rows[0].status, 0u);  // the model itself is untouched
  EXPECT_EQ(entries.size(), 2u);
  EXPECT_TRUE(f.repaint);

  // A newer update after the first showing removes the entry in that frame.
  sub.rows[1].revision = 5;
  f = apply_read_over(sub, entries, 103.9);
  EXPECT_EQ(entries.size(), 1u);
  EXPECT_EQ(f.sub.rows[1].status, 0u);
  // One that arrived before the result was first shown does not.
  sub.rows[1].revision = 6;
  // This entry replaces the old one and has not been shown yet. The revision 6 is therefore
  // recorded as its starting point and does not count as a newer update.
  entries[2] = entry(2, 5, 103.9);
  f = apply_read_over(sub, entries, 104.0);
  EXPECT_EQ(entries.size(), 2u);
  EXPECT_EQ(f.sub.rows[1].status, testing::sensor_failure);
  // 4 s after arrival the first goes; the second stays until its own 4 s, then repaints stop.
  f = apply_read_over(sub, entries, 104.01);
  EXPECT_EQ(entries.size(), 1u);
  EXPECT_EQ(f.sub.rows[0].status, 0u);
  EXPECT_TRUE(f.repaint);
  f = apply_read_over(sub, entries, 108.0);
  EXPECT_TRUE(entries.empty());
  EXPECT_FALSE(f.repaint);
}

TEST(OpcPagesOverlay, ChangedValueClearsTheLabel) {
  SubscriptionModel sub = subscription_of({number_row(1, "Level", 5)});
  sub.rows[0].value_label = "Low";
  std::unordered_map<std::uint32_t, ReadOverEntry> entries;
  ReadOverEntry e;
  e.handle = 1;
  e.value = VariantValue::scalar(WireValue::make<WireValue::Double>(7));
  entries[1] = e;
  ReadOverFrame f = apply_read_over(sub, entries, 0.5);
  // The label "Low" belongs to the live value 5. The read gave 7, and keeping the label would name
  // a value that is no longer shown.
  EXPECT_FALSE(f.sub.rows[0].value_label);
  EXPECT_EQ(value_cell_text(f.sub.rows[0]).text, "7.00");
}

}  // namespace
}  // namespace opc::ui::views

#include "views/items/page_requests.hpp"

namespace opc::ui::views {
namespace {

TEST(OpcPagesRequests, ReadNowAndIntervalOrRefusals) {
  SubscriptionModel sub = testing::subscription_of({testing::number_row(4, "A", 1), testing::number_row(9, "B", 2)});
  // The flags are, in order: the run shows the fixture, the engine is running, the server has a
  // connection. A request can go out with false, true, true.
  const SessionFacts live{false, true, true};
  // The answer is one of three: a plan with the handles and nodes to read, a notice to show, or
  // std::monostate for nothing to do. The handles and nodes are parallel lists in row order.
  auto plan = read_now_plan(sub, false, live);
  ASSERT_TRUE(std::holds_alternative<ReadNowPlan>(plan));
  EXPECT_EQ(std::get<ReadNowPlan>(plan).handles, (std::vector<std::uint32_t>{4, 9}));
  EXPECT_EQ(std::get<ReadNowPlan>(plan).nodes[1], sub.rows[1].node);
  // The second argument says that a read is already under way. A further click is then dropped
  // silently, without a notice.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(read_now_plan(sub, true, live)));  // one at a time

  // Each case turns one flag the wrong way. Reading and changing the interval share the reasons
  // and differ in the title of the notice.
  const std::pair<SessionFacts, const char*> reasons[] = {
      {{true, true, true}, "This run shows the fixture: there is no session to ask."},
      {{false, false, true}, "The engine is not running."},
      {{false, true, false}, "That server has no connection."},
  };
  for (const auto& [facts, reason] : reasons) {
    EXPECT_EQ(std::get<PageNotice>(read_now_plan(sub, false, facts)), (PageNotice{"Cannot read", reason}));
    EXPECT_EQ(std::get<PageNotice>(interval_plan(250, 500.0, facts)), (PageNotice{"Cannot change the interval", reason}));
  }
  SubscriptionModel empty = testing::subscription_of({});
  // The fixture flag is set and the engine is off, yet the notice is about the missing items: an
  // empty subscription is checked before the session.
  EXPECT_EQ(std::get<PageNotice>(read_now_plan(empty, false, {true, false, false})),
            (PageNotice{"Nothing to read", "The subscription has no items."}));

  EXPECT_EQ(std::get<std::uint32_t>(interval_plan(250, 500.0, live)), 250u);
  // Without a known current interval there is nothing to compare with, so the choice is sent. When
  // it equals the current one, as in the next check, no request is made.
  EXPECT_EQ(std::get<std::uint32_t>(interval_plan(250, std::nullopt, live)), 250u);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(interval_plan(500, 500.0, live)));
}

}  // namespace
}  // namespace opc::ui::views
