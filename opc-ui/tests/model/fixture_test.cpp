// The built-in sample plant: its connection order, notices, certificate rows, histories and
// lists, the same on every build; and a fixture run's construction.
#include <gtest/gtest.h>

#include <cmath>

#include "model/fixture.hpp"
#include "module/opc_module.hpp"
#include "model/text/value_text.hpp"

namespace opc::ui {
namespace {

// Builds the sample model in both variants and compares it with fixed numbers, texts and
// positions, then builds it twice to show that nothing in it depends on the moment of the build.
// The helpers reduce a model to its connection ids, fetch one connection by id, and compare two
// subscriptions row by row. The last test follows the variant from an environment value through
// OpcModule to the model it shows. Since many checks go by index, adding or reordering sample
// entries means updating them.
std::vector<std::string> ids(const LiveModel& m) {
  std::vector<std::string> out;
  for (const auto& c : m.connections) out.push_back(c.id);
  return out;
}

// Returns a reference into the model, so the model must outlive it. An unknown id throws, which
// fails the test at once instead of handing back a made-up connection.
const LiveConnection& by_id(const LiveModel& m, std::string_view id) {
  for (const auto& c : m.connections) {
    if (c.id == id) return c;
  }
  throw std::runtime_error("no connection");
}

TEST(LiveFixture, ConnectionsNoticesAndCertificates) {
  const LiveModel m = build_fixture_model(false);
  EXPECT_EQ(ids(m), (std::vector<std::string>{"lab", "uasim", "wtp", "hist", "gw2", "pal"}));
  EXPECT_EQ(m.sites.size(), 3u);
  EXPECT_EQ(by_id(m, "gw2").state, StateCode::Untrusted);
  EXPECT_EQ(by_id(m, "pal").state, StateCode::Rejected);
  EXPECT_EQ(by_id(m, "wtp").color, 0xFF3D45D6u);
  EXPECT_TRUE(by_id(m, "wtp").connected);
  EXPECT_FALSE(by_id(m, "lab").connected);
  EXPECT_EQ(by_id(m, "wtp").state_label, "Running");
  EXPECT_FALSE(by_id(m, "pal").connected_for.has_value());
  EXPECT_TRUE(by_id(m, "pal").namespaces->empty());

  // Here histories counts the rows that hold at least one sample, not the samples: 11 of the 28
  // rows have a history.
  std::size_t subscriptions = 0, items = 0, histories = 0;
  for (const auto& c : m.connections) {
    subscriptions += c.subscriptions.size();
    for (const auto& s : c.subscriptions) {
      items += s.rows.size();
      for (const auto& r : s.rows) histories += r.history_count > 0 ? 1 : 0;
    }
  }
  EXPECT_EQ(subscriptions, 6u);
  EXPECT_EQ(items, 28u);
  EXPECT_EQ(histories, 11u);

  // The size is asserted first because the checks below index into the list; a shorter list ends
  // the test here rather than reading past its end.
  ASSERT_EQ(m.notices.size(), 10u);
  EXPECT_EQ(m.notices[0].title, "Server certificate not trusted");
  EXPECT_EQ(m.notices[0].source, "CN=edge-gw-l2");
  EXPECT_EQ(m.notices[1].source, "10.4.2.31:4840");
  EXPECT_EQ(m.notices[2].title, "Bad_SensorFailure");
  EXPECT_EQ(m.notices[2].source, "Filter F-202 \u00b7 Turbidity");
  EXPECT_EQ(m.notices[2].text,
            "There has been a failure in the sensor from which the value is derived by the device/data source.");
  EXPECT_EQ(m.notices[3].title, "Uncertain_LastUsableValue");
  EXPECT_EQ(m.notices[3].text, "No update for 6 min");
  EXPECT_EQ(m.notices[5].title, "2 unacknowledged alarms");
  EXPECT_EQ(m.notices[5].target, Page(AlarmsPage{"wtp"}));
  EXPECT_EQ(m.notices[6].connection, "lab");
  EXPECT_EQ(m.notices[9].source, "CN=scada.wtp.example.net");
  EXPECT_EQ(m.notices[9].target, Page(CertificatesPage{}));

  ASSERT_EQ(m.certificates.size(), 7u);
  EXPECT_EQ(m.certificates[1].kind, CertificateStore::Rejected);
  // The detail line has two forms: this certificate, with flag 1, shows the days left, while the
  // next one shows its end date.
  EXPECT_EQ(m.certificates[2].detail, "Treatment SCADA \u00b7 23 days left");
  EXPECT_EQ(m.certificates[2].flag, 1);
  EXPECT_EQ(m.certificates[3].detail, "Plant historian \u00b7 to 2027-01-31");
  EXPECT_EQ(m.certificates[5].subject, "CN=Korvel simulator");

  // The second variant changes the gw2 story: its login is refused instead of its certificate
  // being untrusted. The first notice changes with it, so there are still ten, but there is one
  // certificate fewer, 6 instead of 7.
  const LiveModel v1 = build_fixture_model(true);
  EXPECT_EQ(by_id(v1, "gw2").state, StateCode::LoginRefused);
  ASSERT_EQ(v1.notices.size(), 10u);
  EXPECT_EQ(v1.notices[0].title, "User token rejected");
  EXPECT_EQ(v1.notices[0].source, "user line2");
  EXPECT_EQ(v1.notices[0].text, "ActivateSession: Bad_IdentityTokenRejected");
  EXPECT_EQ(v1.certificates.size(), 6u);
}

TEST(LiveFixture, ItemsHistoriesAlarmsAndLists) {
  const LiveModel m = build_fixture_model(false);
  const auto& intake = by_id(m, "wtp").subscriptions.at(0);
  ASSERT_EQ(intake.rows.size(), 12u);
  const auto& speed = intake.rows[0];
  ASSERT_EQ(speed.history_count, 120u);
  // 120 samples one second apart span 119 intervals, so the first lies 119000 ms before the fixed
  // now and the last falls exactly on it.
  EXPECT_EQ((*speed.history)[0].time_ms, fixture_now_ms - 119000);
  // The amplitude is 4 % of the centre: 1461.2898 * 0.04 = 58.451592. The sine starts at 1.0 for
  // row 0 and at 8.0 for row 7 below, the row index plus one.
  EXPECT_DOUBLE_EQ((*speed.history)[0].value, 1461.2898 + 58.451592 * std::sin(1.0));
  EXPECT_EQ((*speed.history)[119].time_ms, fixture_now_ms);
  // The source time is separate from the history: it lies 74 s back although the last sample is at
  // now.
  EXPECT_EQ(speed.source_ms, fixture_now_ms - 74000);
  EXPECT_EQ(value_cell_text(speed).text, "1,461");
  EXPECT_EQ(intake.rows[2].history_count, 0u);  // Running is a Boolean
  EXPECT_EQ(intake.rows[2].server_ms, fixture_now_ms - 10800000);
  EXPECT_EQ(value_cell_text(intake.rows[3]).text, "none");
  // Four percent of a zero centre would give a flat line, hence the fixed amplitude.
  EXPECT_NEAR((*intake.rows[7].history)[0].value, 0.05 * std::sin(8.0), 1e-12);  // amplitude 0.05 for 0.0
  // 372000 ms is 6.2 minutes.
  EXPECT_EQ(intake.rows[11].gateway_last_change_ms, std::optional<std::int64_t>(372000));
  EXPECT_EQ(intake.rows[11].browse_path.front().namespace_index, 3);
  const auto& alarms = by_id(m, "wtp").subscriptions.at(2);
  EXPECT_TRUE(alarms.events);
  EXPECT_EQ(value_cell_text(alarms.rows.at(0)).text, "null");

  const auto& snap = *by_id(m, "wtp").alarms;
  EXPECT_EQ(snap.conditions.size(), 4u);
  EXPECT_EQ(snap.conditions[0].condition_name, "LevelHigh");
  EXPECT_EQ(snap.conditions[0].event_id, (ByteString{std::vector<std::uint8_t>{0x7f, 0x3c, 0x19, 0xa2, 0xe8, 0x4b,
                                                                               0x0d, 0x51}}));
  ASSERT_EQ(snap.events.size(), 9u);
  EXPECT_EQ(snap.events[0]->state, "Active \u00b7 Acked by operator.k");
  EXPECT_EQ(snap.events[8]->time, fixture_alarm_base_ms);
  EXPECT_EQ(snap.select_clauses.size(), 19u);
  EXPECT_EQ(snap.event_types[1], "RefreshStartEventType");

  ASSERT_EQ(m.recent_watch.size(), 3u);
  EXPECT_EQ(m.recent_watch[0].connection, "wtp");
  EXPECT_EQ(m.recent_watch[2].item_count, 9u);
  EXPECT_EQ(m.recordings.size(), 3u);
  EXPECT_EQ(m.recordings[2].dropped, 412u);
  EXPECT_FALSE(m.bench.has_value());
}

// Compares what a row shows, its node, its server time and its samples. The histories are compared
// by content because each build may hold its own copy, so the history pointer must be set in every
// row, even one without samples. The size check comes first since the loop indexes both lists with
// the same i.
bool same_rows(const SubscriptionModel& a, const SubscriptionModel& b) {
  if (a.rows.size() != b.rows.size()) return false;
  for (std::size_t i = 0; i < a.rows.size(); ++i) {
    const auto &x = a.rows[i], &y = b.rows[i];
    if (value_cell_text(x).text != value_cell_text(y).text || x.node != y.node || x.server_ms != y.server_ms || *x.history != *y.history) {
      return false;
    }
  }
  return true;
}

TEST(LiveFixture, TwoBuildsAreEqual) {
  // Both models exist at the same time, so an id, time or sample taken from a clock, a counter or
  // a random source would show up as a difference.
  const LiveModel a = build_fixture_model(false), b = build_fixture_model(false);
  ASSERT_EQ(ids(a), ids(b));
  for (std::size_t i = 0; i < a.connections.size(); ++i) {
    ASSERT_EQ(a.connections[i].subscriptions.size(), b.connections[i].subscriptions.size());
    for (std::size_t s = 0; s < a.connections[i].subscriptions.size(); ++s) {
      EXPECT_TRUE(same_rows(a.connections[i].subscriptions[s], b.connections[i].subscriptions[s]));
    }
  }
  ASSERT_EQ(a.notices.size(), b.notices.size());
  for (std::size_t i = 0; i < a.notices.size(); ++i) {
    EXPECT_EQ(a.notices[i].title, b.notices[i].title);
    EXPECT_EQ(a.notices[i].text, b.notices[i].text);
  }
  EXPECT_EQ(a.recent_watch, b.recent_watch);
}

TEST(LiveFixture, AFixtureRunStartsNothing) {
  // Unset and empty both mean no fixture run. "2" picks variant 1, and another text such as "yes"
  // falls back to variant 0, which is a set optional and not the same as nullopt.
  EXPECT_EQ(fixture_variant(std::nullopt), std::nullopt);
  EXPECT_EQ(fixture_variant(std::string()), std::nullopt);
  EXPECT_EQ(fixture_variant(std::string("1")), 0);
  EXPECT_EQ(fixture_variant(std::string("2")), 1);
  EXPECT_EQ(fixture_variant(std::string("yes")), 0);
  // Answers for this one name and reports the others as unset, so the machine's real environment
  // cannot influence the module.
  const korv::EnvLookup env = [](std::string_view name) -> std::optional<std::string> {
    if (name == "OPC_UI_FIXTURE") return "2";
    return std::nullopt;
  };
  OpcModule module(env, std::nullopt);
  // No engine state, no recordings scan and no settings path: the module has the sample model
  // without the parts a normal run works with.
  EXPECT_FALSE(module.link().engine.state());
  EXPECT_FALSE(module.recordings().scan.has_value());
  EXPECT_FALSE(module.settings().path.has_value());
  EXPECT_EQ(module.live_model().connections.size(), 6u);
  // This title belongs to the second variant, which shows that "2" went all the way from the
  // lookup to the model.
  EXPECT_EQ(module.live_model().notices.at(0).title, "User token rejected");
  module.refresh_live_model();
  EXPECT_EQ(module.live_cache().refresh_count, 1u);
}

}  // namespace
}  // namespace opc::ui
