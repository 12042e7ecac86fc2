// The session page of a live MQTT 5 session in the headless shell, against a mosquitto
// whose CONNACK revises the keep alive and caps QoS, Receive Maximum and topic aliases, with a
// TCP tap between: the tiles, the notes, every CONNACK cell against npm mqtt-packet's reading
// of the tap's CONNACK, a delivered QoS 1 message on the broker lane, and the plain-TCP note;
// a 3.1.1 session's rows; and the banners of a scripted broker's refusal and dropped connection.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>

#include "korv/hex.hpp"
#include "korv_test/mosquitto.hpp"
#include "mqtt_session_page.hpp"
#include "views/session/negotiation_model.hpp"
#include "views/session/timeline_model.hpp"

namespace {

using namespace mqtt_session_test;
using nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* capped_broker =
    "allow_anonymous true\nmax_keepalive 30\nmax_qos 1\nmax_inflight_messages 20\nmax_topic_alias 10\n"
    "retain_available false\n";

// tests/peers/tcp_tap.py between the engine and the broker, stopped by its pid.
struct Tap {
  fs::path out;
  korv_test::Process process;
  int port = 0;
  Tap(fs::path folder, int target) : out(std::move(folder)) {
    const fs::path port_file = out.string() + ".port";
    process = korv_test::Process({"/usr/bin/python3", std::string(KORVEL_SOURCE_DIR) + "/tests/peers/tcp_tap.py",
                                  "--target", std::to_string(target), "--out", out.string(), "--port-file",
                                  port_file.string()});
    EXPECT_TRUE(korv_test::wait_for_file(port_file, std::chrono::seconds(10))) << "tcp_tap.py did not start";
    port = std::stoi(korv_test::read_file(port_file));
  }
  // The first whole packet the broker sent on connection 0.
  std::vector<std::uint8_t> first_broker_packet() const {
    const std::string data = korv_test::read_file(out / "0.b2c");
    std::size_t len = 0, shift = 0, i = 1;
    for (; i < data.size(); ++i) {
      const auto b = static_cast<std::uint8_t>(data[i]);
      len |= static_cast<std::size_t>(b & 0x7F) << shift;
      shift += 7;
      if (!(b & 0x80)) break;
    }
    if (i >= data.size() || i + 1 + len > data.size()) return {};
    return {data.begin(), data.begin() + static_cast<std::ptrdiff_t>(i + 1 + len)};
  }
};

json mqtt_packet_reads(const fs::path& dir, const std::vector<std::uint8_t>& bytes) {
  std::string hex;
  for (auto b : bytes) hex += fmt::format("{:02x}", b);
  std::ofstream(dir / "connack.json") << json::array({{{"version", 5}, {"hex", hex}}}).dump();
  const auto r = korv_test::run_capture(
      {korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/mqtt_packet_table.js", "parse", (dir / "connack.json").string()});
  EXPECT_TRUE(r.status.exited && r.status.code == 0) << r.err;
  return json::parse(r.out).at(0);
}

std::string flag(const json& v) { return v.get<bool>() ? "1 yes" : "0 no"; }

// The CONNACK cell of each row, as mqtt-packet's reading of the CONNACK gives it.
std::map<std::string, std::optional<std::string>> expected_connack_cells(const json& connack) {
  const json props = connack.value("properties", json::object());
  const auto number = [&](const char* key, const char* suffix = "") -> std::optional<std::string> {
    if (!props.contains(key)) return std::nullopt;
    return fmt::format("{}{}", props[key].get<std::uint64_t>(), suffix);
  };
  const auto boolean = [&](const char* key) -> std::optional<std::string> {
    if (!props.contains(key)) return std::nullopt;
    return flag(props[key]);
  };
  std::map<std::string, std::optional<std::string>> cells;
  cells["Protocol"] = "accepted";
  cells["Client Identifier"] = props.contains("assignedClientIdentifier")
                                   ? std::optional("Assigned Client Identifier \"" +
                                                   props["assignedClientIdentifier"].get<std::string>() + "\"")
                                   : std::nullopt;
  cells["Clean Start"] = fmt::format("Session Present {}", connack.value("sessionPresent", false) ? 1 : 0);
  cells["Session Expiry Interval"] = number("sessionExpiryInterval", " s");
  const auto keep = number("serverKeepAlive", " s");
  cells["Keep Alive"] = keep ? std::optional("Server Keep Alive " + *keep) : std::nullopt;
  cells["Receive Maximum"] = number("receiveMaximum");
  cells["Maximum QoS"] = number("maximumQoS");
  cells["Retain Available"] = boolean("retainAvailable");
  cells["Maximum Packet Size"] = number("maximumPacketSize", " bytes");
  cells["Topic Alias Maximum"] = number("topicAliasMaximum");
  cells["Wildcard Subscription"] = boolean("wildcardSubscriptionAvailable");
  cells["Subscription Identifier"] = boolean("subscriptionIdentifiersAvailable");
  cells["Shared Subscription"] = boolean("sharedSubscriptionAvailable");
  return cells;
}

bool subscriptions_granted(const mqtt::engine::MqttSessionRecord& s) {
  if (s.subscription_rows.size() != 2) return false;
  for (const auto& r : s.subscription_rows)
    if (r.state != mqtt::engine::SubscriptionState::Granted) return false;
  return true;
}

TEST(MqttSessionLive, WhatTheClientAskedAndWhatTheBrokerGranted) {
  MqttApp app;
  korv_test::Mosquitto broker{app.dir / "broker", capped_broker};
  ASSERT_TRUE(broker.ready()) << broker.log();
  Tap tap(app.dir / "tap", broker.port());
  auto profile = broker_profile("sess", "Capped broker", tap.port, "korvel-sess");
  profile.keep_alive_s = 60;
  profile.subs = {mqtt::ui::Sub{1, "a/#", 2, false, false, 0, ""}, mqtt::ui::Sub{2, "b/+", 2, false, false, 0, ""}};
  app.save({profile});
  app.start();
  open_session_page(app, "sess");
  ASSERT_TRUE(app.frames_until([&] {
    const auto s = session_record(app, "sess");
    return s && s->connack && subscriptions_granted(*s);
  })) << broker.log();
  app.frames_for(200ms);

  EXPECT_TRUE(app.shown("Connected"));
  EXPECT_TRUE(app.shown("CONNACK 0x00 Success"));
  EXPECT_TRUE(painted_in("30 s", vantry::Role::warning)) << "the granted keep alive, revised";
  EXPECT_TRUE(app.shown("requested 60 s \u00b7 revised"));
  EXPECT_TRUE(painted_with("Keep-alive revised: 60 \u2192 30 s."));
  EXPECT_TRUE(painted_with("Maximum QoS 1."));
  EXPECT_TRUE(painted_with("The SUBACK for a/#, b/+ granted QoS 1 where QoS 2 was asked: messages may arrive twice, "
                           "never lost."));

  // Every CONNACK cell against mqtt-packet's reading of the bytes the broker sent.
  const auto connack_bytes = tap.first_broker_packet();
  ASSERT_FALSE(connack_bytes.empty());
  ASSERT_EQ(connack_bytes[0], 0x20) << korv::hex_pairs_text(connack_bytes);
  const json connack = mqtt_packet_reads(app.dir.path(), connack_bytes);
  ASSERT_EQ(connack.value("cmd", ""), "connack") << connack.dump();
  const auto record = session_record(app, "sess");
  ASSERT_TRUE(record);
  const auto rows = mqtt::ui::negotiation_display_rows(*record, profile);
  const auto expected = expected_connack_cells(connack);
  ASSERT_EQ(rows.size(), expected.size());
  for (const auto& row : rows) {
    ASSERT_TRUE(expected.contains(row.name)) << row.name;
    EXPECT_EQ(row.granted, expected.at(row.name)) << row.name << " " << connack.dump();
    if (row.granted) {
      EXPECT_TRUE(app.shown(*row.granted)) << "the table shows " << *row.granted;
    }
  }
  EXPECT_EQ(expected.at("Keep Alive"), "Server Keep Alive 30 s");
  EXPECT_EQ(expected.at("Receive Maximum"), "20");
  EXPECT_EQ(expected.at("Retain Available"), "0 no");
  EXPECT_TRUE(app.shown("the client must use the server's value"));

  // A QoS 1 message delivered by the broker: a mark on the broker lane with its label.
  const auto pub = korv_test::run_capture({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-q",
                                           "1", "-t", "a/live", "-m", "forty-two"});
  ASSERT_TRUE(pub.status.exited && pub.status.code == 0) << pub.err;
  std::optional<mqtt::engine::RecordedPacket> delivered;
  ASSERT_TRUE(app.frames_until([&] {
    const auto s = session_record(app, "sess");
    if (!s) return false;
    for (const auto& p : s->packets)
      if (p.packet_type == 3 && p.direction == korv::PacketDirection::received && p.topic == "a/live") delivered = p;
    return delivered.has_value();
  }));
  // The frames' clock runs behind the engine's: catch up so the packet lies inside the window.
  app.h.wall = std::max(app.h.wall, real_now_ms());
  app.frame();
  EXPECT_EQ(delivered->qos, 1);
  const auto live = session_record(app, "sess");
  const auto marks = mqtt::ui::session_timeline_marks(live->packets, app.mqtt->now_ms());
  const std::string label = fmt::format("PUBLISH \u00b7 a/live \u00b7 {} B", delivered->bytes.size());
  const auto mark = std::find_if(marks.begin(), marks.end(), [&](const auto& m) { return m.key == delivered->number; });
  ASSERT_NE(mark, marks.end());
  EXPECT_EQ(mark->lane, mqtt::ui::SessionLane::broker);
  EXPECT_EQ(mark->label, label);
  EXPECT_EQ(mark->color, mqtt::ui::MarkColor::accent_faded) << "QoS 1";
  const vantry::DrawRecord* lane = vantry::kit_find_text("broker");
  ASSERT_NE(lane, nullptr);
  const float lane_mid = (lane->min.y + lane->max.y) / 2;
  const vantry::Palette pal = vantry::kit_theme();
  const vantry::Color qos1 = vantry::kit_color_mix(pal[vantry::Role::accent], 0.62f, pal[vantry::Role::window]);
  bool bar = false;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::fill && r.color == qos1 && std::abs(r.max.x - r.min.x - 4) < 0.01f &&
        r.max.y <= lane_mid + 13 && r.min.y >= lane_mid - 13)
      bar = true;
  EXPECT_TRUE(bar) << "a 4-pt bar in the broker lane";

  EXPECT_TRUE(painted_with(fmt::format("Plain TCP on port {}: anyone on this network reads the packets. Fine for the "
                                       "bench, never for a plant.",
                                       tap.port)));
  app.exit();
}

// A v5 CONNACK 0x87 with a Reason String, played by the scripted broker: the page says what
// the broker said, in the banner and in the table's refusal, as it does for a DISCONNECT.
TEST(MqttSessionLive, ARefusalsReasonStringIsInTheBannerAndTheTable) {
  MqttApp app;
  ScriptedBroker broker(
      "[{\"recv\": 1}, {\"send\": \"20 21 00 87 1E 1F 00 1B 67 6F 20 61 77 61 79 3A 20 6D 61 69 6E 74 65 6E 61 6E 63 65 "
      "20 77 69 6E 64 6F 77\"}, {\"wait_close\": true}]");
  app.save({broker_profile("refused", "Refusing broker", broker.port, "korvel-refused")});
  app.start();
  open_session_page(app, "refused");
  ASSERT_TRUE(app.frames_until([&] {
    const auto s = session_record(app, "refused");
    return s && s->connack && s->connack->code == 0x87 && s->last_disconnect;
  }));
  app.frames_for(200ms);
  EXPECT_TRUE(painted_with("Last disconnect ")) << "the banner";
  EXPECT_TRUE(painted_with("The broker said \"go away: maintenance window\". The broker does not let this client connect"));
  // The table's cell, cut at its column's width.
  EXPECT_TRUE(painted_with("refused: 0x87 Not authorized \u00b7 \"go away")) << "the table";
  app.exit();
}

// The texts painted on the line of the negotiation table's row `label`, left to right.
std::vector<std::string> row_line(std::string_view label) {
  const vantry::DrawRecord* at = vantry::kit_find_text(label);
  std::vector<std::string> out;
  if (!at) return out;
  const float mid = (at->min.y + at->max.y) / 2;
  std::vector<const vantry::DrawRecord*> line;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.min.y < mid && r.max.y > mid && r.min.x >= at->min.x) line.push_back(&r);
  std::sort(line.begin(), line.end(), [](const auto* a, const auto* b) { return a->min.x < b->min.x; });
  for (const auto* r : line) out.push_back(r->text);
  return out;
}

// A 3.1.1 session against mosquitto: what only MQTT 5.0 has reads "none in MQTT 3.1.1" on its
// row, as Receive Maximum does, never a 5.0 default that does not apply.
TEST(MqttSessionLive, A311SessionShowsNoneOfThe50OnlySettings) {
  MqttApp app;
  korv_test::Mosquitto broker{app.dir / "broker", "allow_anonymous true\n"};
  ASSERT_TRUE(broker.ready()) << broker.log();
  auto profile = broker_profile("old", "Old broker", broker.port(), "korvel-311");
  profile.version = mqtt::MqttVersion::V311;
  app.save({profile});
  app.start();
  open_session_page(app, "old");
  ASSERT_TRUE(app.frames_until([&] {
    const auto s = session_record(app, "old");
    return s && s->connack && s->phase.tag == mqtt::engine::PhaseTag::Connected;
  })) << broker.log();
  ASSERT_TRUE(app.frames_until([] { return vantry::kit_find_text("Shared Subscription") != nullptr; }));
  for (const char* label : {"Receive Maximum", "Topic Alias Maximum", "Subscription Identifier", "Shared Subscription"}) {
    const auto line = row_line(label);
    EXPECT_NE(std::find(line.begin(), line.end(), "none in MQTT 3.1.1"), line.end())
        << label << ": " << fmt::format("{}", fmt::join(line, " | "));
    EXPECT_EQ(std::find(line.begin(), line.end(), "available"), line.end()) << label;
    EXPECT_EQ(std::find(line.begin(), line.end(), "0 out \u00b7 \u2014 in"), line.end()) << label;
  }
  app.exit();
}

// A broker that accepts the session and then closes the connection: the banner's body is a
// sentence of its own after the title, as a refusal's is.
TEST(MqttSessionLive, ADroppedConnectionsBannerReadsAsSentences) {
  MqttApp app;
  ScriptedBroker broker("[{\"recv\": 1}, {\"send\": \"20 03 00 00 00\"}, {\"recv\": 1}, {\"close\": true}]");
  auto p = broker_profile("dropped", "Dropping broker", broker.port, "korvel-dropped");
  p.subs = {mqtt::ui::Sub{1, "#", 1, false, false, 0, ""}};
  app.save({p});
  app.start();
  open_session_page(app, "dropped");
  ASSERT_TRUE(app.frames_until([&] {
    const auto s = session_record(app, "dropped");
    return s && s->last_disconnect && s->last_disconnect->kind == mqtt::engine::SessionErrorKind::Network;
  }));
  ASSERT_TRUE(app.frames_until([] { return painted_with("Last disconnect "); })) << "the banner";
  EXPECT_TRUE(painted_with(" ago: the network.")) << "the title";
  EXPECT_TRUE(painted_with("The broker closed the connection.")) << "the body starts a sentence";
  EXPECT_FALSE(painted_with("the network. the broker")) << "never two sentences run together in lower case";
  app.exit();
}

}  // namespace
