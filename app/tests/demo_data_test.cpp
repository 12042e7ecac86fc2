// The demo's sample data: the connection sets, the per-kind lists and the lookups.
#include <gtest/gtest.h>

#include <set>

#include "demo/sample_data.hpp"
#include "vantry/kit_fonts.hpp"

namespace {

using namespace korvel;

TEST(DemoData, ConnectionSetsAndTheirIds) {
  const auto mb = demo_modbus_buses();
  const auto ua = demo_opcua_sessions();
  const auto mq = demo_mqtt_sessions();
  ASSERT_EQ(mb.size(), 5u);
  ASSERT_EQ(ua.size(), 6u);
  ASSERT_EQ(mq.size(), 3u);
  std::vector<std::string> ids;
  // The ids are collected in the order Modbus, OPC UA, MQTT, and the expected list below depends
  // on it.
  for (const auto* set : {&mb, &ua, &mq})
    for (const auto& s : *set) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"bench", "mbsim", "linea", "irr", "pump", "wtp", "hist", "lab", "uasim", "gw2",
                                           "pal", "broker", "mqsim", "tele"}));
  // Ids must be unique across all three kinds, not just within one, because demo_session_name
  // looks a connection up by its id alone.
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
  // Every session belongs to a site of the demo project.
  const std::set<std::string> sites{"bench", "cold", "wtp", "pkg", "irr"};
  for (const auto* set : {&mb, &ua, &mq})
    for (const auto& s : *set) {
      EXPECT_TRUE(sites.contains(s.site)) << s.id;
      // A colour is '#' and six more characters.
      EXPECT_EQ(s.color.size(), 7u) << s.id;
      EXPECT_EQ(s.color[0], '#') << s.id;
    }
  // Failed connections have no children and open their server view.
  for (const auto* set : {&mb, &ua})
    for (const auto& s : *set)
      if (s.id == "gw2" || s.id == "pal" || s.id == "pump") { EXPECT_TRUE(s.children.empty()) << s.id; }
  // The positions follow from the id order checked above: ua[4] is gw2, ua[5] is pal and ua[0] is
  // wtp. Reordering the sessions means changing these indexes too.
  EXPECT_EQ(ua[4].default_view, "server");
  EXPECT_EQ(ua[5].default_view, "server");
  EXPECT_EQ(ua[0].default_view, "items");
  EXPECT_EQ(ua[0].default_item, std::optional<std::string>("1"));
}

TEST(DemoData, PerKindListCounts) {
  // One row per kind with the exact sizes of its lists. Adding or removing a sample entry means
  // changing the number here.
  struct Case {
    korv::ProtocolKind kind;
    std::size_t recordings, items, actions, problems;
  } cases[] = {{korv::kind_modbus, 3, 7, 37, 5}, {korv::kind_opcua, 3, 3, 28, 13}, {korv::kind_mqtt, 1, 1, 15, 7}};
  for (const auto& c : cases) {
    EXPECT_EQ(demo_recordings(c.kind).size(), c.recordings) << int(c.kind);
    EXPECT_EQ(demo_project_items(c.kind).size(), c.items) << int(c.kind);
    EXPECT_EQ(demo_actions(c.kind).size(), c.actions) << int(c.kind);
    EXPECT_EQ(demo_problems(c.kind).size(), c.problems) << int(c.kind);
  }
  // Kind 5 gives kind 2's lists.
  auto titles = [](const std::vector<korv::Action>& v) {
    // Actions are compared by title, which is enough to tell whether two kinds give the same list
    // in the same order.
    std::vector<std::string> out;
    for (const auto& a : v) out.push_back(a.title);
    return out;
  };
  EXPECT_EQ(titles(demo_actions(static_cast<korv::ProtocolKind>(5))), titles(demo_actions(korv::kind_mqtt)));
  EXPECT_EQ(demo_problems(static_cast<korv::ProtocolKind>(5)).size(), demo_problems(korv::kind_mqtt).size());
  EXPECT_EQ(demo_recordings(static_cast<korv::ProtocolKind>(5)).front().id, demo_recordings(korv::kind_mqtt).front().id);
  EXPECT_EQ(demo_project_items(static_cast<korv::ProtocolKind>(5)).front().file_name, demo_project_items(korv::kind_mqtt).front().file_name);
  // The connection that uses an item comes with it.
  EXPECT_EQ(demo_project_items(korv::kind_opcua).front().used_by, std::optional<std::string>("wtp"));
  EXPECT_EQ(demo_project_items(korv::kind_mqtt).front().used_by, std::optional<std::string>("broker"));
  // The first Modbus item is used by no connection, so the field has to be empty and not an empty
  // string.
  EXPECT_EQ(demo_project_items(korv::kind_modbus).front().used_by, std::nullopt);
  // Every list refers to sample connections only.
  std::set<std::string> ids;
  // The ids of all kinds are gathered before anything is checked. A row may therefore name a
  // connection of another kind and still pass; what fails is an id that no sample connection has.
  for (korv::ProtocolKind k : {korv::kind_modbus, korv::kind_opcua, korv::kind_mqtt})
    for (const auto& s : demo_sessions(k)) ids.insert(s.id);
  for (korv::ProtocolKind k : {korv::kind_modbus, korv::kind_opcua, korv::kind_mqtt}) {
    for (const auto& p : demo_problems(k)) { EXPECT_TRUE(ids.contains(p.connection)) << p.title; }
    for (const auto& r : demo_recordings(k)) {
      EXPECT_TRUE(ids.contains(r.connection)) << r.id;
      // The extra value is built from the recording's own id, so renaming a recording has to
      // change both.
      EXPECT_EQ(r.extra, std::optional<std::string>("recording:" + r.id));
    }
    // An action need not belong to a connection, so only those that name one are checked.
    for (const auto& a : demo_actions(k))
      if (a.connection) { EXPECT_TRUE(ids.contains(*a.connection)) << a.title; }
  }
}

TEST(DemoData, LookupsAndBuilders) {
  EXPECT_EQ(demo_session_name("pump"), "Pump house");
  EXPECT_EQ(demo_session_name("uasim"), "OPC UA simulator");
  // An unknown id comes back unchanged, so a caller always has some text to show.
  EXPECT_EQ(demo_session_name("nobody"), "nobody");

  // The first row's label depends on the bus text: an IP address gives "Devices", while a serial
  // port name or line settings give "Bus". The text itself goes into that row's only badge.
  struct NavCase {
    std::string bus;
    std::string label;
  } navs[] = {{"192.168.50.10", "Devices"}, {"ttyUSB0", "Bus"}, {"19200 8E1", "Bus"}};
  for (const auto& c : navs) {
    const auto rows = demo_modbus_nav(c.bus, {});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].label, c.label) << c.bus;
    ASSERT_EQ(rows[0].badges.size(), 1u);
    EXPECT_EQ(rows[0].badges[0].text, c.bus);
  }
  DemoNavEntry extra;
  extra.label = "extra";
  // Extra entries go between Topics and Packets, not at the end.
  const auto mq = demo_mqtt_nav(true, "a", "b", {extra}, "c", "d");
  std::vector<std::string> labels;
  for (const auto& r : mq) labels.push_back(r.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Simulator", "Session", "Topics", "extra", "Packets", "Subscriptions"}));
  // Here the extra entries come last, after five rows of the list's own.
  const auto ua = demo_opcua_nav(false, true, {extra});
  EXPECT_EQ(ua.back().label, "extra");
  EXPECT_EQ(ua.size(), 6u);

  // The label uses the part after the dot: its letter picks the word and a hyphen is put before
  // the number, so F201 becomes "Filter F-201". R has no word of its own among these and gives
  // "Unit".
  EXPECT_EQ(demo_object_label("Filtration.F201"), "Filter F-201");
  EXPECT_EQ(demo_object_label("Intake.P101"), "Pump P-101");
  EXPECT_EQ(demo_object_label("Storage.T301"), "Tank T-301");
  EXPECT_EQ(demo_object_label("Remote.R7"), "Unit R-7");

  // The actions are searched for by content, because their place in the list is not fixed by this
  // test. The flags turn an entry that was never found into a failure.
  bool found = false, found_method = false;
  for (const auto& a : demo_actions(korv::kind_modbus))
    if (a.title == "energy_total" && a.connection == std::optional<std::string>("linea") &&
        a.detail == "12 \xC2\xB7 unit 2 \xC2\xB7 Cold rooms, line A") {
      found = true;
      EXPECT_TRUE(a.mono);
    }
  EXPECT_TRUE(found);
  for (const auto& a : demo_actions(korv::kind_opcua))
    if (a.group == "Methods" && a.title == "Filter F-201 \xC2\xB7 StartBackwash") found_method = true;
  EXPECT_TRUE(found_method);

  // Sparkplug actions: the icon by the detail, the item after the last '/'.
  for (const auto& a : demo_actions(korv::kind_mqtt)) {
    if (a.group != "Sparkplug") continue;
    // The end of the detail text decides the icon: edge nodes get the router, and the other
    // Sparkplug rows get the radio.
    const bool edge = a.detail.ends_with("edge node");
    EXPECT_EQ(a.glyph, edge ? std::string(vantry::icon_glyph("router").view())
                            : std::string(vantry::icon_glyph("radio").view()))
        << a.title;
    if (a.title == "gw-line-a/antechamber") {
      // std::get throws if the target holds something other than a string, which also fails the
      // test. From "gw-line-a/antechamber" only "antechamber" goes into the target.
      EXPECT_EQ(std::get<std::string>(a.target), demo_open_target("sparkplug", "broker", "antechamber"));
    }
  }
}

}  // namespace
