// Headless 1440 x 900 frames of the MQTT topics page (NewFrame and Render, the font atlas
// built, no GL), measured with Google Benchmark in one run: the page over 100,000 topics, over
// 10,000 (the engine's default cap) and over 100, the inspector's Hex view of a 1 MiB payload
// and of a 100-byte one, and its Text and Decoded views of an 8 MiB text payload (base64 lines,
// as the session keeps it: its start, the rest counted) and of a 100-byte one. Prints
// topics_ratio (10,000 topics over 100), topics_100k_ratio (100,000 topics over 10,000),
// hex_ratio (1 MiB over 100 bytes), text_8mib_ms and decoded_8mib_ms (the 8 MiB payload's
// frame times), text_ratio (the slower 8 MiB view over the 100-byte Text view) and last
// "ratio R" with R the largest of topics_ratio, topics_100k_ratio and hex_ratio, each of
// which should stay at or below 1.5; it judges no time.
//
//   mqtt_topics_frame [--smoke] [google benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fastest_runs.hpp"

#include "mqtt/engine/records.hpp"
#include "vantry/headless.hpp"
#include "views/topics/topics_view.hpp"

namespace {

constexpr std::int64_t now = 1'700'000'100'000;

vantry::HeadlessUi& ui() {
  static vantry::HeadlessUi headless({1440, 900});
  return headless;
}

mqtt::engine::TopicEntry topic(std::string name, std::string payload) {
  mqtt::engine::TopicEntry t;
  t.name = std::move(name);
  mqtt::engine::LastMessage last;
  last.payload.assign(payload.begin(), payload.end());
  last.time_ms = now - 1'500;
  last.qos = 1;
  t.last = std::move(last);
  for (int i = 0; i < 15; ++i) t.arrivals.push_back(now - 29'000 + i * 2'000);
  t.messages = 15;
  return t;
}

mqtt::engine::MqttSessionRecord topics_session(std::size_t count) {
  mqtt::engine::MqttSessionRecord s;
  s.conn = "bench";
  s.phase.tag = mqtt::engine::PhaseTag::Connected;
  for (std::size_t i = 0; i < count; ++i) {
    auto t = topic(fmt::format("plant/line-{}/sensor-{:05}", i % 17, i), fmt::format("{{\"ts\":1700000000000,\"v\":{}}}", i));
    std::string name = t.name;
    s.topics.emplace(std::move(name), std::move(t));
  }
  return s;
}

mqtt::engine::MqttSessionRecord payload_session(std::size_t bytes) {
  mqtt::engine::MqttSessionRecord s;
  s.conn = "bench";
  s.phase.tag = mqtt::engine::PhaseTag::Connected;
  std::string payload(bytes, '\0');
  for (std::size_t i = 0; i < bytes; ++i) payload[i] = static_cast<char>(0x80 | (i & 0x7F));
  s.topics.emplace("plant/blob", topic("plant/blob", std::move(payload)));
  return s;
}

// A text payload of `bytes` as base64 lines of 76 characters, kept as the session keeps it.
mqtt::engine::MqttSessionRecord text_session(std::size_t bytes) {
  mqtt::engine::MqttSessionRecord s;
  s.conn = "bench";
  s.phase.tag = mqtt::engine::PhaseTag::Connected;
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string payload;
  payload.reserve(bytes);
  std::uint32_t x = 2463534242u;
  while (payload.size() < bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    payload += (payload.size() % 77 == 76) ? '\n' : alphabet[x % 64];
  }
  auto t = topic("plant/blob", std::string());
  const std::size_t kept = std::min(bytes, mqtt::engine::topic_payload_kept);
  t.last->payload.assign(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(kept));
  t.last->cut = bytes - kept;
  s.topics.emplace("plant/blob", std::move(t));
  return s;
}

void page_case(benchmark::State& state, const mqtt::engine::MqttSessionRecord* session, mqtt::ui::PayloadView view) {
  mqtt::ui::MqttProfile profile;
  profile.id = "bench";
  profile.name = "Bench";
  mqtt::ui::TopicsPageState page;
  page.payload_view = view;
  std::vector<mqtt::ui::MqttUiRequest> actions;
  const std::vector<mqtt::ui::MqttTopicMap> maps;
  const auto body = [&] {
    mqtt::ui::MqttViewContext ctx{profile, actions, session, now};
    mqtt::ui::mqtt_topics_view(ctx, page, maps);
  };
  for (int i = 0; i < 3; ++i) ui().frame(body, false);
  for (auto _ : state) ui().frame(body, false);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args = bench_frames::benchmark_args(argc, argv, "8");
  int n = static_cast<int>(args.size());
  const auto most = topics_session(100'000);
  const auto many = topics_session(10'000);
  const auto few = topics_session(100);
  const auto big = payload_session(1 << 20);
  const auto small = payload_session(100);
  const auto text_big = text_session(8 << 20);
  const auto text_small = text_session(100);
  using View = mqtt::ui::PayloadView;
  benchmark::RegisterBenchmark("a_topics_100000", page_case, &most, View::decoded)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("a_topics_10000", page_case, &many, View::decoded)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("b_topics_100", page_case, &few, View::decoded)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("c_hex_1mib", page_case, &big, View::hex)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("d_hex_100b", page_case, &small, View::hex)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("e_text_8mib", page_case, &text_big, View::text)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("f_decoded_8mib", page_case, &text_big, View::decoded)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("g_text_100b", page_case, &text_small, View::text)->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&n, args.data());
  bench_frames::FastestRuns rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  auto& t = rep.ns_per_frame;
  const bool all = t.count("a_topics_100000") && t.count("a_topics_10000") && t.count("b_topics_100") && t.count("c_hex_1mib") && t.count("d_hex_100b") &&
                   t.count("e_text_8mib") && t.count("f_decoded_8mib") && t.count("g_text_100b");
  if (all) {
    const double topics = t["a_topics_10000"] / t["b_topics_100"];
    const double most_topics = t["a_topics_100000"] / t["a_topics_10000"];
    const double hex = t["c_hex_1mib"] / t["d_hex_100b"];
    const double text = std::max(t["e_text_8mib"], t["f_decoded_8mib"]) / t["g_text_100b"];
    std::printf("topics_ratio %.3f\n", topics);
    std::printf("topics_100k_ratio %.3f\n", most_topics);
    std::printf("hex_ratio %.3f\n", hex);
    std::printf("text_8mib_ms %.3f\n", t["e_text_8mib"] / 1e3);
    std::printf("decoded_8mib_ms %.3f\n", t["f_decoded_8mib"] / 1e3);
    std::printf("text_ratio %.3f\n", text);
    std::printf("ratio %.3f\n", std::max({topics, most_topics, hex}));
  }
  benchmark::Shutdown();
  return 0;
}
