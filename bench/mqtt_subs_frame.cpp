// Headless 1440 x 900 frames of the MQTT subscriptions page (NewFrame and Render, the font
// atlas built, no GL) over a session record of 20 subscriptions (plain, wildcard, shared and
// $SYS filters) and 10,000 topics (the engine's limit) of 200 arrivals each, for two seconds;
// in the same run libmosquitto's mosquitto_topic_matches_sub over the same 200,000 (filter,
// topic) pairs. Every frame matches every subscription against the whole table, as the page
// does. Prints both times, subs_frame_ratio (the libmosquitto time over the frame time; a
// whole frame should cost at most twice the bare matching in C) and last `ratio R`. It judges
// no time.
//
//   mqtt_subs_frame [--smoke]
#include <mosquitto.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "mqtt/engine/records.hpp"
#include "mqtt/topic.hpp"
#include "vantry/headless.hpp"
#include "views/subscriptions/subscriptions_view.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::int64_t now_ms = 1'700'000'000'000;

const std::vector<std::string>& filters() {
  static const std::vector<std::string> list{
      "plant/line-3/cell-07/temperature", "plant/line-1/#",        "plant/+/cell-02/+",        "plant/+/+/pressure",
      "#",                                "$SYS/#",                "$SYS/broker/clients/+",    "$share/g1/plant/line-2/#",
      "$share/g2/plant/+/cell-09/+",      "plant/line-4/cell-11/+", "+/line-0/#",              "plant/line-5/+/flow",
      "plant/#",                          "$share/g3/#",           "plant/line-6/cell-00/vibration", "+/+/+/temperature",
      "plant/line-7/cell-1+/x",           "other/#",               "plant/line-8/cell-05/#",   "$SYS/broker/load/+/+",
  };
  return list;
}

// The mean time of `run` in milliseconds, run for `seconds` and at least three times.
template <class F>
double average_ms(double seconds, F&& run) {
  std::size_t runs = 0;
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  while (Clock::now() < end || runs < 3) {
    run();
    ++runs;
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / static_cast<double>(runs);
}

mqtt::engine::MqttSessionRecord session_record() {
  mqtt::engine::MqttSessionRecord s;
  s.conn = "bench";
  s.phase.tag = mqtt::engine::PhaseTag::Connected;
  std::uint32_t id = 1;
  for (const auto& f : filters()) {
    mqtt::engine::SubscriptionRow row;
    row.filter = f;
    row.identifier = id++;
    row.options.qos = mqtt::QoS::AtLeastOnce;
    row.state = mqtt::engine::SubscriptionState::Granted;
    row.code = 1;
    s.subscription_rows.push_back(std::move(row));
  }
  static const char* measures[] = {"temperature", "pressure", "flow", "vibration", "level"};
  std::vector<std::string> names;
  for (int line = 0; line < 10; ++line)
    for (int cell = 0; cell < 39; ++cell)
      for (const char* m : measures) names.push_back(fmt::format("plant/line-{}/cell-{:02}/{}", line, cell, m));
  for (int i = 0; names.size() < 9'900; ++i) names.push_back(fmt::format("other/device-{}/value", i));
  for (int i = 0; names.size() < 10'000; ++i) names.push_back(fmt::format("$SYS/broker/load/messages/{}", i));
  for (std::size_t t = 0; t < names.size(); ++t) {
    auto& e = s.topics[names[t]];
    e.name = names[t];
    for (int a = 0; a < 200; ++a) e.arrivals.push_back(now_ms - 120'000 + a * 500 + static_cast<std::int64_t>(t % 500));
    e.messages = 200;
  }
  return s;
}

double frame_ms(vantry::HeadlessUi& ui, const mqtt::engine::MqttSessionRecord& session, double seconds) {
  mqtt::ui::MqttProfile profile;
  profile.id = "bench";
  profile.name = "Bench";
  mqtt::ui::SubscriptionsViewState state;
  std::vector<mqtt::ui::MqttUiRequest> actions;
  const auto body = [&] {
    mqtt::ui::MqttViewContext ctx{profile, actions, &session, now_ms};
    mqtt::ui::subscriptions_view(ctx, state);
    actions.clear();
  };
  for (int i = 0; i < 3; ++i) ui.frame(body, false);
  return average_ms(seconds, [&] { ui.frame(body, false); });
}

// One pass of libmosquitto's matcher over every (filter, topic) pair; a shared subscription
// is matched by the filter after its group, as the page matches it.
double mosquitto_ms(const mqtt::engine::MqttSessionRecord& session, double seconds, std::size_t& matched) {
  std::vector<std::string> cut;
  for (const auto& f : filters()) {
    const auto parts = mqtt::validate_topic_filter(f);
    cut.push_back(parts ? std::string(parts->filter) : f);
  }
  std::vector<const char*> topics;
  for (const auto& [name, entry] : session.topics) topics.push_back(name.c_str());
  return average_ms(seconds, [&] {
    matched = 0;
    for (const auto& f : cut)
      for (const char* t : topics) {
        bool result = false;
        if (mosquitto_topic_matches_sub(f.c_str(), t, &result) == MOSQ_ERR_SUCCESS && result) ++matched;
      }
  });
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
  const double seconds = smoke ? 0.05 : 2.0;
  mosquitto_lib_init();
  const auto session = session_record();
  vantry::HeadlessUi ui({1440, 900});
  const double frame = frame_ms(ui, session, seconds);
  std::size_t matched = 0;
  const double mosq = mosquitto_ms(session, seconds, matched);
  mosquitto_lib_cleanup();
  const double ratio = mosq / frame;
  std::printf("subs_frame_topics %zu\n", session.topics.size());
  std::printf("subs_frame_pairs_matched %zu\n", matched);
  std::printf("subs_frame_ms %.4f\n", frame);
  std::printf("subs_mosquitto_match_ms %.4f\n", mosq);
  std::printf("subs_frame_ratio %.3f\n", ratio);
  std::printf("ratio %.3f\n", ratio);
  return 0;
}
