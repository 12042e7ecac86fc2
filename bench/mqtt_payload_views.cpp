// Headless 1440 x 900 frames (NewFrame and Render, the font atlas built, no GL) of the three
// MQTT views that show a whole packet or payload, over an 8 MiB text payload (base64 lines of
// 76 characters) and over a 100-byte one, measured with Google Benchmark in one run: the
// packets page with that PUBLISH selected in its inspector, the decoder page on the same
// packet's bytes, and the publish dialog with that payload typed. Prints each view's frame
// time at both sizes, <view>_ratio (8 MiB over 100 bytes) and last "ratio R" with R the
// largest of the three ratios; it judges no time.
//
//   mqtt_payload_views [--smoke] [google benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fastest_runs.hpp"

#include "views/decoder/decode_view.hpp"
#include "dialogs/publish/publish.hpp"
#include "mqtt/engine/records.hpp"
#include "vantry/headless.hpp"
#include "views/packets/packets_view.hpp"

namespace {

constexpr std::int64_t now = 1'700'000'100'000;
const std::string topic_name = "plant/blob";

vantry::HeadlessUi& ui() {
  static vantry::HeadlessUi headless({1440, 900});
  return headless;
}

std::string base64_lines(std::size_t bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve(bytes);
  std::uint32_t x = 2463534242u;
  while (text.size() < bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    text += (text.size() % 77 == 76) ? '\n' : alphabet[x % 64];
  }
  return text;
}

// An MQTT 5.0 PUBLISH at QoS 0 with no properties carrying `payload`.
std::vector<std::uint8_t> publish_packet(const std::string& payload) {
  std::vector<std::uint8_t> body{static_cast<std::uint8_t>(topic_name.size() >> 8), static_cast<std::uint8_t>(topic_name.size())};
  body.insert(body.end(), topic_name.begin(), topic_name.end());
  body.push_back(0x00);
  body.insert(body.end(), payload.begin(), payload.end());
  std::vector<std::uint8_t> out{0x30};
  for (std::size_t n = body.size();;) {
    const auto digit = static_cast<std::uint8_t>(n & 0x7F);
    n >>= 7;
    out.push_back(n ? static_cast<std::uint8_t>(digit | 0x80) : digit);
    if (!n) break;
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

struct Case {
  std::string payload;
  std::vector<std::uint8_t> packet;
  mqtt::engine::MqttSessionRecord session;
};

Case case_of(std::size_t bytes) {
  Case c;
  c.payload = base64_lines(bytes);
  c.packet = publish_packet(c.payload);
  c.session.conn = "bench";
  c.session.phase.tag = mqtt::engine::PhaseTag::Connected;
  mqtt::engine::RecordedPacket p;
  p.number = 1;
  p.time_ms = now - 1'000;
  p.packet_type = 3;
  p.topic = topic_name;
  p.bytes = c.packet;
  p.qos = 0;
  p.version = mqtt::MqttVersion::V5;
  c.session.packets.push_back(std::move(p));
  c.session.packet_counter = 1;
  return c;
}

mqtt::ui::MqttProfile bench_profile() {
  mqtt::ui::MqttProfile profile;
  profile.id = "bench";
  profile.name = "Bench";
  return profile;
}

template <class Body>
void run_frames(benchmark::State& state, const Body& body) {
  for (int i = 0; i < 3; ++i) ui().frame(body, false);
  for (auto _ : state) ui().frame(body, false);
}

void packets_case(benchmark::State& state, const Case* c) {
  const auto profile = bench_profile();
  mqtt::ui::PacketsViewState page;
  page.selected = 1;
  std::vector<mqtt::ui::MqttUiRequest> actions;
  run_frames(state, [&] {
    mqtt::ui::MqttViewContext ctx{profile, actions, &c->session, now};
    mqtt::ui::mqtt_packets_view(ctx, page);
    actions.clear();
  });
}

void decoder_case(benchmark::State& state, const Case* c) {
  std::optional<std::size_t> selection;
  run_frames(state, [&] { mqtt::ui::mqtt_decode_view("mqtt5", c->packet, selection); });
}

void publish_case(benchmark::State& state, const Case* c) {
  const auto profile = bench_profile();
  mqtt::ui::PublishDialogState dialog;
  dialog.connection = "bench";
  dialog.topic = topic_name;
  dialog.payload = c->payload;
  run_frames(state, [&] { mqtt::ui::publish_dialog(dialog, profile, &c->session, now, 1); });
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args = bench_frames::benchmark_args(argc, argv, "6");
  int n = static_cast<int>(args.size());
  const Case big = case_of(8 << 20);
  const Case small = case_of(100);
  const auto add = [](const char* name, void (*fn)(benchmark::State&, const Case*), const Case* c) {
    benchmark::RegisterBenchmark(name, fn, c)->Unit(benchmark::kMicrosecond);
  };
  add("packets_8mib", packets_case, &big);
  add("packets_100b", packets_case, &small);
  add("decoder_8mib", decoder_case, &big);
  add("decoder_100b", decoder_case, &small);
  add("publish_8mib", publish_case, &big);
  add("publish_100b", publish_case, &small);
  benchmark::Initialize(&n, args.data());
  bench_frames::FastestRuns rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  auto& t = rep.ns_per_frame;
  double largest = 0;
  bool all = true;
  for (const char* view : {"packets", "decoder", "publish"}) {
    const std::string a = fmt::format("{}_8mib", view), b = fmt::format("{}_100b", view);
    if (!t.count(a) || !t.count(b)) {
      all = false;
      continue;
    }
    const double r = t[a] / t[b];
    std::printf("%s_100b_ms %.3f\n", view, t[b] / 1e3);
    std::printf("%s_8mib_ms %.3f\n", view, t[a] / 1e3);
    std::printf("%s_ratio %.3f\n", view, r);
    largest = std::max(largest, r);
  }
  if (all) std::printf("ratio %.3f\n", largest);
  benchmark::Shutdown();
  return 0;
}
