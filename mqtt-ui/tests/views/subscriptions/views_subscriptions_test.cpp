// The subscriptions page: the topics a filter matches, msg/min at its bounds, the grid's cells
// and colours, the selection by identifier or by filter, and the page drawn headless (the
// disconnected notice, the empty state, "Subscribe…" and a read-only connection, row clicks
// and where the inspector stands).
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>

#include <fmt/format.h>

#include "mqtt/engine/queries.hpp"
#include "views/page_state.hpp"
#include "subs_fixture.hpp"
#include "views/subscriptions/subscriptions_model.hpp"
#include "views/subscriptions/subscriptions_view.hpp"

namespace mqtt::ui {
namespace {

using namespace mqtt_ui_test;
using vantry::Role;

// Checks the subscriptions page from the filter match outwards. Topics matched by a filter feed
// the counts, the counts and the row feed the grid's cells, and the selection decides which row
// the inspector shows. Message counts are held against the engine's own rate, with fixed rings and
// then with random ones, so the two cannot drift apart unnoticed. The last tests draw the page
// through SubsPage and read back the recorded text, its position and the requests from clicks.
std::vector<std::string> names(const std::vector<const TopicEntry*>& topics) {
  std::vector<std::string> out;
  for (const auto* t : topics) out.push_back(t->name);
  return out;
}

// The names go in out of order, so a sorted result cannot come from the order of insertion. Among
// them are a parent topic without a slash, a $SYS topic and one that only resembles a share
// prefix.
mqtt::engine::MqttSessionRecord plant_topics() {
  mqtt::engine::MqttSessionRecord s;
  for (const char* t : {"hot/a", "cold/b/c", "$SYS/broker/version", "cold", "cold/a", "secret/x", "$share-like/a"})
    add_topic(s, t);
  return s;
}

TEST(TopicsMatchingFilter, SharedPrefixWildcardsDollarTopicsAndRefusedFilters) {
  const auto s = plant_topics();
  // A share prefix is dropped before matching, so both cold/# forms give the same topics,
  // including the parent cold. A leading # or + leaves out topics that begin with $. $share-like/+
  // is an ordinary filter, because the prefix must end at the slash. Invalid filters give an empty
  // list: # before another level, + beside other characters, a group with no filter after it, and
  // the empty string.
  const struct {
    const char* filter;
    std::vector<std::string> topics;
  } cases[] = {
      {"cold/#", {"cold", "cold/a", "cold/b/c"}},
      {"$share/g1/cold/#", {"cold", "cold/a", "cold/b/c"}},
      {"#", {"cold", "cold/a", "cold/b/c", "hot/a", "secret/x"}},
      {"$share-like/+", {"$share-like/a"}},
      {"+/a", {"cold/a", "hot/a"}},
      {"$SYS/#", {"$SYS/broker/version"}},
      {"$SY/#", {}},
      {"cold/a", {"cold/a"}},
      {"cold/#/x", {}},
      {"col+", {}},
      {"$share/g1", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(names(topics_matching_filter(s, c.filter)), c.topics) << c.filter;
}

// Order is by byte value, not by alphabet or case: B and Z come before a, and the UTF-8 bytes of a
// non-ASCII letter come after the ASCII letters.
TEST(TopicsMatchingFilter, GivesTheTablesByteOrder) {
  mqtt::engine::MqttSessionRecord s;
  for (const char* t : {"a/b", "a/B", "a/\xC3\xA9", "a/a", "a/Z"}) add_topic(s, t);
  EXPECT_EQ(names(topics_matching_filter(s, "a/+")), (std::vector<std::string>{"a/B", "a/Z", "a/a", "a/b", "a/\xC3\xA9"}));
}

TEST(SubscriptionCounts, AMinuteCountsFrom59999MsAndNot60000) {
  mqtt::engine::MqttSessionRecord s;
  // The numbers are ages in milliseconds before the frame. Here 59,999, 1 and 0 count, while
  // 60,000 is too old and -1 lies after the frame, which makes 3. cold/b adds only its 30,000, so
  // cold/# has 2 topics and 4 messages, and # has 6 with the two of hot/a.
  add_topic(s, "cold/a", {60'000, 59'999, 1, 0, -1});
  add_topic(s, "cold/b", {120'000, 30'000});
  add_topic(s, "hot/a", {10, 20});
  EXPECT_EQ(subscription_counts(s, "cold/#", frame_ms), (SubscriptionCounts{2, 4}));
  EXPECT_EQ(subscription_counts(s, "$share/g/cold/+", frame_ms), (SubscriptionCounts{2, 4}));
  EXPECT_EQ(subscription_counts(s, "#", frame_ms), (SubscriptionCounts{3, 6}));
  EXPECT_EQ(subscription_counts(s, "cold/#/x", frame_ms), (SubscriptionCounts{0, 0})) << "refused: 0 topics, 0 msg/min";
}

TEST(SubscriptionCounts, ThousandsAndTheFullRingAgreeWithTheEngine) {
  mqtt::engine::MqttSessionRecord s;
  // 195 arrivals stay below the full ring of 200, so they are counted one by one: 64 x 195 =
  // 12,480.
  for (int i = 0; i < 64; ++i) add_busy_topic(s, fmt::format("bulk/{:02}", i), 195, 60'000);
  const SubscriptionCounts busy = subscription_counts(s, "bulk/#", frame_ms);
  EXPECT_EQ(busy, (SubscriptionCounts{64, 12'480}));
  EXPECT_EQ(subscription_cells(sub_row("bulk/#"), busy)[9].text, "12,480");

  // A ring of 200 inside the window counts at the rate of its span, as the engine's rate does.
  const struct {
    // A full ring may have dropped arrivals that were still inside the window, so its length alone
    // would be too low: 200 within 10 seconds stand for about 1,200 a minute. A ring of 150, or
    // one whose 200 reach back 90 seconds, is not scaled up this way.
    std::size_t count;
    std::int64_t span;
    std::int64_t window;
  } rings[] = {{200, 10'000, 60'000}, {200, 59'000, 60'000}, {200, 90'000, 60'000}, {150, 20'000, 60'000},
               {200, 29'000, 30'000}, {12, 30'000, 30'000}, {1, 1, 30'000}, {0, 1, 60'000}};
  for (const auto& r : rings) {
    mqtt::engine::MqttSessionRecord one;
    add_busy_topic(one, "t", r.count, r.span);
    const auto& ring = one.topics.at("t").arrivals;
    // The engine gives a rate per second, so it is multiplied by the window in seconds, 60 for
    // 60,000 ms, to compare it with a count.
    EXPECT_NEAR(ring_arrivals(ring, frame_ms, r.window),
                mqtt::engine::arrival_rate(ring, frame_ms, r.window) * static_cast<double>(r.window) / 1000.0, 1e-6)
        << r.count << " in " << r.span << " over " << r.window;
  }
}

TEST(SubscriptionCounts, UnevenRingsCountAsTheEngineCounts) {
  // Bursts, gaps, equal times and arrivals after the frame time: the walk from the even
  // guess and its fallback give the engine's count for every ring.
  std::mt19937_64 random(43);
  for (int round = 0; round < 3000; ++round) {
    const std::size_t size = 1 + random() % 200;
    std::vector<std::int64_t> times;
    const int shape = round % 3;
    for (std::size_t i = 0; i < size; ++i) {
      // Ages run from -5,000 to 114,999 ms, so some arrivals lie after the frame and others are
      // older than both windows.
      std::int64_t age = static_cast<std::int64_t>(random() % 120'000) - 5'000;
      // The division drops the remainder: an age of 47,300 becomes 40,000 plus up to 49 ms, which
      // leaves gaps of about 20 seconds between the groups.
      if (shape == 1) age = (age / 20'000) * 20'000 + static_cast<std::int64_t>(random() % 50);  // bursts
      if (shape == 2 && i % 3 == 0) age = 60'000;  // many on the bound itself
      times.push_back(frame_ms - age);
    }
    // A ring holds its arrivals oldest first, and a count that walks from a guessed position
    // relies on that order.
    std::sort(times.begin(), times.end());
    const std::deque<std::int64_t> ring(times.begin(), times.end());
    for (const std::int64_t window : {30'000, 60'000}) {
      const double engine = mqtt::engine::arrival_rate(ring, frame_ms, window) * static_cast<double>(window) / 1000.0;
      ASSERT_NEAR(ring_arrivals(ring, frame_ms, window), engine, 1e-6) << "round " << round << " window " << window;
    }
  }
}

TEST(SubscriptionCells, GrantedCellsAndTheirColours) {
  // The state is looked at before the code. A grant below the QoS asked for is a warning, while
  // one above it stays plain. A refusal without a code shows 0x80, and a row that is waiting or
  // not active shows a sign in place of a number.
  const struct {
    std::uint8_t qos;
    SubscriptionState state;
    std::optional<std::uint8_t> code;
    SubCell cell;
  } cases[] = {
      {1, SubscriptionState::Granted, 0, {"0", Role::warning}},
      {1, SubscriptionState::Granted, 1, {"1", Role::text}},
      {0, SubscriptionState::Granted, 1, {"1", Role::text}},
      {2, SubscriptionState::Granted, 1, {"1", Role::warning}},
      {1, SubscriptionState::Refused, 0x87, {"0x87", Role::danger}},
      {1, SubscriptionState::Refused, std::nullopt, {"0x80", Role::danger}},
      {1, SubscriptionState::Requested, std::nullopt, {"\u2026", Role::text_faint}},
      {1, SubscriptionState::NotActive, std::nullopt, {"\u2014", Role::text_faint}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(granted_cell(sub_row("a/b", 1, c.qos, c.state, c.code)), c.cell)
        << "asked " << int(c.qos) << " state " << int(c.state) << " code " << int(c.code.value_or(255));
}

TEST(SubscriptionCells, EveryColumnOfAPlainASharedAndARefusedFilter) {
  // The row asks for QoS 2 but its default grant is 1, so the fourth cell carries the warning
  // colour.
  auto shared = sub_row("$share/g1/cold/#", 12, 2);
  shared.options.no_local = true;
  shared.options.retain_as_published = true;
  shared.options.retain_handling = 2;
  const auto cells = subscription_cells(shared, {3, 1204});
  const std::array<SubCell, 10> expected{{{"12", Role::text_faint},
                                          {"$share/g1/cold/#", Role::text},
                                          {"2", Role::text_faint},
                                          {"1", Role::warning},
                                          {"1", Role::text},
                                          {"1", Role::text},
                                          {"2", Role::text},
                                          {"g1", Role::text},
                                          {"3", Role::text},
                                          {"1,204", Role::text}}};
  EXPECT_EQ(cells, expected);

  const auto plain = subscription_cells(sub_row("cold/#"), {});
  EXPECT_EQ(plain[0], (SubCell{"\u2014", Role::text_faint})) << "3.1.1 rows have no identifier";
  EXPECT_EQ(plain[4], (SubCell{"0", Role::text_faint}));
  EXPECT_EQ(plain[5], (SubCell{"0", Role::text_faint}));
  EXPECT_EQ(plain[6], (SubCell{"0", Role::text_faint}));
  EXPECT_EQ(plain[7], (SubCell{"\u2014", Role::text_faint}));

  const auto refused = subscription_cells(sub_row("$share/g1/a/#/b", 4), {});
  EXPECT_EQ(refused[7], (SubCell{"\u2014", Role::text_faint})) << "a filter that does not validate has no group";
  EXPECT_EQ(refused[8].text, "0");
  EXPECT_EQ(refused[9].text, "0");
}

TEST(SubscriptionSelection, FollowsTheIdentifierThenTheFilterElseRowZero) {
  // Identifier 7 stands twice to show that the first match wins, and c has no identifier, so it
  // can only be found by its filter. When nothing matches, row zero is taken and the state is
  // rewritten to name it, so a vanished 9 becomes 5.
  const std::vector<SubscriptionRow> v5{sub_row("a", 5), sub_row("b", 7), sub_row("c"), sub_row("b", 7)};
  const std::vector<SubscriptionRow> v311{sub_row("x"), sub_row("y"), sub_row("z")};
  const struct {
    const char* name;
    const std::vector<SubscriptionRow>* rows;
    SubscriptionsViewState before;
    std::size_t row;
    SubscriptionsViewState after;
  } cases[] = {
      {"empty state", &v5, {}, 0, {5, std::nullopt}},
      {"by identifier, the first one", &v5, {7, std::nullopt}, 1, {7, std::nullopt}},
      {"a vanished identifier", &v5, {9, std::nullopt}, 0, {5, std::nullopt}},
      {"a row without an identifier by filter", &v5, {std::nullopt, "c"}, 2, {std::nullopt, "c"}},
      {"3.1.1 by filter", &v311, {std::nullopt, "y"}, 1, {std::nullopt, "y"}},
      {"3.1.1, a vanished filter", &v311, {std::nullopt, "q"}, 0, {std::nullopt, "x"}},
      {"3.1.1, an identifier from a preset", &v311, {7, std::nullopt}, 0, {std::nullopt, "x"}},
  };
  for (const auto& c : cases) {
    SubscriptionsViewState state = c.before;
    EXPECT_EQ(resolve_selection(state, *c.rows), c.row) << c.name;
    EXPECT_EQ(state, c.after) << c.name;
  }
  SubscriptionsViewState none;
  EXPECT_FALSE(resolve_selection(none, {}));

  // Selecting stores either the identifier or the filter and clears the other, so an old filter
  // cannot compete with a new identifier.
  SubscriptionsViewState clicked{5, std::nullopt};
  select_row(clicked, v5[2]);
  EXPECT_EQ(clicked, (SubscriptionsViewState{std::nullopt, "c"})) << "a row without an identifier stores its filter";
  select_row(clicked, v5[1]);
  EXPECT_EQ(clicked, (SubscriptionsViewState{7, std::nullopt})) << "an identifier clears the filter";

  PageState page = default_page_state(PageKind::subs);
  std::get<SubscriptionsViewState>(page).selected_filter = "c";
  ASSERT_TRUE(apply_preset(page, PagePreset{PageKind::subs, "", 7}));
  EXPECT_EQ(std::get<SubscriptionsViewState>(page), (SubscriptionsViewState{7, std::nullopt})) << "the preset sets the identifier";
}

// The page drawn headless for a profile and an optional session.
struct SubsPage {
  MqttProfile profile;
  std::vector<MqttUiRequest> actions;
  SubscriptionsViewState state;
  // An empty optional stands for a disconnected client and reaches the view as a null pointer. The
  // pointer is taken anew in each frame, so a session added between frames is seen by the next
  // one.
  std::optional<mqtt::engine::MqttSessionRecord> session;
  SubsPage() {
    profile.id = "cold";
    profile.name = "Cold store";
    profile.url = "mqtt://127.0.0.1:1883";
  }
  std::function<void()> body() {
    return [this] {
      MqttViewContext ctx{profile, actions, session ? &*session : nullptr, frame_ms};
      subscriptions_view(ctx, state);
    };
  }
};

TEST(SubscriptionsPage, DisconnectedEmptyAndReadOnly) {
  vantry::HeadlessUi ui;
  SubsPage page;
  ui.frame(page.body());
  EXPECT_FALSE(text_holding("subscriptions")) << "the notice replaces the header too";
  EXPECT_FALSE(text_holding("Subscribe\u2026"));

  page.session.emplace();
  ui.frame(page.body());
  EXPECT_TRUE(vantry::kit_find_text("0"));
  EXPECT_TRUE(vantry::kit_find_text("subscriptions"));
  EXPECT_TRUE(vantry::kit_find_text("No subscriptions"));
  EXPECT_TRUE(vantry::kit_find_text("Subscribe to a filter to see what it brings in."));
  ASSERT_TRUE(click_text(ui, "Subscribe\u2026", page.body()));
  ASSERT_EQ(page.actions.size(), 1u);
  EXPECT_EQ(std::get<ui_request::OpenSubscribeDialog>(page.actions[0]).connection, "cold");

  page.profile.safety = SafetyLevel::read_only;
  page.session->subscription_rows = {sub_row("cold/#", 1)};
  ui.frame(page.body());
  EXPECT_FALSE(vantry::kit_find_text("Subscribe\u2026"));
  EXPECT_TRUE(vantry::kit_find_text("1"));
  EXPECT_TRUE(text_holding("one SUBSCRIBE per Subscription Identifier"));
}

TEST(SubscriptionsPage, ARowClickSelectsByFilterOn311AndTheInspectorFollows) {
  vantry::HeadlessUi ui;
  SubsPage page;
  page.session.emplace();
  page.session->is_v5 = false;
  // The rows have no identifier, so the click must store the filter. The middle row is used
  // because the first would be selected anyway.
  page.session->subscription_rows = {sub_row("plant/a/#"), sub_row("plant/b/#"), sub_row("plant/c/#")};
  ASSERT_TRUE(click_text(ui, "plant/b/#", page.body()));
  EXPECT_EQ(page.state, (SubscriptionsViewState{std::nullopt, "plant/b/#"}));
  ui.frame(page.body());
  ui.frame(page.body());
  EXPECT_TRUE(vantry::kit_find_text("Unsubscribe"));
  // The inspector's title is the selected filter: painted twice, in the grid and the header.
  std::size_t painted = 0;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text == "plant/b/#") ++painted;
  EXPECT_EQ(painted, 2u);
}

TEST(SubscriptionsPage, TheInspectorStandsBelowAt960PointsAndAtTheRightAt961) {
  // The two widths lie on either side of the switch, one point apart, so moving the limit by a
  // single point fails one of them.
  for (const float width : {960.0f, 961.0f}) {
    vantry::HeadlessUi ui({width, 700});
    SubsPage page;
    page.session.emplace();
    page.session->subscription_rows = {sub_row("cold/#", 1)};
    ui.frame(page.body());
    ui.frame(page.body());
    const auto* footer = text_holding("Unsubscribe sends UNSUBSCRIBE");
    const auto* heading = vantry::kit_find_text("filter");
    ASSERT_TRUE(footer && heading) << width;
    // The footer belongs to the inspector and the heading to the grid. Comparing y shows one under
    // the other, and comparing x shows them side by side.
    if (width <= 960) {
      EXPECT_GT(footer->min.y, heading->max.y) << "below the grid";
    } else {
      EXPECT_GT(footer->min.x, heading->max.x) << "beside the grid";
    }
  }
}

}  // namespace
}  // namespace mqtt::ui
