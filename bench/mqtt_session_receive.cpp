// Receive rate of one MQTT engine session against mosquitto_sub, both subscribed to the same
// mosquitto on loopback while four mosquitto_pub publish N messages of 1,024-byte JSON. Runs
// QoS 0 and QoS 1, prints both rates, counts and ratios, and ends with "ratio R", R the
// smaller ratio. Judges nothing.
//
// mqtt_session_receive [--messages N]   (N for both runs; default 200,000 at QoS 0, 50,000 at QoS 1)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "korv_test/mosquitto.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "mqtt/engine/engine.hpp"

extern char** environ;

using namespace mqtt;
using namespace mqtt::engine;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint16_t receive_maximum = 100;

// A child with its standard input read from a file and its output discarded.
pid_t spawn_with_stdin(const std::vector<std::string>& argv, const std::string& input) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!input.empty()) posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::string message(std::size_t seq) {
  std::string m = fmt::format("{{\"seq\":{},\"temp\":{}.{},\"pad\":\"", seq, 20 + seq % 10, seq % 7);
  const std::size_t pad = 1024 - m.size() - 2;
  m.append(pad, 'x');
  m += "\"}";
  return m;
}

struct Run {
  double korvel_rate = 0, sub_rate = 0;
  std::uint64_t korvel_count = 0, sub_count = 0;
};

std::optional<Run> run(const korv_test::TempDir& dir, int qos, std::size_t n) {
  const auto folder = dir / fmt::format("q{}", qos);
  std::filesystem::create_directories(folder);
  korv_test::Mosquitto broker(folder, "allow_anonymous true\nmax_queued_messages 0\nmax_queued_bytes 0\nmax_inflight_messages 0\n");
  if (!broker.ready()) return std::nullopt;

  // Korvel's session, woken through its notifier.
  auto shared = std::make_shared<MqttSharedState>();
  std::mutex m;
  std::condition_variable cv;
  auto started = start_engine(
      shared,
      [&] {
        std::lock_guard lock(m);
        cv.notify_all();
      },
      std::make_shared<const MqttEngineLimits>());
  if (!started) return std::nullopt;
  MqttEngineHandle handle = std::move(*started);
  MqttSessionConfig config;
  config.name = config.client_id = "korvel-bench";
  config.host = "127.0.0.1";
  config.port = static_cast<std::uint16_t>(broker.port());
  config.receive_maximum = receive_maximum;
  SubOptions o;
  o.qos = static_cast<QoS>(qos);
  config.subscriptions.push_back(SubRequest{"bench/#", o, std::nullopt});
  handle.send(cmd::Connect{"b", config});

  const std::string port = std::to_string(broker.port());
  const std::string q = std::to_string(qos);
  const pid_t sub = spawn_with_stdin({"mosquitto_sub", "-h", "127.0.0.1", "-p", port, "-V", "5", "-q", q, "-C", std::to_string(n),
                                      "-t", "bench/#", "-i", "sub-bench", "-D", "connect", "receive-maximum",
                                      std::to_string(receive_maximum)},
                                     "");
  auto granted = [&] {
    return shared->read([](const MqttSharedModel& model) {
      const auto* r = find_record(model, "b");
      return r && !r->subscription_rows.empty() && r->subscription_rows[0].state == SubscriptionState::Granted;
    });
  };
  if (!korv_test::wait_until(granted, 10s) || !broker.wait_log("Sending SUBACK to sub-bench")) {
    ::kill(sub, SIGKILL);
    ::waitpid(sub, nullptr, 0);
    return std::nullopt;
  }

  // Four publishers, N messages in all.
  std::vector<std::string> inputs;
  for (int p = 0; p < 4; ++p) {
    const auto path = (folder / fmt::format("pub{}.txt", p)).string();
    std::ofstream out(path);
    for (std::size_t i = p; i < n; i += 4) out << message(i) << '\n';
    inputs.push_back(path);
  }
  const auto start = Clock::now();
  std::vector<pid_t> pubs;
  for (int p = 0; p < 4; ++p)
    pubs.push_back(spawn_with_stdin({"mosquitto_pub", "-h", "127.0.0.1", "-p", port, "-V", "5", "-q", q, "-l", "-t",
                                     fmt::format("bench/{}", p), "-i", fmt::format("pub-{}", p)},
                                    inputs[p]));

  Run r;
  std::optional<Clock::time_point> sub_end;
  std::optional<Clock::time_point> korvel_end;
  Clock::time_point korvel_last = start;
  std::uint64_t last_count = 0;
  for (;;) {
    {
      std::unique_lock lock(m);
      cv.wait_for(lock, 20ms);
    }
    const auto now = Clock::now();
    if (!sub_end) {
      int status = 0;
      if (::waitpid(sub, &status, WNOHANG) == sub) sub_end = now;
    }
    const std::uint64_t count = shared->read([](const MqttSharedModel& model) {
      const auto* rec = find_record(model, "b");
      return rec ? rec->received_publishes : 0;
    });
    if (count != last_count) {
      last_count = count;
      korvel_last = now;
    }
    if (!korvel_end && count >= n) korvel_end = now;
    const bool korvel_stalled = now - korvel_last > 3s;
    if ((korvel_end || korvel_stalled) && (sub_end || now - start > 120s)) break;
    if (now - start > 180s) break;
  }
  for (pid_t p : pubs) ::waitpid(p, nullptr, 0);
  if (!sub_end) {
    ::kill(sub, SIGTERM);
    ::waitpid(sub, nullptr, 0);
    sub_end = Clock::now();
    r.sub_count = 0;  // a shortfall: mosquitto_sub prints nothing we count
  } else {
    r.sub_count = n;
  }
  r.korvel_count = last_count;
  const double korvel_s = std::chrono::duration<double>((korvel_end ? *korvel_end : korvel_last) - start).count();
  const double sub_s = std::chrono::duration<double>(*sub_end - start).count();
  r.korvel_rate = korvel_s > 0 ? static_cast<double>(r.korvel_count) / korvel_s : 0;
  r.sub_rate = sub_s > 0 ? static_cast<double>(r.sub_count) / sub_s : 0;
  handle.stop();
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::size_t> messages;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--messages") messages = std::stoul(argv[i + 1]);
  korv_test::TempDir dir("mqtt-session-receive");
  double worst = -1;
  for (int qos : {0, 1}) {
    const std::size_t n = messages.value_or(qos == 0 ? 200'000 : 50'000);
    auto r = run(dir, qos, n);
    if (!r) {
      std::printf("QoS %d: the broker or a subscriber did not start\n", qos);
      worst = 0;
      continue;
    }
    const double ratio = r->sub_rate > 0 ? r->korvel_rate / r->sub_rate : 0;
    std::printf("QoS %d, %zu messages of 1024 bytes\n", qos, n);
    std::printf("  korvel engine:  %10.0f msg/s  (%llu received)\n", r->korvel_rate, static_cast<unsigned long long>(r->korvel_count));
    std::printf("  mosquitto_sub:  %10.0f msg/s  (%llu received)\n", r->sub_rate, static_cast<unsigned long long>(r->sub_count));
    if (r->korvel_count < n) std::printf("  the broker dropped %zu messages to the engine\n", static_cast<std::size_t>(n - r->korvel_count));
    std::printf("  ratio korvel / mosquitto_sub: %.2f\n", ratio);
    worst = worst < 0 ? ratio : std::min(worst, ratio);
  }
  std::printf("ratio %.2f\n", worst < 0 ? 0 : worst);
  return 0;
}
