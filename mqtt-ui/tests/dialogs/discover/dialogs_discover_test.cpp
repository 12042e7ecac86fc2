// The Discover MQTT brokers dialog: the merge and its sort, the saved-connection match, the
// form a row starts, and headless frames as the search's events arrive.
#include <gtest/gtest.h>

#include "dialogs/discover/discover.hpp"
#include "dialogs_fixture.hpp"
#include "harness/module_fixture.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace mqtt::ui {
namespace {

using mqtt::engine::BrokerSource;
using mqtt::engine::DiscoveredBroker;
using enum mqtt::engine::BrokerSource;
using mqtt::engine::IpAddress;
namespace discovery = mqtt::engine::discovery;

// Follows a found broker through the discovery code: merged into the list, matched against saved
// connections, turned into a new connection form, and last shown in the dialog itself. The first
// three stages are plain functions checked with tables of cases. In the frame test the test owns
// the event channel and plays the search, so no network is touched. The dialog reads its events
// while it is drawn, and so a frame must follow each batch sent before its effect can be checked.
DiscoveredBroker broker(std::string name, BrokerSource source, std::uint16_t port, std::vector<std::string> addresses,
                        std::string host = "") {
  DiscoveredBroker b;
  b.name = std::move(name);
  b.source = source;
  b.port = port;
  b.host = std::move(host);
  // The parse result is dereferenced without a check, so the addresses passed in must be valid IP
  // literals.
  for (const auto& a : addresses) b.addresses.push_back(*IpAddress::parse(a));
  return b;
}

MqttProfile saved(std::string id, std::string url) {
  MqttProfile p;
  p.id = id;
  // The name comes from the id, so "plant" gives the "Saved plant" that the frame test looks for
  // in its row.
  p.name = "Saved " + id;
  p.url = std::move(url);
  return p;
}

TEST(DiscoverMerge, SameBrokerOnceWithTheSmallerSource) {
  const auto mdns = broker("Line B broker", Mdns, 1883, {"127.0.0.1"}, "lineb.local");
  const auto probe = broker("127.0.0.1:1883", ThisComputer, 1883, {"127.0.0.1"});
  const auto sim = broker("simulator", Simulator, 1883, {"127.0.0.1"});
  const auto other = broker("127.0.0.1:8883", ThisComputer, 8883, {"127.0.0.1"});
  // Entries with the same port and a shared address become one, and the better source wins in
  // whichever order they arrive: Mdns over ThisComputer, ThisComputer over Simulator. The same
  // source and name also merge when one side has no address. The same name from another source
  // without a shared address stays apart. In "ports apart" 8883 arrives first but is listed after
  // 1883, which shows the sort.
  struct Case {
    const char* name;
    std::vector<DiscoveredBroker> arrivals;
    std::vector<std::pair<std::string, BrokerSource>> listed;
  } cases[] = {
      {"mDNS first", {mdns, probe}, {{"Line B broker", Mdns}}},
      {"probe first", {probe, mdns}, {{"Line B broker", Mdns}}},
      {"simulator on 1883", {sim, probe}, {{"127.0.0.1:1883", ThisComputer}}},
      {"ports apart", {other, probe}, {{"127.0.0.1:1883", ThisComputer}, {"127.0.0.1:8883", ThisComputer}}},
      {"same name, other source, no shared address",
       {broker("B", Mdns, 1883, {"10.0.0.5"}), broker("B", ThisComputer, 1883, {"127.0.0.1"})},
       {{"B", Mdns}, {"B", ThisComputer}}},
      {"same source and name, no address", {broker("B", Mdns, 1883, {}), broker("B", Mdns, 1883, {"10.0.0.6"})}, {{"B", Mdns}}},
  };
  for (const auto& c : cases) {
    std::vector<DiscoveredBroker> list;
    // Merged one at a time, as the search delivers them, so the result must not depend on having
    // the whole set at once.
    for (const auto& b : c.arrivals) merge_discovered(list, b);
    std::vector<std::pair<std::string, BrokerSource>> got;
    for (const auto& b : list) got.emplace_back(b.name, b.source);
    EXPECT_EQ(got, c.listed) << c.name;
  }
}

TEST(DiscoverMatch, PortAndHostAddressOrLoopback) {
  const auto probe = broker("127.0.0.1:1883", ThisComputer, 1883, {"127.0.0.1"});
  const auto v6 = broker("::1", ThisComputer, 1883, {"::1"});
  const auto named = broker("Line B", Mdns, 1883, {"10.0.0.5"}, "LineB.local");
  // The port must be equal, and the URL's host must be the broker's host name, one of its
  // addresses, or localhost for a loopback address. Host names ignore case, so linEB.local finds
  // LineB.local. mqtts on the same port still matches, but a scheme that is not MQTT does not.
  struct Case {
    const char* url;
    const DiscoveredBroker* broker;
    bool matches;
  } cases[] = {
      {"mqtt://localhost:1883", &probe, true},   {"mqtt://localhost:8883", &probe, false},
      {"mqtt://127.0.0.1:1883", &probe, true},   {"mqtts://127.0.0.1:1883", &probe, true},
      {"mqtt://[::1]:1883", &v6, true},          {"mqtt://localhost:1883", &v6, true},
      {"mqtt://linEB.local:1883", &named, true}, {"mqtt://10.0.0.5:1883", &named, true},
      {"mqtt://10.0.0.6:1883", &named, false},   {"ftp://127.0.0.1:1883", &probe, false},
  };
  for (const auto& c : cases) {
    const std::vector<MqttProfile> profiles{saved("a", c.url)};
    EXPECT_EQ(saved_match(*c.broker, profiles) != nullptr, c.matches) << c.url;
  }
  // Both URLs reach the probed broker, so only the order of the list decides.
  const std::vector<MqttProfile> two{saved("first", "mqtt://localhost:1883"), saved("second", "mqtt://127.0.0.1:1883")};
  EXPECT_EQ(saved_match(probe, two)->id, "first") << "the first saved match wins";
}

TEST(DiscoverForm, NameUrlVersionAndSite) {
  auto mdns = broker("Line B broker", Mdns, 1883, {"127.0.0.1"});
  // The TXT key is read without regard to case, and "mqtt" works as well as "version". Both 3.1
  // and 3.1.1 give V311, while an empty or absent value falls back to V5.
  struct Case {
    std::vector<std::pair<std::string, std::string>> txt;
    mqtt::MqttVersion version;
  } cases[] = {{{{"version", "3.1.1"}}, mqtt::MqttVersion::V311}, {{{"VERSION", "3.1"}}, mqtt::MqttVersion::V311},
               {{{"version", "5.0"}}, mqtt::MqttVersion::V5},     {{{"mqtt", "3.1.1"}}, mqtt::MqttVersion::V311},
               {{{"version", ""}}, mqtt::MqttVersion::V5},        {{}, mqtt::MqttVersion::V5}};
  for (const auto& c : cases) {
    mdns.properties = c.txt;
    const MqttConnectionForm f = form_for_broker(mdns, {});
    EXPECT_EQ(f.version, c.version);
    EXPECT_EQ(f.texts.name, "Line B broker");
    EXPECT_EQ(f.texts.url, "mqtt://127.0.0.1:1883");
    EXPECT_EQ(f.section, ConnectionSection::broker) << "opens on Broker";
    // With no sites configured the form falls back to "bench". With a list, as below, it takes the
    // id of the first site.
    EXPECT_EQ(f.texts.site, "bench");
  }
  const std::vector<korv::Site> sites{{"north", "North hall"}};
  const auto v6 = broker("::1", ThisComputer, 1883, {"::1"});
  const MqttConnectionForm f = form_for_broker(v6, sites);
  // This broker's name is just its address, so the form makes a readable one from it. The URL
  // needs brackets round an IPv6 address to keep its colons apart from the port.
  EXPECT_EQ(f.texts.name, "Broker on ::1");
  EXPECT_EQ(f.texts.url, "mqtt://[::1]:1883");
  EXPECT_EQ(f.texts.site, "north");
}

TEST(DiscoverFrames, SearchAgainWaitsForBothPartsAndRowsOfferOpenOrNew) {
  vantry::HeadlessUi ui{{1280, 900}};
  mqtt_ui_test::FakeGui gui;
  DiscoverDialogState state;
  // Nothing is searching behind this channel, so the dialog sees exactly the events sent below.
  state.discovery.events = std::make_shared<mqtt::engine::DiscoveryChannel>();
  // Only shown here, as the "searched for 3 s" in the summary. The test does not wait for it.
  state.discovery.time_limit = std::chrono::seconds(3);
  const std::vector<MqttProfile> profiles{saved("plant", "mqtt://localhost:1883")};
  std::vector<korv::WorkbenchRequest> requests;
  DiscoverOutcome out;
  auto body = [&] { out = discover_dialog(state, profiles, {}, requests, gui); };
  ui.frame(body);
  EXPECT_TRUE(mqtt_ui_test::painted_holding("over mDNS, and probing this computer"));
  // This one matches the saved localhost:1883 and gets an Open button. The next, on 8883, has no
  // match and offers a new connection.
  state.discovery.events->send(discovery::Found{broker("127.0.0.1:1883", ThisComputer, 1883, {"127.0.0.1"})});
  state.discovery.events->send(discovery::Found{broker("127.0.0.1:8883", ThisComputer, 8883, {"127.0.0.1"})});
  state.discovery.events->send(discovery::ProbesDone{});
  ui.frame(body);
  ui.frame(body);
  EXPECT_FALSE(state.mdns_done);
  // The label is painted even while the button is disabled, so the click helper may well return
  // true. What counts is that the dialog does not report a new search.
  EXPECT_FALSE(mqtt_ui_test::click_dialog_label(ui, "Search again", body) && out.search_again) << "mDNS still runs";
  // The failure only supplies the message, and the MdnsDone after it ends that half of the search.
  // The two brokers already found stay listed.
  state.discovery.events->send(discovery::Failed{"no multicast route"});
  state.discovery.events->send(discovery::MdnsDone{});
  ui.frame(body);
  ui.frame(body);
  EXPECT_TRUE(mqtt_ui_test::painted_holding("2 found \u00b7 searched for 3 s"));
  EXPECT_TRUE(mqtt_ui_test::painted_holding("mDNS did not run: no multicast route"));
  EXPECT_TRUE(mqtt_ui_test::painted_holding("saved as Saved plant"));
  EXPECT_NE(vantry::kit_find_text("New connection\u2026"), nullptr) << "the 8883 row is not saved";
  ASSERT_TRUE(mqtt_ui_test::click_dialog_label(ui, "Open", body));
  EXPECT_FALSE(out.keep);
  // Opening a saved row queues two requests and closes the dialog. The first one reveals the
  // matched connection.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(std::get<korv::request::RevealConnection>(requests[0]).connection, "plant");

  // Both halves end with nothing found. The events are sent before the first frame and wait in the
  // channel until the dialog is drawn.
  DiscoverDialogState empty;
  empty.discovery.events = std::make_shared<mqtt::engine::DiscoveryChannel>();
  empty.discovery.events->send(discovery::ProbesDone{});
  empty.discovery.events->send(discovery::MdnsDone{});
  auto empty_body = [&] { out = discover_dialog(empty, profiles, {}, requests, gui); };
  ui.frame(empty_body);
  ui.frame(empty_body);
  EXPECT_TRUE(mqtt_ui_test::painted_holding("No MQTT broker answered"));
  EXPECT_TRUE(mqtt_ui_test::painted_holding("Searched _mqtt._tcp, _secure-mqtt._tcp and ports 1883, 8883 on this computer."));
  ASSERT_TRUE(mqtt_ui_test::click_dialog_label(ui, "Search again", empty_body));
  EXPECT_TRUE(out.search_again) << "enabled once both parts ended";
}

}  // namespace
}  // namespace mqtt::ui
