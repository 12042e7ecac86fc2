// The engine's readings the front end shows: a topic-map entry read from a session's topics,
// the certificates of PEM data and the wire text of Sparkplug metric values.
#include <gtest/gtest.h>

#include <fstream>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "mqtt/engine/certificate_texts.hpp"
#include "mqtt/engine/map_entry.hpp"

namespace {

using namespace mqtt::engine;

// Feeds small hand-made inputs to the engine's text readers and compares the exact wording the
// user would see. The map-entry tests build a one-topic table and resolve a path against it at
// this fixed time, so ages are exact to the millisecond. The certificate test has the openssl tool
// write real PEM files into a temporary directory and reads them back. The last test turns metric
// values into their wire text.
constexpr std::int64_t now = 1'700'000'100'000;

// Without a payload the topic exists but has no last message, which differs from an empty table,
// though both must read as nothing received. The name is copied into the entry first, because the
// key is moved out at the end.
std::map<std::string, TopicEntry> table(std::string topic, std::optional<std::string> payload, std::int64_t at = now) {
  std::map<std::string, TopicEntry> t;
  TopicEntry e;
  e.name = topic;
  if (payload) {
    LastMessage m;
    m.payload.assign(payload->begin(), payload->end());
    m.time_ms = at;
    e.last = std::move(m);
  }
  t.emplace(std::move(topic), std::move(e));
  return t;
}

TEST(MapEntry, PathsReachTheirValuesOrSayWhatIsMissing) {
  struct Case {
    std::string payload, path;
    MapValueKind kind;
    std::string json_or_note;
  };
  // The rows fix the path grammar: outer blanks and a leading $ are dropped, an empty level is
  // skipped, and [+1] means index 1. Double quotes make one key of a dotted name and can also
  // index an array, while single quotes are not taken as quotes. An integer above the signed
  // 64-bit range is a Number, but its text keeps the digits.
  const std::vector<Case> cases = {
      {R"({"a":{"b":[10,20]}})", "a.b[1]", MapValueKind::Integer, "20"},
      {R"({"a":{"b":[10,20]}})", " $.a.b[1] ", MapValueKind::Integer, "20"},
      {R"({"a":{"b":[10,20]}})", "a..b[0]", MapValueKind::Integer, "10"},
      {R"({"a":{"b":[10,20]}})", "a.b[2]", MapValueKind::None, "a.b[2] is not in the payload"},
      {R"({"a":{"x.y":true}})", R"(a["x.y"])", MapValueKind::Boolean, "true"},
      {R"({"a":[5]})", R"(a["0"])", MapValueKind::Integer, "5"},
      {R"({"a":{"0":5}})", R"(a['0'])", MapValueKind::None, "a['0'] is not in the payload"},
      {R"({"a":[5,6]})", "a[+1]", MapValueKind::Integer, "6"},
      {"42.5", "$", MapValueKind::Number, "42.5"},
      {R"({"a":null})", "a", MapValueKind::None, "null"},
      {R"({"a":"on"})", "$.a", MapValueKind::Text, "\"on\""},
      {R"({"a":{"k":[1]}})", "a", MapValueKind::Text, R"({"k":[1]})"},
      {R"({"a":18446744073709551615})", "a", MapValueKind::Number, "18446744073709551615"},
      {"not json", "a", MapValueKind::None, "the payload of t is not JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload + " " + c.path);
    const auto r = resolve_map_entry(table("t", c.payload), "t", c.path, now, 15'000);
    EXPECT_EQ(r.kind, c.kind);
    // A resolved path is judged by its JSON text and an unresolved one by its note, so one column
    // serves both.
    EXPECT_EQ(r.found ? r.json.value_or("") : r.note.value_or(""), c.json_or_note);
    if (c.payload == "42.5") {
      EXPECT_DOUBLE_EQ(std::get<double>(r.value), 42.5);
    }
    if (c.path == "a.b[1]") {
      EXPECT_EQ(std::get<std::int64_t>(r.value), 20);
    }
  }
}

TEST(MapEntry, NothingReceivedSourceTimeAndStaleness) {
  EXPECT_EQ(resolve_map_entry({}, "x", "$", now, 15'000).note, "Nothing received on x");
  EXPECT_EQ(resolve_map_entry(table("x", std::nullopt), "x", "$", now, 15'000).note, "Nothing received on x");

  // The source time comes from the ts member beside the value, either as an ISO text or as whole
  // milliseconds. A fraction such as 1.5 is not taken as a time.
  auto dated = resolve_map_entry(table("t", R"({"ts":"2023-11-14T22:13:20.250Z","v":1})"), "t", "v", now, 15'000);
  EXPECT_TRUE(dated.has_source_time);
  EXPECT_EQ(dated.source_time_ms, 1'700'000'000'250);
  EXPECT_FALSE(resolve_map_entry(table("t", R"({"ts":1.5,"v":1})"), "t", "v", now, 15'000).has_source_time);
  auto whole = resolve_map_entry(table("t", R"({"ts":1700000000000,"v":1})"), "t", "v", now, 15'000);
  EXPECT_EQ(whole.source_time_ms, 1'700'000'000'000);

  struct Age {
    std::int64_t age;
    std::optional<std::string> note;
  };
  // The limit itself is still fresh: 15,000 ms has no note and 15,001 ms has one. The note rounds
  // down, so 59,999 ms reads 59 s and 61,500 ms reads 1 min.
  for (const auto& a : std::vector<Age>{{15'000, std::nullopt},
                                        {15'001, "No message for 15 s"},
                                        {59'999, "No message for 59 s"},
                                        {61'500, "No message for 1 min"},
                                        {3'600'000, "No message for 1 h"}}) {
    auto r = resolve_map_entry(table("t", "1", now - a.age), "t", "$", now, 15'000);
    EXPECT_EQ(r.note, a.note) << a.age;
    EXPECT_EQ(r.stale, a.note.has_value());
    EXPECT_TRUE(r.found);
  }
  // With no limit given, even a message 10,000 seconds old gets no note.
  EXPECT_FALSE(resolve_map_entry(table("t", "1", now - 10'000'000), "t", "$", now, std::nullopt).note);
  // A day that the month does not have is refused, and an offset is subtracted: 01:00 at +01:00 is
  // midnight UTC, so 0.
  EXPECT_FALSE(parse_record_time("2023-02-30T00:00:00Z"));
  EXPECT_EQ(parse_record_time("1970-01-01T01:00:00+01:00"), 0);
}

TEST(CertificateTexts, PemBlocksInFileOrderAndOthersSkipped) {
  korv_test::TempDir dir{"mqtt-pem"};
  auto make = [&](const std::string& name, const std::string& cn) {
    auto made = korv_test::run_capture({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                                        "-nodes", "-keyout", (dir.path() / (name + ".key")).string(), "-out",
                                        (dir.path() / (name + ".pem")).string(), "-days", "3", "-subj", "/CN=" + cn});
    // A fatal assertion cannot be used in a function that returns a value, so a failing openssl
    // run is reported here and the lambda goes on.
    EXPECT_EQ(made.status.code, 0) << made.err;
    std::ifstream key(dir.path() / (name + ".key")), cert(dir.path() / (name + ".pem"));
    return std::pair{std::string(std::istreambuf_iterator<char>(key), {}), std::string(std::istreambuf_iterator<char>(cert), {})};
  };
  const auto [key_a, cert_a] = make("a", "first");
  const auto [key_b, cert_b] = make("b", "second");
  // The private key comes first, so the reader has to skip a block of another kind before it
  // reaches the certificates.
  const std::string pem = key_a + cert_a + cert_b;
  const auto list = describe_pem_certificates(mqtt::as_bytes(pem));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].subject, "CN=first");
  EXPECT_EQ(list[1].subject, "CN=second");
  // SHA-256 gives 32 bytes: 64 hex digits and 31 separators make 95 characters.
  EXPECT_EQ(list[0].sha256_fingerprint.size(), 95u);
  EXPECT_GT(list[0].not_after_ms, list[0].not_before_ms);
  EXPECT_TRUE(describe_pem_certificates({}).empty());
  EXPECT_TRUE(describe_pem_certificates(mqtt::as_bytes(key_a)).empty());
  // A certificate block whose DER is not a certificate keeps its fingerprint only.
  const auto junk = describe_pem_certificates(mqtt::as_bytes("-----BEGIN CERTIFICATE-----\nAAEC\n-----END CERTIFICATE-----\n"));
  ASSERT_EQ(junk.size(), 1u);
  EXPECT_EQ(junk[0].subject, "");
  EXPECT_EQ(junk[0].not_after_ms, 0);
}

TEST(CertificateTexts, MetricWireValues) {
  using mqtt::sparkplug::MetricValue;
  struct Case {
    MetricValue value;
    std::string text;
  };
  // Floating values are shown as their little-endian bytes. For example 22.25f is 0x41B20000 and
  // so reads 00 00 B2 41. Integers are shown unsigned up to their full width.
  const std::vector<Case> cases = {
      {MetricValue::of_int(0xFFFFFFFFu), "int_value 4294967295"},
      {MetricValue::of_long(18'446'744'073'709'551'615ull), "long_value 18446744073709551615"},
      {MetricValue::of_float(10.0f), "float_value 00 00 20 41"},
      {MetricValue::of_float(22.25f), "float_value 00 00 B2 41"},
      {MetricValue::of_double(1.0), "double_value 00 00 00 00 00 00 F0 3F"},
      {MetricValue::of_bool(false), "boolean_value false"},
      {MetricValue::of_string("on"), "string_value \"on\""},
      {MetricValue::of_bytes(MetricValue::Kind::DataSet, {1, 2, 3}), "3 bytes"},
  };
  for (const auto& c : cases) EXPECT_EQ(metric_wire_value_text(c.value), c.text);
}

}  // namespace
