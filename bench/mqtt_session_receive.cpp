// Receive rate of one MQTT engine session against mosquitto_sub, both subscribed to the same
// mosquitto on loopback while four mosquitto_pub publish N messages of 1,024-byte JSON. Runs
// QoS 0 and QoS 1, prints both rates, counts and ratios, and ends with "ratio R", R the
// smaller ratio. Judges nothing.
//
// Beside the rates: the engine thread's CPU time per message (`cpu_us_per_message`), split into
// its program and kernel shares, that of mosquitto_sub with the same split, their ratio, the
// broker's CPU share over the run (near 1, the broker sets the pace of both subscribers), and
// as the floor the same stream read from a loopback socket and decoded by mqtt-core alone
// (`decode_only_us_per_message`). The engine's record is checked at the end:
// every message counted in the topic table, and what the window keeps of each topic (the
// packet log, the value history, the last message) in publishing order.
//
// mqtt_session_receive [--messages N] [--qos 0|1]   (N for both runs; default 200,000 at QoS 0,
//                                                   50,000 at QoS 1; --qos runs one of them)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "korv_test/mosquitto.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "mqtt/decode.hpp"
#include "mqtt/encode.hpp"
#include "mqtt/engine/engine.hpp"
#include "mqtt/engine/shared.hpp"
#include "process_stats.hpp"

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

// The seq member a message starts with; none when the bytes hold none.
std::optional<std::uint64_t> seq_of(std::string_view bytes) {
  const auto at = bytes.find("{\"seq\":");
  if (at == std::string_view::npos) return std::nullopt;
  std::uint64_t v = 0;
  const char* from = bytes.data() + at + 7;
  if (std::from_chars(from, bytes.data() + bytes.size(), v).ec != std::errc()) return std::nullopt;
  return v;
}

// A thread's or process's CPU time, program (user) and kernel apart, in seconds.
struct CpuSplit {
  double user = 0, kernel = 0;
  double total() const { return user + kernel; }
  CpuSplit operator-(const CpuSplit& o) const { return {user - o.user, kernel - o.kernel}; }
};

// The engine thread's: the total from its scheduler clock (to the nanosecond), shared out as
// its tick counts of program and kernel time share it.
std::optional<CpuSplit> engine_thread_cpu() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm = bench_procs::read_text(task.path() / "comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (comm != "mqtt-engine") continue;
    const std::string stat = bench_procs::read_text(task.path() / "stat");
    const auto close_paren = stat.rfind(')');
    std::istringstream schedstat(bench_procs::read_text(task.path() / "schedstat"));
    double on_cpu_ns = 0;
    if (close_paren == std::string::npos || close_paren + 2 > stat.size() || !(schedstat >> on_cpu_ns)) return std::nullopt;
    // After the name: the state, ten fields, then the program and kernel ticks.
    double utime = 0, stime = 0;
    if (std::sscanf(stat.c_str() + close_paren + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lf %lf", &utime,
                    &stime) != 2)
      return std::nullopt;
    const double total = on_cpu_ns / 1e9;
    const double user_share = utime + stime > 0 ? utime / (utime + stime) : 1.0;
    return CpuSplit{total * user_share, total * (1 - user_share)};
  }
  return std::nullopt;
}

double own_thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The first of publisher p's messages is seq p, each next one 4 further.
std::size_t published_by(std::size_t p, std::size_t n) { return n > p ? (n - p + 3) / 4 : 0; }

// What the engine's record holds of the run, checked against what was published: an empty
// text when every message is counted and what is kept of each topic is in publishing order.
std::string check_record(const MqttSharedState& shared, std::size_t n) {
  return shared.read([&](const MqttSharedModel& model) -> std::string {
    const auto* r = find_record(model, "b");
    if (!r) return "no record";
    if (r->received_publishes != n) return fmt::format("{} publishes counted", r->received_publishes);
    std::map<std::string, std::uint64_t> next_in_log;
    for (const auto& packet : r->packets) {
      if (packet.packet_type != 3 || !packet.topic) continue;
      const auto seq =
          seq_of(std::string_view(reinterpret_cast<const char*>(packet.bytes.data()), packet.bytes.size()));
      if (!seq) return fmt::format("packet {} holds no seq", packet.number);
      auto [it, first] = next_in_log.emplace(*packet.topic, *seq);
      if (!first && *seq != it->second)
        return fmt::format("packet log: {} after {} on {}", *seq, it->second - 4, *packet.topic);
      it->second = *seq + 4;
    }
    for (std::size_t p = 0; p < 4; ++p) {
      const std::size_t count = published_by(p, n);
      if (count == 0) continue;
      const std::string topic = fmt::format("bench/{}", p);
      const std::uint64_t last = p + 4 * (count - 1);
      auto it = r->topics.find(topic);
      if (it == r->topics.end()) return fmt::format("no topic {}", topic);
      const TopicEntry& e = it->second;
      if (e.messages != count) return fmt::format("{}: {} messages counted of {}", topic, e.messages, count);
      if (!e.last) return fmt::format("{}: no last message", topic);
      const auto last_seq =
          seq_of(std::string_view(reinterpret_cast<const char*>(e.last->payload.data()), e.last->payload.size()));
      if (last_seq != last) return fmt::format("{}: last message seq {} of {}", topic, last_seq.value_or(0), last);
      if (e.samples.empty() || e.samples.back().value != static_cast<double>(last))
        return fmt::format("{}: the value history does not end at {}", topic, last);
      for (std::size_t i = 1; i < e.samples.size(); ++i)
        if (e.samples[i].value != e.samples[i - 1].value + 4)
          return fmt::format("{}: value {} after {}", topic, e.samples[i].value, e.samples[i - 1].value);
      if (auto log = next_in_log.find(topic); log != next_in_log.end() && log->second != last + 4)
        return fmt::format("packet log of {} ends before {}", topic, last);
    }
    return {};
  });
}

// The broker's PUBLISH packets of one run, as mosquitto delivers them to an MQTT 5.0 subscriber.
Bytes delivered_stream(int qos, std::size_t n) {
  Bytes out;
  for (std::size_t i = 0; i < n; ++i) {
    Publish p;
    p.qos = static_cast<QoS>(qos);
    p.topic = fmt::format("bench/{}", i % 4);
    if (qos > 0) p.pid = static_cast<std::uint16_t>(i % 65535 + 1);
    const std::string m = message(i);
    p.payload.assign(m.begin(), m.end());
    auto bytes = encode_packet_bytes(MqttPacket(p), MqttVersion::V5);
    if (bytes) out.insert(out.end(), bytes->begin(), bytes->end());
  }
  return out;
}

// CPU seconds per message of reading `stream` from a loopback TCP socket in 64 KiB reads and
// decoding each packet with mqtt-core, in one thread, while another writes it; none on a
// socket failure or a packet that does not decode.
std::optional<double> decode_only_seconds_per_message(const Bytes& stream, std::size_t n) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (listener >= 0) ::close(listener);
    return std::nullopt;
  }
  std::thread writer([&] {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
      for (std::size_t at = 0; at < stream.size();) {
        const ssize_t w = ::send(fd, stream.data() + at, stream.size() - at, MSG_NOSIGNAL);
        if (w <= 0) break;
        at += static_cast<std::size_t>(w);
      }
    if (fd >= 0) ::close(fd);
  });
  const int fd = ::accept(listener, nullptr, nullptr);
  ::close(listener);
  std::size_t decoded = 0;
  bool bad = false;
  const double before = own_thread_cpu_seconds();
  if (fd >= 0) {
    Bytes chunk(65536), pending;
    std::size_t at = 0;
    DecodeOptions options;
    options.version = MqttVersion::V5;
    for (;;) {
      const ssize_t got = ::recv(fd, chunk.data(), chunk.size(), 0);
      if (got <= 0) break;
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
      at = 0;
      pending.insert(pending.end(), chunk.begin(), chunk.begin() + got);
      while (at < pending.size()) {
        auto d = decode_packet(ByteView(pending).subspan(at), options);
        if (!d) {
          bad = d.error().kind != DecodeErrorKind::Incomplete;
          break;
        }
        at += d->size;
        ++decoded;
      }
      if (bad) break;
    }
    ::close(fd);
  }
  const double cpu = own_thread_cpu_seconds() - before;
  writer.join();
  if (bad || decoded != n) return std::nullopt;
  return cpu / static_cast<double>(n);
}

struct Run {
  double korvel_rate = 0, sub_rate = 0;
  std::uint64_t korvel_count = 0, sub_count = 0;
  CpuSplit korvel_cpu, sub_cpu;
  double broker_busy = 0;  // the broker's CPU seconds per second of the run
  std::string record_fault;  // empty when the record holds every message in order
};

std::optional<Run> run(const korv_test::TempDir& dir, int qos, std::size_t n) {
  const auto folder = dir / fmt::format("q{}", qos);
  std::filesystem::create_directories(folder);
  korv_test::Mosquitto broker(
      folder, "allow_anonymous true\nmax_queued_messages 0\nmax_queued_bytes 0\nmax_inflight_messages 0\n");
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
  const pid_t sub = spawn_with_stdin(
      {"mosquitto_sub", "-h", "127.0.0.1", "-p", port, "-V", "5", "-q", q, "-C", std::to_string(n), "-t", "bench/#",
       "-i", "sub-bench", "-D", "connect", "receive-maximum", std::to_string(receive_maximum)},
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

  const CpuSplit cpu_before = engine_thread_cpu().value_or(CpuSplit{});
  const double broker_cpu_before = bench_procs::cpu_seconds_of(broker.pid());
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
  // Both ends are looked for every 5 ms (and at each repaint notification): the rates are
  // within a few milliseconds of a run of seconds.
  for (;;) {
    {
      std::unique_lock lock(m);
      cv.wait_for(lock, 5ms);
    }
    const auto now = Clock::now();
    if (!sub_end) {
      int status = 0;
      rusage usage{};
      if (::wait4(sub, &status, WNOHANG, &usage) == sub) {
        sub_end = now;
        const auto seconds = [](const timeval& t) {
          return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
        };
        r.sub_cpu = CpuSplit{seconds(usage.ru_utime), seconds(usage.ru_stime)};
      }
    }
    const std::uint64_t count = shared->read([](const MqttSharedModel& model) {
      const auto* rec = find_record(model, "b");
      return rec ? rec->received_publishes : 0;
    });
    if (count != last_count) {
      last_count = count;
      korvel_last = now;
    }
    if (!korvel_end && count >= n) {
      korvel_end = now;
      r.korvel_cpu = engine_thread_cpu().value_or(CpuSplit{}) - cpu_before;
    }
    const bool korvel_stalled = now - korvel_last > 3s;
    if ((korvel_end || korvel_stalled) && (sub_end || now - start > 120s)) break;
    if (now - start > 180s) break;
  }
  const double run_s = std::chrono::duration<double>(Clock::now() - start).count();
  if (run_s > 0) r.broker_busy = (bench_procs::cpu_seconds_of(broker.pid()) - broker_cpu_before) / run_s;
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
  if (!korvel_end) r.korvel_cpu = engine_thread_cpu().value_or(CpuSplit{}) - cpu_before;
  r.record_fault = check_record(*shared, n);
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
  std::optional<int> only_qos;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--messages") messages = std::stoul(argv[i + 1]);
    if (std::string(argv[i]) == "--qos") only_qos = std::stoi(argv[i + 1]);
  }
  korv_test::TempDir dir("mqtt-session-receive");
  double worst = -1;
  for (int qos : {0, 1}) {
    if (only_qos && *only_qos != qos) continue;
    const std::size_t n = messages.value_or(qos == 0 ? 200'000 : 50'000);
    auto r = run(dir, qos, n);
    if (!r) {
      std::printf("QoS %d: the broker or a subscriber did not start\n", qos);
      worst = 0;
      continue;
    }
    const double ratio = r->sub_rate > 0 ? r->korvel_rate / r->sub_rate : 0;
    const auto per_message = [](double seconds, std::uint64_t count) {
      return count ? seconds * 1e6 / static_cast<double>(count) : 0.0;
    };
    const auto decode_only = decode_only_seconds_per_message(delivered_stream(qos, n), n);
    std::printf("QoS %d, %zu messages of 1024 bytes\n", qos, n);
    std::printf("  korvel engine:  %10.0f msg/s  (%llu received)\n", r->korvel_rate,
                static_cast<unsigned long long>(r->korvel_count));
    std::printf("  mosquitto_sub:  %10.0f msg/s  (%llu received)\n", r->sub_rate,
                static_cast<unsigned long long>(r->sub_count));
    if (r->korvel_count < n)
      std::printf("  the broker dropped %zu messages to the engine\n", static_cast<std::size_t>(n - r->korvel_count));
    std::printf("  engine record: %s\n",
                r->record_fault.empty() ? "every message counted, kept in publishing order" : r->record_fault.c_str());
    const double korvel_us = per_message(r->korvel_cpu.total(), r->korvel_count);
    const double sub_us = per_message(r->sub_cpu.total(), r->sub_count);
    std::printf("  cpu_us_per_message %.2f  (the engine thread: %.2f program, %.2f kernel)\n", korvel_us,
                per_message(r->korvel_cpu.user, r->korvel_count), per_message(r->korvel_cpu.kernel, r->korvel_count));
    std::printf("  mosquitto_sub cpu_us_per_message %.2f  (%.2f program, %.2f kernel)\n", sub_us,
                per_message(r->sub_cpu.user, r->sub_count), per_message(r->sub_cpu.kernel, r->sub_count));
    if (sub_us > 0) std::printf("  cpu ratio korvel / mosquitto_sub: %.2f\n", korvel_us / sub_us);
    std::printf("  mosquitto (the broker) busy %.2f of a CPU over the run\n", r->broker_busy);
    if (decode_only)
      std::printf("  decode_only_us_per_message %.2f  (mqtt-core reading the same stream alone)\n", *decode_only * 1e6);
    else std::printf("  decode_only_us_per_message: the stream did not decode\n");
    std::printf("  ratio korvel / mosquitto_sub: %.2f\n", ratio);
    worst = worst < 0 ? ratio : std::min(worst, ratio);
  }
  std::printf("ratio %.2f\n", worst < 0 ? 0 : worst);
  return 0;
}
