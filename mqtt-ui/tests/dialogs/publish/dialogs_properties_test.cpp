// The publish dialog's MQTT 5 properties, its QoS note and its retained warning.
#include <gtest/gtest.h>

#include <string>

#include "dialogs/publish/publish_properties.hpp"

namespace mqtt::ui {
namespace {

using mqtt::MqttProperty;
using mqtt::PropertyKind;

std::span<const std::uint8_t> bytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// A copy into a plain vector lets EXPECT_EQ check order and duplicates against a braced list.
std::vector<MqttProperty> list(const mqtt::Properties& p) { return {p.begin(), p.end()}; }

TEST(PublishProperties, ExpiryTakesDigitsAfterAnOptionalPlus) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> seconds;
  } cases[] = {
      {"60", 60},         {"  60  ", 60},   {"+60", 60},        {"0", 0},          {"4294967295", 4'294'967'295u},
      {"4294967296", {}}, {"-5", {}},       {"1e3", {}},        {"60s", {}},       {"+", {}},
      {"-", {}},          {"", {}},         {"6 0", {}},
  };
  // 4294967295 is the largest 32-bit value; one more gives no value instead of wrapping round to
  // 0. Blanks around the number are dropped, but one inside it, as in "6 0", rejects the text.
  for (const auto& c : cases) EXPECT_EQ(expiry_seconds(c.text), c.seconds) << c.text;
}

TEST(PublishProperties, TheListInItsOrder) {
  PublishDialogState s;
  s.topic = "bench/a";
  s.payload = "{\"a\":1}";
  s.expiry_text = " 60 ";
  // The same pair twice is deliberate: user properties may repeat, and both must come out.
  s.user_properties = "key=value, key=value";
  // The third argument marks the payload as JSON, which supplies application/json when no content
  // type is typed; the fourth says whether the connection speaks MQTT 5.
  EXPECT_EQ(list(publish_properties(s, bytes(s.payload), true, true)),
            (std::vector<MqttProperty>{MqttProperty::integer(PropertyKind::PayloadFormatIndicator, 1),
                                       MqttProperty::integer(PropertyKind::MessageExpiryInterval, 60),
                                       MqttProperty::text(PropertyKind::ContentType, "application/json"),
                                       MqttProperty::user("key", "value"), MqttProperty::user("key", "value")}));

  // The blanks around the typed texts are trimmed before they become properties.
  s.content_type_text = " text/x-typed ";
  s.response_topic_text = " replies/# ";
  // "0" parses as a valid number, yet it must add no expiry property, so the expected list is one
  // entry shorter.
  s.expiry_text = "0";
  s.user_properties = "";
  EXPECT_EQ(list(publish_properties(s, bytes(s.payload), true, true)),
            (std::vector<MqttProperty>{MqttProperty::integer(PropertyKind::PayloadFormatIndicator, 1),
                                       MqttProperty::text(PropertyKind::ContentType, "text/x-typed"),
                                       MqttProperty::text(PropertyKind::ResponseTopic, "replies/#")}))
      << "a typed content type wins; the response topic is not checked; expiry 0 gives none";

  EXPECT_TRUE(publish_properties(s, bytes(s.payload), true, false).empty()) << "MQTT 3.1.1 carries none";
  // The typed content type and response topic are still in the state, so the empty result comes
  // from the flag and not from blank fields.
  s.clear_retained = true;
  EXPECT_TRUE(publish_properties(s, {}, false, true).empty()) << "clearing a retained message carries none";
}

TEST(PublishProperties, PayloadFormatOnlyForATypedTextPayload) {
  PublishDialogState s;
  EXPECT_TRUE(publish_properties(s, {}, false, true).empty()) << "an empty payload";
  // 0xFF cannot occur in UTF-8, so these bytes earn no payload format indicator.
  const std::uint8_t binary[] = {0xFF, 0xFE};
  EXPECT_TRUE(publish_properties(s, binary, false, true).empty()) << "not UTF-8";
  // "{}" with the JSON flag would otherwise give both an indicator and a content type; the metric
  // suppresses both.
  s.metric = PublishMetric{"speed", 9, "1"};
  EXPECT_TRUE(publish_properties(s, bytes("{}"), true, true).empty()) << "a metric command: no indicator, no JSON type";
}

TEST(PublishProperties, UserPropertyPieces) {
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, std::string>> pairs;
  } cases[] = {
      {"requested-by=bench", {{"requested-by", "bench"}}},
      {"  a  =  1  ;b=2\nc=3", {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
      {"flag", {{"flag", ""}}},
      {"a=b=c", {{"a", "b=c"}}},
      {"=orphan", {{"", "orphan"}}},
      {"k=1,k=2", {{"k", "1"}, {"k", "2"}}},
      {" , ; \n ,", {}},
  };
  // Pieces end at a comma, a semicolon or a newline, and blank pieces are dropped. The first =
  // parts name from value, so "a=b=c" gives a and "b=c".
  for (const auto& c : cases) {
    PublishDialogState s;
    s.user_properties = c.text;
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& p : publish_properties(s, {}, false, true))
      if (const auto* pair = p.pair()) got.emplace_back(pair->name, pair->value);
    EXPECT_EQ(got, c.pairs) << c.text;
  }
}

TEST(PublishProperties, NotesAndTheRetainedWarning) {
  EXPECT_EQ(qos_note(0), "at most once: no packet id, no acknowledgement");
  EXPECT_EQ(qos_note(1), "at least once: PUBACK, may arrive twice");
  EXPECT_EQ(qos_note(2), "exactly once: PUBREC, PUBREL, PUBCOMP");
  EXPECT_EQ(qos_note(7), qos_note(0)) << "an unknown QoS goes out as 0";

  const std::string base = "(an empty retained message on the same topic). It outlives this session.";
  PublishDialogState s;
  s.retain = true;
  s.topic = "plant/line/cmd";
  EXPECT_EQ(retained_warning(s).text, base + " On a command topic every device that reconnects acts on it again.");
  EXPECT_FALSE(retained_warning(s).danger);
  s.topic = "bench/sensors/flow";
  EXPECT_EQ(retained_warning(s).text, base);
  // The topic is still bench/sensors/flow, so the Sparkplug sentence and the danger mark come from
  // the metric, not from the topic.
  s.metric = PublishMetric{"speed", 9, "1"};
  EXPECT_EQ(retained_warning(s).text,
            base + " Sparkplug forbids retained NCMD and DCMD: a reconnecting edge node would execute it again.");
  EXPECT_TRUE(retained_warning(s).danger);
}

}  // namespace
}  // namespace mqtt::ui
