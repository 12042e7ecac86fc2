// Headless 1440 x 900 frames of the MQTT packets page (NewFrame and Render, the font atlas
// built, no GL): over a session record of 5,000 packets (the log's limit, mixed types, a
// topic prefix filter that keeps half of them) and over one of 50, two seconds each. Prints
// both frame times, packets_frame_ratio (the 50-packet frame time over the 5,000-packet one;
// the full log should cost at most 1.5 times the small one) and last `ratio R`. It judges no
// time.
//
//   mqtt_packets_frame [--smoke]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "mqtt/engine/records.hpp"
#include "vantry/headless.hpp"
#include "views/packets/packets_view.hpp"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::uint8_t> publish(const std::string& topic) {
  std::vector<std::uint8_t> body{static_cast<std::uint8_t>(topic.size() >> 8), static_cast<std::uint8_t>(topic.size())};
  body.insert(body.end(), topic.begin(), topic.end());
  body.insert(body.end(), {0x00, 0x01, 0x00, '2', '1', '.', '5'});
  std::vector<std::uint8_t> out{0x32, static_cast<std::uint8_t>(body.size())};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

mqtt::engine::MqttSessionRecord session_of(std::size_t count) {
  mqtt::engine::MqttSessionRecord s;
  s.conn = "bench";
  s.phase.tag = mqtt::engine::PhaseTag::Connected;
  for (std::size_t i = 1; i <= count; ++i) {
    mqtt::engine::RecordedPacket p;
    p.number = i;
    p.time_ms = 1'700'000'000'000 + i * 7;
    switch (i % 4) {
      case 0:
      case 1: {
        const std::string topic = fmt::format("{}/line-{}/sensor/{}", i % 2 ? "plant" : "other", i % 7, i % 13);
        p.packet_type = 3;
        p.topic = topic;
        p.bytes = publish(topic);
        p.qos = 1;
        p.packet_id = static_cast<std::uint16_t>(i);
        p.direction = korv::PacketDirection::received;
        break;
      }
      case 2:
        p.packet_type = 4;
        p.bytes = {0x40, 0x02, 0x00, 0x01};
        p.packet_id = 1;
        p.code = 0;
        p.direction = korv::PacketDirection::sent;
        p.topic = i % 8 == 2 ? std::optional<std::string>("plant/ack") : std::nullopt;
        break;
      default:
        p.packet_type = 12;
        p.bytes = {0xC0, 0x00};
        p.summary = "PINGREQ";
        p.direction = korv::PacketDirection::sent;
        p.topic = "plant/ping";
        break;
    }
    s.packets.push_back(std::move(p));
  }
  s.packet_counter = count;
  return s;
}

double frame_ms(vantry::HeadlessUi& ui, const mqtt::engine::MqttSessionRecord& session, double seconds) {
  mqtt::ui::MqttProfile profile;
  profile.id = "bench";
  profile.name = "Bench";
  mqtt::ui::PacketsViewState state;
  state.topic = "plant/";
  std::vector<mqtt::ui::MqttUiRequest> actions;
  const auto body = [&] {
    mqtt::ui::MqttViewContext ctx{profile, actions, &session, 1'700'000'000'000};
    mqtt::ui::mqtt_packets_view(ctx, state);
  };
  for (int i = 0; i < 3; ++i) ui.frame(body, false);
  std::size_t frames = 0;
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  while (Clock::now() < end || frames < 3) {
    ui.frame(body, false);
    ++frames;
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / static_cast<double>(frames);
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
  const double seconds = smoke ? 0.05 : 2.0;
  vantry::HeadlessUi ui({1440, 900});
  const auto full = session_of(5000);
  const auto small = session_of(50);
  const double full_ms = frame_ms(ui, full, seconds);
  const double small_ms = frame_ms(ui, small, seconds);
  const double ratio = small_ms / full_ms;
  std::printf("packets_frame_5000_ms %.4f\n", full_ms);
  std::printf("packets_frame_50_ms %.4f\n", small_ms);
  std::printf("packets_frame_ratio %.3f\n", ratio);
  std::printf("ratio %.3f\n", ratio);
  return 0;
}
