// The subscribe and publish dialogs of a live MQTT 5 session in the headless shell,
// against mosquitto: the SUBSCRIBE as the broker received it (through tcp_tap.py, read by
// mqtt-packet), the connections file read by Python, the PUBACK and read-back lines, the
// properties mosquitto_sub prints, and a retained message cleared.
#include <gtest/gtest.h>

#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "mqtt_dialogs_app.hpp"
#include "korv_test/mosquitto.hpp"
#include "mqtt_app.hpp"
#include "actions/open_publish.hpp"
#include "actions/ui_request.hpp"

namespace {

using namespace mqtt_app_test;
using mqtt_ui_test::click_last;
using mqtt::ui::Sub;
using nlohmann::json;
namespace fs = std::filesystem;

// tests/peers/tcp_tap.py between the engine and the broker, stopped by its pid.
struct Tap {
  fs::path out;
  korv_test::Process process;
  // The port the engine connects to in place of the broker's. The tap chooses it, and it stays 0
  // until the port file has been read.
  int port = 0;
  Tap(fs::path folder, int target) : out(std::move(folder)) {
    // Beside the capture folder, not in it: a folder "tap" gets the file "tap.port".
    const fs::path port_file = out.string() + ".port";
    process = korv_test::Process({"/usr/bin/python3", std::string(KORVEL_SOURCE_DIR) + "/tests/peers/tcp_tap.py", "--target",
                                  std::to_string(target), "--out", out.string(), "--port-file", port_file.string()});
    // The tap is told only its target and reports its own port through this file, so the file has
    // to be there before it is read below.
    EXPECT_TRUE(korv_test::wait_for_file(port_file, std::chrono::seconds(10))) << "tcp_tap.py did not start";
    port = std::stoi(korv_test::read_file(port_file));
  }
  // The whole packets the client sent on connection 0.
  std::vector<std::string> client_packets() const {
    // Cuts the byte stream into MQTT packets: one byte of type and flags, a length of one or more
    // bytes, then as many bytes as that length says.
    const std::string data = korv_test::read_file(out / "0.c2b");
    std::vector<std::string> packets;
    std::size_t at = 0;
    while (at < data.size()) {
      std::size_t len = 0, shift = 0, i = at + 1;
      for (; i < data.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(data[i]);
        // Each length byte carries seven bits, lowest group first, and its top bit says that
        // another follows. The bytes C1 02 give 0x41 + (2 << 7) = 65 + 256 = 321, and with the
        // type byte and the two length bytes the packet is 324 bytes long.
        len |= static_cast<std::size_t>(b & 0x7F) << shift;
        shift += 7;
        if (!(b & 0x80)) break;
      }
      // The tap may still be writing, so the data can end inside a length or a body. That rest is
      // left out and only the packets before it are returned.
      if (i >= data.size() || i + 1 + len > data.size()) break;
      packets.push_back(data.substr(at, i + 1 + len - at));
      at = i + 1 + len;
    }
    return packets;
  }
};

json mqtt_packet_reads(const fs::path& dir, const std::string& packet) {
  std::string hex;
  // Going through unsigned char keeps each byte in 0 to 255, and the padding keeps two digits for
  // each, so 5 becomes "05" and the parser can pair the digits again.
  for (unsigned char b : packet) hex += fmt::format("{:02x}", b);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before node opens it. Each call overwrites the packet of the one before.
  std::ofstream(dir / "packets.json") << json::array({{{"version", 5}, {"hex", hex}}}).dump();
  const auto r = korv_test::run_capture(
      {korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/mqtt_packet_table.js", "parse", (dir / "packets.json").string()});
  EXPECT_TRUE(r.status.exited && r.status.code == 0) << r.err;
  return json::parse(r.out).at(0);
}

// The order of the members matters: the broker's folder lies under app.dir, so app has to be
// constructed first, and it is destroyed last.
struct LiveDialogs {
  MqttApp app;
  korv_test::Mosquitto broker{app.dir / "broker", "allow_anonymous true\n"};

  // A given port puts something between the client and the broker, as the tap does; without one
  // the client connects to mosquitto directly. The profile with its subscriptions is saved before
  // the app starts, and the session is connected when this returns without a failure.
  void start(std::vector<Sub> subs, std::optional<int> port = std::nullopt,
             std::optional<std::uint32_t> maximum_packet_size = std::nullopt) {
    ASSERT_TRUE(broker.ready()) << broker.log();
    auto p = broker_profile("cold", "Cold store", port.value_or(broker.port()), "korvel-dialogs");
    p.subs = std::move(subs);
    p.maximum_packet_size = maximum_packet_size;
    app.save({p});
    app.start();
    ASSERT_TRUE(app.mqtt->connect_profile("cold"));
    ASSERT_TRUE(app.frames_until([&] { return app.status("cold") == korv::ConnStatus::connected; })) << broker.log();
  }
  // Sends a request instead of assigning the dialog, so the app itself builds the state from the
  // topic, payload and flags, and the tests can check what it filled in.
  void open_publish(mqtt::ui::OpenPublish request) {
    std::vector<mqtt::ui::MqttUiRequest> list{mqtt::ui::ui_request::OpenPublishDialog{std::move(request)}};
    app.mqtt->handle_ui_requests(app.h.app->requests, list);
    ASSERT_TRUE(app.mqtt->dialog() && std::holds_alternative<mqtt::ui::PublishDialogState>(*app.mqtt->dialog()));
  }
  // Valid only while the publish dialog is open, so call it after open_publish. It is a reference
  // into the dialog, and what a test writes through it is what the form sends.
  mqtt::ui::PublishDialogState& publish_state() { return std::get<mqtt::ui::PublishDialogState>(*app.mqtt->dialog()); }
  // Draws frames until the text shows, whereas painted_holding looks only at what is painted now.
  // The tests use this for the first line of an answer and painted_holding for the rest of the
  // same line.
  bool painted(std::string_view part, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return app.frames_until([&] { return mqtt_ui_test::painted_holding(part); }, limit);
  }
};

TEST(MqttDialogsLive, SubscribeSendsItsOptionsAndSavesTheSubscription) {
  LiveDialogs live;
  ASSERT_TRUE(live.broker.ready());
  // The broker already runs from its constructor, so its port is known here. The tap needs that
  // port, and start needs the tap's, hence this order.
  Tap tap(live.app.dir / "tap", live.broker.port());
  // The saved subscription has id 3, so the one added below is expected to get 4, both as its
  // identifier on the wire and as its id in the file.
  live.start({Sub{3, "other/#", 0, false, false, 0, ""}}, tap.port);
  live.app.mqtt->dialog() = mqtt::ui::subscribe_dialog_state("cold");
  auto& s = std::get<mqtt::ui::SubscribeDialogState>(*live.app.mqtt->dialog());
  // The blanks around the filter and the note are there to be trimmed: the packet and the file are
  // both expected to hold "cold/#", and the file "every cold room".
  s.filter = "  cold/#  ";
  s.note = " every cold room ";
  s.qos = 2;
  s.retain_handling = 1;
  s.no_local = true;
  ASSERT_TRUE(click_last(live.app, "Subscribe"));
  EXPECT_FALSE(live.app.mqtt->dialog()) << "gone in the frame that subscribed";

  // Once the broker has logged the subscription, the SUBSCRIBE has passed through the tap, so the
  // capture can be read.
  ASSERT_TRUE(live.broker.wait_log("cold/# (QoS 2)")) << live.broker.log();
  std::optional<json> subscribe;
  for (const auto& packet : tap.client_packets()) {
    // The packet type is the upper half of the first byte: a SUBSCRIBE starts with 0x82, and 0x82
    // >> 4 is 8. The cast keeps that byte from being shifted as a negative char.
    if ((static_cast<unsigned char>(packet[0]) >> 4) != 8) continue;
    json read = mqtt_packet_reads(live.app.dir.path(), packet);
    // The profile's own other/# may have been captured as well, so the packet is chosen by its
    // topic.
    if (read.at("subscriptions").at(0).at("topic") == "cold/#") subscribe = read;
  }
  ASSERT_TRUE(subscribe) << "the tap holds the SUBSCRIBE";
  const json& opts = subscribe->at("subscriptions").at(0);
  EXPECT_EQ(opts.at("qos"), 2);
  EXPECT_EQ(opts.at("rh"), 1);
  EXPECT_EQ(opts.at("nl"), true);
  EXPECT_EQ(opts.at("rap"), false);
  EXPECT_EQ(subscribe->at("properties").at("subscriptionIdentifier"), 4) << subscribe->dump();

  const auto read = korv_test::run_capture(
      {"/usr/bin/python3", "-c",
       "import json,sys; d=json.load(open(sys.argv[1])); "
       "print(json.dumps([s for c in d['connections'] if c['id']=='cold' for s in c['subs'] if s['filter']=='cold/#']))",
       live.app.connections_file().string()});
  ASSERT_EQ(read.status.code, 0) << read.err;
  const json saved = json::parse(read.out);
  ASSERT_EQ(saved.size(), 1u) << read.out;
  EXPECT_EQ(saved[0].at("id"), 4);
  EXPECT_EQ(saved[0].at("note"), "every cold room");
  EXPECT_EQ(saved[0].at("qos"), 2);
  live.app.exit();
}

TEST(MqttDialogsLive, PubackWithoutSubscribersThenNothingToReadBack) {
  LiveDialogs live;
  live.start({});
  live.open_publish(mqtt::ui::OpenPublish{"cold", "nobody/listens", "hello"});
  EXPECT_EQ(live.publish_state().qos, 1);
  ASSERT_TRUE(click_last(live.app, "Publish"));
  // The text stops before the time, which differs from run to run; the check below takes up the
  // line after it. The packet id is 1 because this session has no subscription that would have
  // used one before.
  ASSERT_TRUE(live.painted("PUBACK 0x10 No matching subscribers \u00b7 packet id 1 \u00b7 "));
  EXPECT_TRUE(mqtt_ui_test::painted_holding(" ms: accepted, but nobody subscribes to it"));
  EXPECT_TRUE(live.painted("No subscription of this session matches: subscribe to the topic to read it back", 5s));
  EXPECT_TRUE(live.painted("Done", 2s));
  live.app.exit();
}

TEST(MqttDialogsLive, TheReadBackOnAMatchingSubscription) {
  LiveDialogs live;
  live.start({Sub{1, "bench/#", 1, false, false, 0, ""}});
  // A message published before the subscription is in place would not come back, so the broker's
  // log is awaited first.
  ASSERT_TRUE(live.broker.wait_log("bench/# (QoS 1)")) << live.broker.log();
  live.open_publish(mqtt::ui::OpenPublish{"cold", "bench/echo", "12.5"});
  ASSERT_TRUE(click_last(live.app, "Publish"));
  ASSERT_TRUE(live.painted("Seen again on subscription 1 bench/# at ")) << live.broker.log();
  // The payload "12.5" is four bytes long.
  EXPECT_TRUE(mqtt_ui_test::painted_holding(" ms \u00b7 4 bytes, identical"));
  EXPECT_TRUE(live.painted("Done", 2s));
  live.app.exit();
}

// A message larger than this client's own Maximum Packet Size: mosquitto takes it and may not
// send it back, and the dialog says why instead of waiting for it.
TEST(MqttDialogsLive, AMessagePastTheClientsMaximumPacketSizeIsNotAwaited) {
  LiveDialogs live;
  live.start({Sub{1, "bench/#", 1, false, false, 0, ""}}, std::nullopt, 1024);
  ASSERT_TRUE(live.broker.wait_log("bench/# (QoS 1)")) << live.broker.log();
  live.open_publish(mqtt::ui::OpenPublish{"cold", "bench/big", std::string(2000, 'x')});
  ASSERT_TRUE(click_last(live.app, "Publish"));
  ASSERT_TRUE(live.painted("PUBACK 0x00 Success")) << live.broker.log();
  // 2015 is the smallest PUBLISH that can carry this message: 1 byte of type, 2 of length, 2 + 9
  // for the topic "bench/big", 1 for an empty property list and 2000 of payload. A packet id or a
  // property would only add to it.
  EXPECT_TRUE(live.painted("Not sent back: the copy would take at least 2015 bytes, past this client's Maximum Packet Size of "
                           "1024 bytes",
                           2s));
  EXPECT_TRUE(live.painted("Done", 2s)) << "nothing more to wait for";
  EXPECT_FALSE(mqtt_ui_test::painted_holding("Not seen again yet"));
  live.app.exit();
}

TEST(MqttDialogsLive, TypedPropertiesReachASubscriber) {
  LiveDialogs live;
  live.start({});
  const fs::path printed = live.app.dir / "sub.out";
  korv_test::SpawnOptions to_file;
  to_file.stdout_file = printed;
  // It leaves after one message, so waiting for its exit also means that its output file is
  // complete. The properties exist only in MQTT 5, hence the version.
  korv_test::Process sub({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(live.broker.port()), "-V", "mqttv5",
                          "-t", "json/#", "-C", "1", "-F", "%F %C %E %P"},
                         to_file);
  ASSERT_TRUE(live.broker.wait_log("json/# (QoS 0)")) << live.broker.log();

  live.open_publish(mqtt::ui::open_publish_for_connection("cold"));
  EXPECT_EQ(live.publish_state().user_properties, "") << "nothing pre-armed";
  auto& s = live.publish_state();
  s.topic = "json/a";
  s.payload = "{\"on\": true}";
  s.expiry_text = "60";
  s.user_properties = "requested-by=bench";
  ASSERT_TRUE(click_last(live.app, "Publish"));
  ASSERT_TRUE(sub.wait_for(std::chrono::seconds(10))) << live.broker.log();
  // The test typed only the 60 and the user property. The leading 1, which marks the payload as
  // UTF-8 text, and the content type were filled in by the dialog for this JSON payload.
  EXPECT_EQ(korv_test::read_file(printed), "1 application/json 60 requested-by:bench\n");
  live.app.exit();
}

TEST(MqttDialogsLive, ClearRetainedLeavesNothingRetained) {
  LiveDialogs live;
  live.start({});
  const std::string port = std::to_string(live.broker.port());
  const auto seeded = korv_test::run_capture({"mosquitto_pub", "-h", "127.0.0.1", "-p", port, "-t", "keep/me", "-m", "x", "-r"});
  ASSERT_EQ(seeded.status.code, 0) << seeded.err;
  // Each call subscribes afresh, because a broker hands out its retained message on a new
  // subscription. No message count is given, so it runs until its two seconds are over, and no
  // frames are drawn meanwhile.
  const auto retained = [&] {
    return korv_test::run_capture(
               {"mosquitto_sub", "-h", "127.0.0.1", "-p", port, "-t", "keep/me", "--retained-only", "-W", "2"})
        .out;
  };
  // Shows that the message was retained to begin with, without which the empty answer at the end
  // would prove nothing.
  ASSERT_EQ(retained(), "x\n");
  mqtt::ui::OpenPublish clear{"cold", "keep/me", std::nullopt};
  clear.qos_given = true;
  clear.qos = 1;
  clear.retain = true;
  clear.clear_retained = true;
  live.open_publish(clear);
  ASSERT_TRUE(click_last(live.app, "Clear retained"));
  // Any reason code will do, since a clear without a subscriber may be answered with 0x10. The
  // wait matters more: after the PUBACK the broker has handled the clear and can be asked again.
  ASSERT_TRUE(live.painted("PUBACK 0x")) << live.broker.log();
  EXPECT_FALSE(mqtt_ui_test::painted_holding("The broker now keeps this message")) << "a clear keeps nothing";
  EXPECT_EQ(retained(), "");
  live.app.exit();
}

}  // namespace
