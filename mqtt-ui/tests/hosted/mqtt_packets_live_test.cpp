// The packets page of a live session in the headless shell against mosquitto: the
// paired PUBLISH and PUBACK, "not acked" while acknowledgements are held, the log's limit,
// and Pause and Follow.
#include <gtest/gtest.h>

#include "korv/hex.hpp"
#include "korv_test/mosquitto.hpp"
#include "mqtt_app.hpp"
#include "views/page_key.hpp"
#include "views/packets/packets_state.hpp"

namespace {

using namespace mqtt_app_test;
namespace action = korv_test::action;
using mqtt::ui::PacketsViewState;
using mqtt::ui::PageKind;

// Any painted text that contains `part`.
bool painted_with(std::string_view part) {
  // Looks only at what has been drawn, so after a change of state a frame has to run before the
  // answer can follow it. Matching a part suits texts that begin with a measured number, as " ms
  // before PUBACK" does.
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.find(part) != std::string::npos) return true;
  return false;
}

// The fixture of all three tests. `app` must stay declared before `broker`: the broker's folder
// lies under `app.dir`, and members are built in declaration order and destroyed in reverse, so
// the broker goes first.
struct PacketsPage {
  MqttApp app;
  korv_test::Mosquitto broker{app.dir / "broker", "allow_anonymous true\nmax_topic_alias 3\n"};
  // The order matters: the profile needs the broker's port, and it is saved before the app starts.
  // gtest's ASSERT macros cannot be used in a constructor, so a failed connection is reported here
  // but the test body still runs.
  PacketsPage() {
    EXPECT_TRUE(broker.ready()) << broker.log();
    app.save({broker_profile("e2e", "E2E broker", broker.port(), "korvel-e2e")});
    app.start();
    app.h.app->queue(action::OpenTab{mqtt::ui::mqtt_page_key(PageKind::packets, "e2e")});
    EXPECT_TRUE(app.frames_until([&] { return app.status("e2e") == korv::ConnStatus::connected; })) << broker.log();
  }
  // Returns a reference, so tests set the selection, filters and pause straight in the page's own
  // state. std::get by type requires that the page holds a PacketsViewState.
  PacketsViewState& state() { return std::get<PacketsViewState>(app.mqtt->page_state("e2e", PageKind::packets)); }
  // The number of the newest logged packet that passes `pick`, if any.
  template <class F>
  std::optional<std::uint64_t> newest(F pick) {
    // The return type is spelled out because the lambda returns both nullopt and a plain number.
    // The log is walked from its back, so the first match is the newest.
    return app.mqtt->read([&](const mqtt::engine::MqttSharedModel& m) -> std::optional<std::uint64_t> {
      const auto* s = mqtt::engine::find_session_by_id(m.sessions, "e2e");
      if (!s) return std::nullopt;
      for (auto it = s->packets.rbegin(); it != s->packets.rend(); ++it)
        if (pick(*it)) return it->number;
      return std::nullopt;
    });
  }
  std::uint64_t kept() {
    // A missing session counts as 0, so this can be polled at any time.
    return app.mqtt->read([&](const mqtt::engine::MqttSharedModel& m) -> std::uint64_t {
      const auto* s = mqtt::engine::find_session_by_id(m.sessions, "e2e");
      return s ? s->packets.size() : 0;
    });
  }
  void publish(const std::string& topic, std::uint8_t qos) {
    mqtt::engine::Outgoing o;
    o.topic = topic;
    o.payload = {'4', '2'};
    o.qos = qos;
    app.mqtt->send(mqtt::engine::cmd::Publish{"e2e", o, 0});
  }
  // Publishes from a separate client. With -l, mosquitto_pub sends one message per input line, so
  // a count of 3 gives the payloads 1, 2 and 3 over one connection.
  void broker_publish(const std::string& topic, int qos, int count = 1) {
    const std::string cmd = fmt::format("seq {} | mosquitto_pub -h 127.0.0.1 -p {} -t {} -q {} -l", count, broker.port(),
                                        topic, qos);
    const auto r = korv_test::run_capture({"sh", "-c", cmd}, {}, std::chrono::seconds(120));
    // The shell returns the status of the pipeline's last command, so this checks mosquitto_pub
    // and not seq.
    EXPECT_TRUE(r.status.exited && r.status.code == 0) << r.err;
  }
};

TEST(MqttPacketsLive, PairedPacketsAndHeldAcknowledgements) {
  PacketsPage page;
  page.publish("bench/live/q1", 1);
  std::optional<std::uint64_t> sent, ack;
  ASSERT_TRUE(page.app.frames_until([&] {
    // Type 3 is PUBLISH. Asking for `link` as well waits until the packet is paired, so the
    // PUBACK, type 4, can be looked up below without another wait.
    sent = page.newest([](const auto& p) { return p.packet_type == 3 && p.direction == korv::PacketDirection::sent && p.link; });
    return sent.has_value();
  })) << "the QoS 1 PUBLISH is answered";
  page.state().selected = *sent;
  page.app.frame();
  page.app.frame();
  EXPECT_TRUE(page.app.shown("PUBACK")) << "the jump button";
  EXPECT_TRUE(painted_with(" ms before PUBACK"));
  ack = page.newest([](const auto& p) { return p.packet_type == 4 && p.direction == korv::PacketDirection::received; });
  ASSERT_TRUE(ack);
  page.state().selected = *ack;
  page.app.frame();
  page.app.frame();
  EXPECT_TRUE(painted_with(" ms after PUBLISH"));

  // The jump button, clicked while the group, a topic filter and the pause hide the PUBACK,
  // selects it and clears all three.
  page.state().selected = *sent;
  page.state().group = mqtt::ui::PacketGroup::publish;
  page.state().topic = "bench/live/q1";
  page.state().paused_at = *ack;
  page.app.frame();
  page.app.frame();
  ASSERT_TRUE(page.app.click("PUBACK"));
  EXPECT_EQ(page.state().selected, ack);
  EXPECT_EQ(page.state().group, mqtt::ui::PacketGroup::all);
  EXPECT_FALSE(page.state().topic);
  EXPECT_FALSE(page.state().paused_at);
  EXPECT_FALSE(page.state().problems_only);
  page.app.frame();
  EXPECT_TRUE(painted_with(" ms after PUBLISH")) << "the PUBACK is shown";

  page.state().selected = *sent;
  page.app.frame();
  page.app.frame();
  // A field row clicked twice selects its field and then clears it.
  const auto click_row = [&](std::string_view start) {
    page.app.frame();
    const vantry::DrawRecord* row = nullptr;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text.starts_with(start)) row = &r;
    if (!row) return false;
    // The row's position is read before the next frame is drawn. Move, press and release each get
    // a frame of their own, so the page sees the pointer arrive, the button go down and then come
    // up.
    page.app.h.ui.move(korv_test::centre(*row));
    page.app.frame();
    page.app.h.ui.press();
    page.app.frame();
    page.app.h.ui.release();
    page.app.frame();
    return true;
  };
  ASSERT_TRUE(click_row("Packet Identifier"));
  EXPECT_TRUE(page.state().inspector_state.field);
  ASSERT_TRUE(click_row("Packet Identifier"));
  EXPECT_FALSE(page.state().inspector_state.field);

  // "Copy hex" puts the PUBLISH's bytes on the clipboard; "Open in Decoder ›" shows it there.
  page.state().selected = *sent;
  page.app.frame();
  // The expected text is built from the logged bytes of the packet with this number, not from
  // anything the page painted.
  const std::string hex = page.app.mqtt->read([&](const mqtt::engine::MqttSharedModel& m) {
    for (const auto& p : mqtt::engine::find_session_by_id(m.sessions, "e2e")->packets)
      if (p.number == *sent) return korv::hex_pairs_text(p.bytes);
    return std::string();
  });
  ASSERT_TRUE(page.app.click("Copy hex"));
  EXPECT_EQ(std::string(ImGui::GetClipboardText()), hex);
  ASSERT_TRUE(page.app.click("Open in Decoder \xE2\x80\xBA"));
  EXPECT_TRUE(page.app.frames_until([&] { return painted_with("MQTT 5 \xC2\xB7 PUBLISH"); }, 5s))
      << "the decoder page decodes the packet";
  // The previous click left the decoder page showing; the checks below read texts of the packets
  // page.
  page.app.h.app->queue(action::OpenTab{mqtt::ui::mqtt_page_key(PageKind::packets, "e2e")});
  page.app.frame();

  page.app.mqtt->send(mqtt::engine::cmd::HoldAcks{"e2e", true});
  // Gives the hold time to take effect before the message arrives, or its PUBLISH could be
  // acknowledged first.
  page.app.frames_for(200ms);
  page.broker_publish("bench/held", 1);
  std::optional<std::uint64_t> held;
  ASSERT_TRUE(page.app.frames_until([&] {
    held = page.newest([](const auto& p) { return p.packet_type == 3 && p.direction == korv::PacketDirection::received && p.qos == 1 && p.topic == "bench/held"; });
    return held.has_value();
  }));
  page.state().selected = *held;
  page.app.frame();
  page.app.frame();
  EXPECT_TRUE(page.app.shown("not acked"));
  // 65535 is the largest Receive Maximum, and what MQTT 5 assumes when none is given.
  EXPECT_TRUE(painted_with("of 65535 in flight")) << "the note names Receive Maximum 65535";
  page.app.mqtt->send(mqtt::engine::cmd::HoldAcks{"e2e", false});
  page.app.exit();
}

TEST(MqttPacketsLive, TheLogsLimitAndPauseThenFollow) {
  PacketsPage page;
  // QoS 0 has no acknowledgements, so each message is one packet. 5001 of them exceed the limit of
  // 5000 even without the connection's own packets.
  page.broker_publish("bench/load", 0, 5001);
  ASSERT_TRUE(page.app.frames_until([&] { return page.kept() == 5000; }, 60s)) << page.kept();
  // The wait above can end the moment the count first reaches 5000; these frames let later packets
  // in, and the label must still say 5,000.
  page.app.frames_for(300ms);
  EXPECT_TRUE(page.app.shown("5,000 kept \xC2\xB7 newest first"));

  page.state().group = mqtt::ui::PacketGroup::publish;
  // This topic leaves out the load messages, so the count shown is that of the later ones alone:
  // 3.
  page.state().topic = "bench/later";
  page.app.frame();
  page.broker_publish("bench/later", 0, 3);
  ASSERT_TRUE(page.app.frames_until([&] { return page.app.shown("3"); }));
  page.state().paused_at = page.app.mqtt->read([](const mqtt::engine::MqttSharedModel& m) {
    return mqtt::engine::find_session_by_id(m.sessions, "e2e")->packet_counter;
  });
  page.broker_publish("bench/later", 0, 2);
  // A fixed time, since the check is that nothing changes and there is no condition to wait for.
  page.app.frames_for(500ms);
  EXPECT_TRUE(page.app.shown("paused"));
  EXPECT_TRUE(page.app.shown("3")) << "the count before \"packets\" stays";
  EXPECT_TRUE(page.app.shown("Follow"));
  // Lifts the pause in the state; the Follow button itself is clicked in the next test. The count
  // goes from 3 to 3 + 2 = 5.
  page.state().paused_at.reset();
  page.app.frame();
  page.app.frame();
  EXPECT_TRUE(page.app.shown("5")) << "Follow brings the new packets in";
  EXPECT_FALSE(page.app.shown("paused"));
  page.app.exit();
}

TEST(MqttPacketsLive, TheToolbarsButtonsSetTheFiltersAndThePause) {
  PacketsPage page;
  page.broker_publish("bench/a", 0, 2);
  ASSERT_TRUE(page.app.frames_until([&] { return page.newest([](const auto& p) { return p.packet_type == 3; }).has_value(); }));
  page.app.frames_for(200ms);

  ASSERT_TRUE(page.app.click("Pause"));
  const auto counter = page.app.mqtt->read([](const mqtt::engine::MqttSharedModel& m) {
    return mqtt::engine::find_session_by_id(m.sessions, "e2e")->packet_counter;
  });
  ASSERT_TRUE(page.state().paused_at);
  // The counter is read after the click, and packets may be logged in between, so the pause may
  // lie below it but not above.
  EXPECT_LE(*page.state().paused_at, counter);
  EXPECT_TRUE(page.app.frames_until([&] { return page.app.shown("paused") && page.app.shown("Follow"); }));
  EXPECT_FALSE(page.app.shown("Pause"));
  ASSERT_TRUE(page.app.click("Follow"));
  EXPECT_FALSE(page.state().paused_at);
  EXPECT_TRUE(page.app.frames_until([&] { return !page.app.shown("paused") && page.app.shown("Pause"); }));

  ASSERT_TRUE(page.app.click("Problems only"));
  EXPECT_TRUE(page.state().problems_only);
  EXPECT_TRUE(page.app.frames_until([&] { return page.app.shown("No packets match"); })) << "no packet of this session is a problem";
  // The same button switches the filter off again; left on, it would hide the packets from the
  // steps below.
  ASSERT_TRUE(page.app.click("Problems only"));
  EXPECT_FALSE(page.state().problems_only);

  ASSERT_TRUE(page.app.click("PUBLISH"));
  EXPECT_EQ(page.state().group, mqtt::ui::PacketGroup::publish);
  page.state().topic = "bench/a";
  page.app.frame();
  // Waits until the topic filter is painted, so that its chip is there to click.
  EXPECT_TRUE(page.app.frames_until([&] { return page.app.shown("on bench/a"); }));
  ASSERT_TRUE(page.app.click("bench/a"));
  EXPECT_FALSE(page.state().topic) << "the topic's chip removes the topic filter";
  page.app.exit();
}

}  // namespace
