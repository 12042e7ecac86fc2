// Page names and keys, connection ids from display names, and the publish-dialog requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/connection_id.hpp"
#include "actions/open_publish.hpp"
#include "views/page_key.hpp"

namespace {

using namespace mqtt::ui;

MqttProfile with_id(std::string id) {
  MqttProfile p;
  p.id = std::move(id);
  return p;
}

// Matching is exact: a capital letter, a trailing space, an empty name or the longer
// "subscriptions" gives no kind.
TEST(MqttPageKeys, NamesReadBackExactly) {
  const std::vector<std::pair<std::string, std::optional<PageKind>>> cases = {
      {"session", PageKind::session}, {"topics", PageKind::topics}, {"sparkplug", PageKind::sparkplug},
      {"packets", PageKind::packets}, {"subs", PageKind::subs},     {"sim", PageKind::sim},
      {"map", PageKind::map},         {"Session", std::nullopt},    {"", std::nullopt},
      {"map ", std::nullopt},         {"subscriptions", std::nullopt},
  };
  for (const auto& [name, kind] : cases) {
    EXPECT_EQ(page_kind_from_name(name), kind) << '"' << name << '"';
    // The way back is checked only for names that have a kind, so each of the seven kinds must
    // survive the round trip.
    if (kind) {
      EXPECT_EQ(page_kind_name(*kind), name);
    }
  }
}

TEST(MqttPageKeys, ConnectionPagesCarryTheConnectionAndNoKind) {
  const korv::TabRef topics = mqtt_page_key(PageKind::topics, "broker");
  EXPECT_EQ(topics.view, "topics");
  EXPECT_EQ(topics.connection, "broker");
  EXPECT_FALSE(topics.item);
  EXPECT_FALSE(topics.extra);
  EXPECT_EQ(topics.kind, korv::no_kind);
  // Kind 6 names the view "map" and the connection, never a map.
  const korv::TabRef map = mqtt_page_key(PageKind::map, "tele");
  EXPECT_EQ(map.view, "map");
  EXPECT_EQ(map.connection, "tele");
  EXPECT_FALSE(map.item);
  // An empty id is still a present connection.
  EXPECT_EQ(mqtt_page_key(PageKind::session, "").connection, "");
}

// Letters are lowered and every run of other bytes becomes one dash, with none left at either end:
// " / " in "Line A / Pump" gives a single dash. A name with nothing usable falls back to "broker".
// A taken id gets the first free suffix from 2 up, looked for in both lists: with "site-1" in use
// and "site-1-2" held by a profile, "Site 1" becomes "site-1-3".
TEST(MqttConnectionId, DerivedFromTheNameAndFreeAmongProfilesAndOtherIds) {
  struct Case {
    std::string name;
    std::vector<std::string> profiles;
    std::vector<std::string> in_use;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Line A / Pump Room #2", {}, {}, "line-a-pump-room-2"},
      {"--Dock--", {}, {}, "dock"},
      {"\xC3\x9Cn\xC3\xAF" "code", {}, {}, "n-code"},
      {"!!!", {}, {}, "broker"},
      {"", {"broker", "broker-2"}, {}, "broker-3"},
      {"Site 1", {}, {"site-1"}, "site-1-2"},
      {"Site 1", {"site-1-2"}, {"site-1"}, "site-1-3"},
      {"Plant", {"Plant"}, {}, "plant"},  // compared byte for byte
      {"a\tb  c", {}, {}, "a-b-c"},
      {"\xF0\x9F\x98\x80x\xF0\x9F\x98\x80y", {}, {}, "x-y"},  // a four-byte character is one dash
  };
  for (const Case& c : cases) {
    // Built afresh for each case, so that ids of one case cannot push up the suffix of the next.
    std::vector<MqttProfile> profiles;
    for (const auto& id : c.profiles) profiles.push_back(with_id(id));
    EXPECT_EQ(unique_connection_id(profiles, c.name, c.in_use), c.expected) << c.name;
  }
}

// Each builder is compared with a complete value, so the fields it leaves unset are pinned as well
// as those it fills.
TEST(MqttOpenPublish, TheThreeBuilders) {
  const OpenPublish plain = open_publish_for_connection("tele");
  EXPECT_EQ(plain, (OpenPublish{"tele", std::nullopt, std::nullopt, false, 0, false, false}));

  const OpenPublish dcmd = sample_dcmd_target();
  EXPECT_EQ(dcmd, (OpenPublish{"broker", "spBv1.0/ColdStorage/DCMD/gw-line-a/cold-room-2", std::nullopt, true, 1,
                               true, true}));

  const OpenPublish command = sample_command_target();
  EXPECT_EQ(command,
            (OpenPublish{"broker", "cold/line-a/cmd/compressor-c2", std::nullopt, false, 0, false, false}));
}

}  // namespace
