// The simulated JSON sensors: their value model against its oracle, their periods, and what
// a subscriber sees of them on mqtt-sim-serve, through a restart too.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <thread>

#include "harness/sim_serve.hpp"
#include "korv_test/process.hpp"
#include "sim/json_publishers.hpp"

using namespace mqtt::engine::sim;
using namespace std::chrono_literals;

namespace {

// A newline at the end of the text does not add an empty last line, so the number of lines equals
// the number of messages printed.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Runs a separate Python computation of the same sequence. If the script fails, its error output
// is shown and the comparison in the caller fails as well.
std::vector<std::string> oracle(int index, int count) {
  auto r = korv_test::run_capture({"/usr/bin/python3", std::string(KORVEL_SOURCE_DIR) + "/tests/peers/json_pub_oracle.py",
                                   std::to_string(index), std::to_string(count)});
  EXPECT_EQ(r.status.code, 0) << r.err;
  return lines_of(r.out);
}

// Starts from a fresh model, so the first payload is the first of the sequence, as in the oracle's
// output.
std::vector<std::string> model_payloads(std::uint8_t index, int count) {
  JsonPublisherModel m(index);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(m.next_payload());
  return out;
}

// Whether `run` is `sequence` from some position on.
bool consecutive_in(const std::vector<std::string>& run, const std::vector<std::string>& sequence) {
  // An empty run would match everywhere. Refusing it makes a sensor that sent nothing fail the
  // test.
  if (run.empty()) return false;
  // The bound stops where the run no longer fits, so a run longer than the sequence never matches.
  // For example, {b, c} is found in {a, b, c} at position 1, while {a, c} is not found, so a
  // missing message shows up.
  for (std::size_t i = 0; i + run.size() <= sequence.size(); ++i)
    if (std::equal(run.begin(), run.end(), sequence.begin() + static_cast<std::ptrdiff_t>(i))) return true;
  return false;
}

korv_test::RunResult subscribe(int port, std::vector<std::string> args, std::chrono::milliseconds timeout = 30s) {
  std::vector<std::string> argv = {"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(port), "-V", "mqttv5"};
  argv.insert(argv.end(), args.begin(), args.end());
  return korv_test::run_capture(argv, {}, timeout);
}

}  // namespace

TEST(MqttSimJsonPublishers, ValueModel) {
  JsonPublisherModel temperature(1), flow(2);
  std::vector<double> t, f;
  // The two models are advanced in turn, which would change the values if they shared any state.
  for (int i = 0; i < 5; ++i) {
    t.push_back(temperature.next_value());
    f.push_back(flow.next_value());
  }
  EXPECT_EQ(t, (std::vector<double>{21.48, 21.46, 21.56, 21.56, 21.65}));
  EXPECT_EQ(f, (std::vector<double>{12.76, 12.58, 12.48, 12.72, 12.64}));
  // The literal is split before the C, because C is a hex digit and would otherwise be read as
  // part of the escape.
  EXPECT_EQ(JsonPublisherModel(1).next_payload(), "{\"t\":21.48,\"unit\":\"\xC2\xB0" "C\"}");
  EXPECT_EQ(JsonPublisherModel(2).next_payload(), "{\"lpm\":12.76}");
  // Whole numbers are written without a decimal point, and values JSON cannot express become null.
  for (auto [v, text] : std::vector<std::pair<double, std::string>>{{21.0, "21"}, {21.5, "21.5"}, {12.31, "12.31"}, {0.1, "0.1"}, {-3.0, "-3"}, {NAN, "null"}, {-INFINITY, "null"}})
    EXPECT_EQ(json_number_text(v), text);
  // The whole sequence as the oracle computes it from the formulas alone.
  EXPECT_EQ(model_payloads(1, 3000), oracle(1, 3000));
  EXPECT_EQ(model_payloads(2, 3000), oracle(2, 3000));
}

TEST(MqttSimJsonPublishers, Periods) {
  struct Case {
    double scale;
    std::uint64_t temperature, flow;
  };
  // The scale is held at 0.01 or above, so zero, negative and NaN scales give the same 20 and 50
  // ms as 0.01. Fractions of a millisecond are cut off: 2000 times 0.0123 is 24.6 and gives 24.
  for (const Case& c : std::vector<Case>{{0.01, 20, 50}, {0, 20, 50}, {0.001, 20, 50}, {-1, 20, 50}, {2, 4000, 10000}, {1, 2000, 5000},
                                         {0.5, 1000, 2500}, {0.0123, 24, 61}, {std::nan(""), 20, 50}}) {
    EXPECT_EQ(sim_period_ms(2000, c.scale), c.temperature) << c.scale;
    EXPECT_EQ(sim_period_ms(5000, c.scale), c.flow) << c.scale;
  }
}

TEST(MqttSimJsonPublishers, WhatASubscriberSees) {
  korv_test::SimServe broker({"--clients", "--interval-scale", "0.01"});
  ASSERT_TRUE(broker.ready());
  // The 40 messages are shared by both topics. With periods of 20 and 50 ms about 28 of them are
  // temperatures and 11 flows; the lower bounds further down leave room for an uneven start.
  auto sub = subscribe(broker.port(), {"-t", "bench/sensors/#", "-q", "1", "-C", "40", "-F", "%t %q %F %C %p"});
  ASSERT_EQ(sub.status.code, 0) << sub.err;
  std::vector<std::string> temperatures, flows;
  for (const auto& line : lines_of(sub.out)) {
    // The space after the topic makes sure the whole topic matched and not just its beginning.
    if (line.starts_with("bench/sensors/temp-1 ")) {
      EXPECT_TRUE(line.starts_with("bench/sensors/temp-1 1   {")) << line;  // QoS 1, no properties
      temperatures.push_back(line.substr(line.find('{')));
    } else if (line.starts_with("bench/sensors/flow ")) {
      EXPECT_TRUE(line.starts_with("bench/sensors/flow 0 1 application/json {")) << line;
      flows.push_back(line.substr(line.find('{')));
    } else {
      ADD_FAILURE() << line;
    }
  }
  EXPECT_EQ(temperatures.size() + flows.size(), 40u);
  EXPECT_GE(temperatures.size(), 20u);
  EXPECT_GE(flows.size(), 5u);
  // The subscriber joins at some unknown point of the sequence, so the oracle supplies far more
  // values than can have been sent by then.
  const auto t_seq = oracle(1, 20000), f_seq = oracle(2, 20000);
  EXPECT_TRUE(consecutive_in(temperatures, t_seq)) << temperatures.front();
  EXPECT_TRUE(consecutive_in(flows, f_seq)) << flows.front();

  const auto status = broker.status();
  std::vector<std::string> publishers;
  for (const auto& c : status["clients"])
    if (c["role"] == "JSON publisher") publishers.push_back(c["client_id"].get<std::string>() + " " + c["version"].get<std::string>());
  // Ties each sensor to its protocol version, which is why only the flow arrives with properties.
  EXPECT_EQ(publishers, (std::vector<std::string>{"json-pub-1 3.1.1", "json-pub-2 5.0"}));
}

TEST(MqttSimJsonPublishers, TheDefaultPeriodOfTheTemperature) {
  // No interval scale here, so the sensor runs at its normal period of 2 s.
  korv_test::SimServe broker({"--clients"});
  ASSERT_TRUE(broker.ready());
  // %U prints the time each message arrived as seconds with a fraction, so the difference of two
  // lines is the period.
  auto sub = subscribe(broker.port(), {"-t", "bench/sensors/temp-1", "-C", "2", "-F", "%U"});
  ASSERT_EQ(sub.status.code, 0) << sub.err;
  const auto times = lines_of(sub.out);
  ASSERT_EQ(times.size(), 2u);
  EXPECT_NEAR(std::stod(times[1]) - std::stod(times[0]), 2.0, 0.3);
}

TEST(MqttSimJsonPublishers, BothPublishAgainAfterARestart) {
  korv_test::SimServe broker({"--clients", "--interval-scale", "0.01", "--restart-delay-ms", "1800"});
  ASSERT_TRUE(broker.ready());
  // Waits until the simulated clients are connected. Otherwise the restart could come before their
  // first connection, and nothing would be shown about reconnecting.
  ASSERT_TRUE(korv_test::wait_until([&] { return broker.status()["clients"].size() == 3; }, 5s));
  ASSERT_EQ(broker.command("fault 4 on"), "ok");
  // The same 1800 ms as the restart delay given above, counted from the moment the command was
  // answered.
  const auto pause_end = std::chrono::steady_clock::now() + 1800ms;
  std::this_thread::sleep_until(pause_end + 50ms);
  // Every message of both topics from here on, for up to 3 s after the pause.
  auto sub = subscribe(broker.port(), {"-t", "bench/sensors/temp-1", "-t", "bench/sensors/flow", "-C", "60", "-W", "3", "-F", "%t"});
  // The subscriber ends after 60 messages or after 3 s, whichever comes first. Ending by time is
  // allowed, so its exit status is not checked, only that both topics appear.
  const auto lines = lines_of(sub.out);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "bench/sensors/temp-1"), lines.end()) << sub.err;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "bench/sensors/flow"), lines.end()) << sub.err;
  EXPECT_LE(std::chrono::steady_clock::now() - pause_end, 3500ms);
}
