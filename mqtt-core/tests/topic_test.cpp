/*
 * Pins down topic validation, filter matching and Sparkplug topic parsing through tables of
 * literal cases. Matching is checked twice: against hand-written answers, then against
 * libmosquitto over generated filter and topic pairs. That second check screens its inputs with
 * the validators, so their verdicts decide which pairs get compared. The tests share no state and
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <mosquitto.h>

#include "mqtt/sparkplug/topic.hpp"
#include "mqtt/topic.hpp"

using namespace mqtt;

// Error texts are compared exactly, so the wording and the choice of error are both fixed: "+#"
// breaks two wildcard rules and must report the one about +.
TEST(MqttTopic, NameAndFilterChecks) {
  struct Case {
    // A std::string rather than a C string, because one row holds an embedded NUL that must count
    // among its three bytes.
    std::string text;
    const char* name_error;    // nullptr: valid name
    const char* filter_error;  // nullptr: valid filter
  };
  // In the $share rows, "$share/g" has no slash after the group, while "$share/g/" has one
  // followed by an empty filter, which gets the general empty-topic error. "$sharex/y" is an
  // ordinary filter, since the prefix must be a whole level.
  const Case cases[] = {
      {"", "a topic is at least one character", "a topic is at least one character"},
      {std::string(65535, 'a'), nullptr, nullptr},
      {std::string(65536, 'a'), "a topic is at most 65,535 bytes", "a topic is at most 65,535 bytes"},
      {std::string("a\0b", 3), "a topic cannot contain U+0000", "a topic cannot contain U+0000"},
      {"sport/tennis/+", "a topic name cannot contain the wildcards + or #", nullptr},
      {"sport/+/player1/#", "a topic name cannot contain the wildcards + or #", nullptr},
      {"sport+", "a topic name cannot contain the wildcards + or #", "+ must be a whole level"},
      {"sport/tennis#", "a topic name cannot contain the wildcards + or #", "# must be the whole last level"},
      {"sport/#/ranking", "a topic name cannot contain the wildcards + or #", "# must be the whole last level"},
      {"a/#/", "a topic name cannot contain the wildcards + or #", "# must be the whole last level"},
      {"+#", "a topic name cannot contain the wildcards + or #", "+ must be a whole level"},
      {"#", "a topic name cannot contain the wildcards + or #", nullptr},
      {"/", nullptr, nullptr},
      {"$share", nullptr, "$share/<group>/<filter>: a group must follow $share/"},
      {"$share/", nullptr, "$share/<group>/<filter>: a filter must follow the group"},
      {"$share/g", nullptr, "$share/<group>/<filter>: a filter must follow the group"},
      {"$share//x", nullptr, "$share/<group>/<filter>: the group is empty"},
      {"$share/g+/x", "a topic name cannot contain the wildcards + or #", "$share/<group>/<filter>: the group cannot contain + or #"},
      {"$share/g/", nullptr, "a topic is at least one character"},
      {"$sharex/y", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // Cut to 20 characters so that a failure in a 65,535-byte row stays readable.
    SCOPED_TRACE(c.text.substr(0, 20));
    auto n = validate_topic_name(c.text);
    if (c.name_error) {
      // ASSERT leaves the test here, so error() is not read from a result that holds a value.
      ASSERT_FALSE(n);
      EXPECT_EQ(n.error().text(), c.name_error);
    } else {
      EXPECT_TRUE(n);
    }
    auto f = validate_topic_filter(c.text);
    if (c.filter_error) {
      ASSERT_FALSE(f);
      EXPECT_EQ(f.error().text(), c.filter_error);
    } else {
      EXPECT_TRUE(f);
    }
  }
  std::string euros;
  // Each euro sign is three bytes in UTF-8, so 21,846 of them make 65,538 bytes, though far fewer
  // characters than the limit.
  for (int i = 0; i < 21846; ++i) euros += "\u20AC";
  EXPECT_FALSE(validate_topic_name(euros));  // the limit counts bytes
  auto shared = validate_topic_filter("$share/g/a/+");
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->filter, "a/+");
  EXPECT_EQ(shared->share_group, "g");
  EXPECT_FALSE(validate_topic_filter("$sharex/y")->share_group);
}

TEST(MqttTopic, MatchingExamples) {
  struct Case {
    const char* filter;
    const char* topic;
    bool match;
  };
  // "/finance" has two levels, the first empty, so "+/+" matches it. A leading wildcard does not
  // match a first level starting with $, and "a/#" also matches its parent "a".
  const Case cases[] = {
      {"+/+", "/finance", true},   {"+", "a", true},         {"+", "a/b", false},
      {"#", "a/b/c", true},        {"#", "a", true},         {"#", "$SYS/broker/clients/connected", false},
      {"+/broker/#", "$SYS/broker/clients/connected", false}, {"$SYS/#", "$SYS/broker/clients/connected", true},
      {"a/#", "a", true},          {"a/#", "a/b", true},     {"a/#", "a/b/c", true},
      {"a/+", "a/b", true},        {"a/+", "a", false},      {"a/+", "a/b/c", false},
      {"a//b", "a//b", true},      {"a/+/b", "a//b", true},  {"/", "/", true},
  };
  for (const Case& c : cases) EXPECT_EQ(topic_matches_filter(c.filter, c.topic), c.match) << c.filter << " " << c.topic;
}

// Builds every text of one to three levels from six level strings: 6 + 36 + 216 = 258.
TEST(MqttTopic, MatchingAgreesWithLibmosquitto) {
  const std::vector<std::string> levels = {"a", "b", "", "+", "#", "$SYS"};
  std::vector<std::string> texts;
  std::function<void(std::string, int)> grow = [&](std::string s, int depth) {
    if (depth > 0) texts.push_back(s);
    if (depth == 3) return;
    // The first level is added without a slash; otherwise every text would begin with an empty
    // level.
    for (const auto& l : levels) grow(depth == 0 ? l : s + "/" + l, depth + 1);
  };
  grow("", 0);
  std::size_t compared = 0;
  for (const auto& filter : texts) {
    if (!validate_topic_filter(filter) || filter.starts_with("$share")) continue;
    for (const auto& topic : texts) {
      if (!validate_topic_name(topic)) continue;
      bool expected = false;
      ASSERT_EQ(mosquitto_topic_matches_sub(filter.c_str(), topic.c_str(), &expected), MOSQ_ERR_SUCCESS) << filter << " " << topic;
      EXPECT_EQ(topic_matches_filter(filter, topic), expected) << filter << " vs " << topic;
      ++compared;
    }
  }
  // Keeps the test from passing on few or no comparisons if a validator starts rejecting too much.
  // By the rules tabled above, 185 filters meet 83 names, or 15,355 pairs.
  EXPECT_GT(compared, 1000u);
}

TEST(SparkplugTopic, ParseAndFormat) {
  using namespace mqtt::sparkplug;
  struct Case {
    const char* topic;
    bool parses;
  };
  // DDATA requires a device level and NDATA refuses one. STATE takes exactly one further level, so
  // it cannot serve as a group name.
  const Case cases[] = {
      {"spBv1.0/Bench/NBIRTH/gw-line-a", true},     {"spBv1.0/Bench/DDATA/gw-line-a/pump-2", true},
      {"spBv1.0/Bench/DDATA/gw-line-a", false},     {"spBv1.0/Bench/NDATA/gw-line-a/pump-2", false},
      {"spBv1.0/STATE/scada-host", true},           {"spBv1.0/STATE/scada-host/x", false},
      {"spBv1.0/STATE/", false},                    {"spBv1.0/STATE", false},
      {"spBv1.0/STATE/NBIRTH/gw-line-a", false},    {"spBv1.0/Bench/ndata/gw-line-a", false},
      {"spBv1.0/Bench/NDATA/gw+a", false},          {"spBv1.0//NDATA/gw-line-a", false},
      {"spBv1.0/Bench/NBIRTH/gw-line-a/", false},   {"spBv1.0/STATE/+", false},
      {"spBv1.0/Bench/#", false},                   {"spBv1.0", false},
      {"spAv1.0/Bench/NBIRTH/gw-line-a", false},    {"spBv1.0x/Bench/NBIRTH/gw-line-a", false},
      {"spBv1.0/Bench/DDATA/gw/dev/extra", false},
  };
  for (const Case& c : cases) {
    auto t = parse_sparkplug_topic(c.topic);
    EXPECT_EQ(t.has_value(), c.parses) << c.topic;
    if (t) {
      // Formatting must restore the exact input, so parsing may not lose or normalise anything.
      EXPECT_EQ(format_sparkplug_topic(*t), c.topic);
    }
  }
  auto n = parse_sparkplug_topic("spBv1.0/Bench/NBIRTH/gw-line-a");
  EXPECT_EQ(*n, sparkplug_node_topic("Bench", SparkplugMessageType::NBIRTH, "gw-line-a"));
  auto d = parse_sparkplug_topic("spBv1.0/Bench/DDATA/gw-line-a/pump-2");
  EXPECT_EQ(d->device, "pump-2");
  EXPECT_TRUE(is_sparkplug_topic("spBv1.0/STATE/h"));
}
