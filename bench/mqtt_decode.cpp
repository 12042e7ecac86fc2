// Records what mosquitto sends a subscriber and times decoding that stream, packet after
// packet, with decode_packet (MQTT 5.0, no rows) and with mqtt-packet's parser in the same run.
//
// The recording: mosquitto on 127.0.0.1, tests/peers/tcp_tap.py between it and
// `mosquitto_sub -V 5 -t 'bench/#' -q 1`, and `mosquitto_pub -V 5 -l` publishing the same lines
// of mixed sizes (16 B to 64 KiB, spread evenly over the logarithm of the size) with user
// properties and a message expiry, once at QoS 0 and once at QoS 1. The tap's broker-to-client
// bytes are the stream; the publisher talks to mosquitto directly, so the tap relays only the
// subscriber's connection. Prints both rates and their ratio, the last line `ratio R`; it judges
// no time.
//
// Both sides do the same work on the same bytes: every packet is decoded whole, topic,
// properties and payload. decode_packet copies each payload once into its packet, which owns
// it; mqtt-packet slices it out of the buffer it was handed (the whole stream in one piece,
// after a warm-up pass; tests/peers/mqtt_packet_bench.js). The line "payload allocation and
// copy alone" shows what that one copy costs by itself, the floor under our rate.
//
//   mqtt_decode [--smoke] [--lines N] [--max-size BYTES] [--seconds S] [--save-stream FILE]
//               [--load-stream FILE]
// --smoke: 500 lines and 0.2 s a side, so the tree's bench test stays quick. --max-size lowers
// the largest line (16 to 65,536) to see the decoder's own cost apart from the payload's size.
// --save-stream keeps the recorded stream in a file; --load-stream decodes such a file instead
// of recording (for profiling one side at a time).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "korv_test/ports.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "mqtt/decode.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

struct Settings {
  bool smoke = false;
  std::size_t lines = 20'000;
  double seconds = 2.0;
  std::size_t max_size = 65'536;  // the largest line
  std::string load_stream;         // decode this recorded stream instead of recording one
  std::string save_stream;         // keep the recorded stream in this file
};

// The published lines: sizes from 16 B to `max_size`, evenly spread over log2(size), from a
// fixed seed so every run sends the same bytes.
std::string make_lines(std::size_t count, std::size_t max_size) {
  const double span = std::log2(static_cast<double>(max_size)) - 4.0;
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&state] {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  };
  static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789{}:,\"_ ";
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    const double u = static_cast<double>(next() >> 11) / 9007199254740992.0;  // [0, 1)
    const auto size = std::min(max_size, static_cast<std::size_t>(std::exp2(4.0 + span * u)));
    std::string line = fmt::format("{:06} ", i);
    std::uint64_t bits = next();
    while (line.size() < size) {
      if (bits == 0) bits = next();
      line += alphabet[bits % (sizeof alphabet - 1)];
      bits /= sizeof alphabet - 1;
    }
    line.resize(size);
    out += line;
    out += '\n';
  }
  return out;
}

// Starts a program whose standard input reads `input`: this process's descriptor 0 points at
// the file while the child is spawned, and is put back at once.
korv_test::Process spawn_reading(std::vector<std::string> argv, const fs::path& input, korv_test::SpawnOptions options) {
  const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + input.string());
  const int saved = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
  ::dup2(fd, 0);
  ::close(fd);
  options.stdin_null = false;
  auto restore = [saved] {
    if (saved >= 0) {
      ::dup2(saved, 0);
      ::close(saved);
    } else {
      ::close(0);
    }
  };
  try {
    korv_test::Process p(std::move(argv), std::move(options));
    restore();
    return p;
  } catch (...) {
    restore();
    throw;
  }
}

std::vector<std::uint8_t> read_bytes(const fs::path& p) {
  const std::string s = korv_test::read_file(p);
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

bool has_suback(const fs::path& stream_file) {
  if (!fs::exists(stream_file)) return false;
  const auto bytes = read_bytes(stream_file);
  mqtt::ByteView rest(bytes);
  mqtt::DecodeOptions o;
  while (!rest.empty()) {
    auto d = mqtt::decode_packet(rest, o);
    if (!d) return false;
    if (std::holds_alternative<mqtt::SubAck>(d->packet)) return true;
    rest = rest.last(d->trailing);
  }
  return false;
}

// Runs the recording and returns the broker-to-subscriber bytes (empty when it failed).
std::vector<std::uint8_t> record(const Settings& s, const korv_test::TempDir& dir) {
  const int broker_port = korv_test::free_port();
  korv_test::write_file(dir / "mosquitto.conf", fmt::format("listener {} 127.0.0.1\nallow_anonymous true\n"
                                                            "max_queued_messages 0\n",
                                                            broker_port));
  korv_test::SpawnOptions quiet;
  quiet.stdout_file = dir / "broker.log";
  quiet.stderr_file = dir / "broker.log";
  korv_test::Process broker({"mosquitto", "-c", (dir / "mosquitto.conf").string()}, quiet);
  if (!korv_test::wait_until([&] { return korv_test::loopback_port_open(static_cast<std::uint16_t>(broker_port)); }, 10s)) {
    fmt::print(stderr, "mosquitto does not listen on port {}: {}\n", broker_port, korv_test::read_file(dir / "broker.log"));
    return {};
  }

  const fs::path tap_dir = dir / "tap";
  const fs::path port_file = dir / "tap.port";
  korv_test::Process tap({"/usr/bin/python3", std::string(KORVEL_SOURCE_DIR) + "/tests/peers/tcp_tap.py", "--target",
                          std::to_string(broker_port), "--out", tap_dir.string(), "--port-file", port_file.string()});
  if (!korv_test::wait_for_file(port_file, 10s)) {
    fmt::print(stderr, "tcp_tap.py did not start\n");
    return {};
  }
  const std::string tap_port = korv_test::read_file(port_file);

  const std::size_t expected = 2 * s.lines;
  const int wait_seconds = s.smoke ? 30 : 240;
  korv_test::SpawnOptions to_null;
  to_null.stdout_file = "/dev/null";
  to_null.stderr_file = dir / "sub.err";
  korv_test::Process sub({"mosquitto_sub", "-V", "5", "-h", "127.0.0.1", "-p", tap_port, "-t", "bench/#", "-q", "1", "-i",
                          "korvel-bench-sub", "-C", std::to_string(expected), "-W", std::to_string(wait_seconds)},
                         to_null);
  const fs::path stream_file = tap_dir / "0.b2c";
  if (!korv_test::wait_until([&] { return has_suback(stream_file); }, 10s)) {
    fmt::print(stderr, "the subscriber got no SUBACK: {}\n", korv_test::read_file(dir / "sub.err"));
    return {};
  }

  korv_test::write_file(dir / "lines.txt", make_lines(s.lines, s.max_size));
  for (const char* qos : {"0", "1"}) {
    korv_test::SpawnOptions o;
    o.stderr_file = dir / fmt::format("pub{}.err", qos);
    korv_test::Process pub = spawn_reading(
        {"mosquitto_pub", "-V", "5", "-h", "127.0.0.1", "-p", std::to_string(broker_port), "-i", std::string("korvel-bench-pub") + qos,
         "-t", std::string("bench/qos") + qos, "-q", qos, "-l", "-D", "publish", "user-property", "origin", "korvel-bench", "-D",
         "publish", "user-property", "line-set", "mixed-16B-64KiB", "-D", "publish", "message-expiry-interval", "3600"},
        dir / "lines.txt", o);
    auto ended = pub.wait_for(std::chrono::seconds(wait_seconds));
    if (!ended || !ended->exited || ended->code != 0) {
      fmt::print(stderr, "mosquitto_pub at QoS {} did not finish: {}\n", qos, korv_test::read_file(*o.stderr_file));
      return {};
    }
  }
  auto ended = sub.wait_for(std::chrono::seconds(wait_seconds + 5));
  if (!ended) fmt::print(stderr, "mosquitto_sub did not get all {} messages; the stream holds what came\n", expected);
  sub.stop();
  std::this_thread::sleep_for(200ms);  // the tap writes what is still in flight
  tap.stop();
  broker.stop();
  return fs::exists(stream_file) ? read_bytes(stream_file) : std::vector<std::uint8_t>{};
}

struct StreamInfo {
  std::size_t packets = 0;
  std::size_t publish_qos0 = 0;
  std::size_t publish_qos1 = 0;
  std::size_t with_properties = 0;  // PUBLISHes carrying the user properties and the expiry
  std::size_t whole = 0;            // bytes of whole, valid packets from the start
  // Where each packet's payload lies in the stream (empty for packets without one).
  std::vector<std::pair<std::size_t, std::size_t>> payloads;
};

StreamInfo survey(const std::vector<std::uint8_t>& stream) {
  StreamInfo info;
  mqtt::ByteView rest(stream);
  mqtt::DecodeOptions o;
  while (!rest.empty()) {
    auto d = mqtt::decode_packet(rest, o);
    if (!d) {
      fmt::print(stderr, "stream byte {}: {}\n", stream.size() - rest.size(), d.error().text());
      break;
    }
    ++info.packets;
    const std::size_t at = stream.size() - rest.size();
    std::size_t payload = 0;
    if (const auto* p = std::get_if<mqtt::Publish>(&d->packet)) {
      payload = p->payload.size();
      (p->qos == mqtt::QoS::AtMostOnce ? info.publish_qos0 : info.publish_qos1) += 1;
      std::size_t users = 0;
      bool expiry = false;
      for (const auto& prop : p->props) {
        users += prop.kind == mqtt::PropertyKind::UserProperty;
        expiry |= prop.kind == mqtt::PropertyKind::MessageExpiryInterval;
      }
      info.with_properties += users == 2 && expiry;
    }
    info.payloads.emplace_back(at + d->size - payload, payload);
    rest = rest.last(d->trailing);
    info.whole = stream.size() - rest.size();
  }
  return info;
}

struct Rate {
  std::size_t packets = 0;
  double seconds = 0;
  double per_second() const { return seconds > 0 ? static_cast<double>(packets) / seconds : 0; }
};

// Decodes the stream again and again until `seconds` have passed.
Rate korvel_rate(mqtt::ByteView stream, double seconds) {
  mqtt::DecodeOptions o;
  o.version = mqtt::MqttVersion::V5;
  o.record_fields = false;
  Rate r;
  std::size_t payload = 0;
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (bool more = true; more;) {
    mqtt::ByteView rest = stream;
    while (!rest.empty()) {
      auto d = mqtt::decode_packet(rest, o);
      if (!d) break;
      if (const auto* p = std::get_if<mqtt::Publish>(&d->packet)) payload += p->payload.size();
      ++r.packets;
      rest = rest.last(d->trailing);
      if ((r.packets & 255) == 0 && Clock::now() >= deadline) {
        more = false;
        break;
      }
    }
    if (Clock::now() >= deadline) more = false;
  }
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  volatile std::size_t sink = payload;
  (void)sink;
  return r;
}

// What handing out an owned copy of every payload costs by itself: one allocation and one copy
// a packet, nothing else, for as long.
Rate copy_rate(mqtt::ByteView stream, const std::vector<std::pair<std::size_t, std::size_t>>& payloads, double seconds) {
  Rate r;
  std::size_t total = 0;
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (bool more = true; more;) {
    for (const auto& [at, size] : payloads) {
      const auto part = stream.subspan(at, size);
      mqtt::Bytes copy(part.begin(), part.end());
      total += copy.size();
      ++r.packets;
      if ((r.packets & 255) == 0 && Clock::now() >= deadline) {
        more = false;
        break;
      }
    }
    if (Clock::now() >= deadline) more = false;
  }
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  volatile std::size_t sink = total;
  (void)sink;
  return r;
}

std::optional<Rate> mqtt_packet_rate(const fs::path& stream_file, double seconds) {
  const fs::path peers = fs::path(KORVEL_SOURCE_DIR) / "tests/peers";
  korv_test::SpawnOptions o;
  o.cwd = peers;
  auto r = korv_test::run_capture({korv_test::node_program(), (peers / "mqtt_packet_bench.js").string(), stream_file.string(), fmt::format("{}", seconds)}, o,
                                  std::chrono::seconds(60 + static_cast<int>(seconds) * 4));
  if (!r.status.exited || r.status.code != 0) {
    fmt::print(stderr, "mqtt_packet_bench.js did not run: {}\n", r.err);
    return std::nullopt;
  }
  auto j = nlohmann::json::parse(r.out, nullptr, false);
  if (j.is_discarded() || !j.contains("packets") || !j.contains("seconds")) {
    fmt::print(stderr, "mqtt_packet_bench.js printed {}\n", r.out);
    return std::nullopt;
  }
  if (j.value("errors", 0) != 0)
    fmt::print(stderr, "mqtt-packet reported {} errors on the stream\n", j.value("errors", 0));
  if (j.value("passes", 0) > 0) fmt::print("  mqtt-packet: {} packets a pass, {} passes\n", j.value("per_pass", 0), j.value("passes", 0));
  return Rate{j["packets"].get<std::size_t>(), j["seconds"].get<double>()};
}

int run(const Settings& s) {
  korv_test::TempDir dir("korvel-mqtt-bench");
  const auto recorded_at = Clock::now();
  auto stream = s.load_stream.empty() ? record(s, dir) : read_bytes(s.load_stream);
  if (stream.empty()) return 1;
  const StreamInfo info = survey(stream);
  stream.resize(info.whole);  // both sides get the same whole packets
  const double record_seconds = std::chrono::duration<double>(Clock::now() - recorded_at).count();
  if (info.publish_qos0 + info.publish_qos1 == 0) {
    fmt::print(stderr, "the stream holds no PUBLISH\n");
    return 1;
  }
  const fs::path stream_file = dir / "stream.b2c";
  korv_test::write_file(stream_file, std::string_view(reinterpret_cast<const char*>(stream.data()), stream.size()));
  if (!s.save_stream.empty()) fs::copy_file(stream_file, s.save_stream, fs::copy_options::overwrite_existing);

  fmt::print("mqtt_decode: {} lines a QoS, 16 to {} bytes; stream of {} packets, {:.1f} MiB, recorded in {:.1f} s\n", s.lines, s.max_size, info.packets,
             static_cast<double>(stream.size()) / (1 << 20), record_seconds);
  fmt::print("  PUBLISH: {} at QoS 0, {} at QoS 1, {} with both user properties and the message expiry\n", info.publish_qos0,
             info.publish_qos1, info.with_properties);

  const Rate ours = korvel_rate(stream, s.seconds);
  const Rate floor = copy_rate(stream, info.payloads, s.seconds);
  const auto theirs = mqtt_packet_rate(stream_file, s.seconds);
  fmt::print("  Korvel decode_packet (5.0, no rows): {:.0f} packets/s ({} packets in {:.2f} s)\n", ours.per_second(), ours.packets,
             ours.seconds);
  fmt::print("  payload allocation and copy alone:   {:.0f} packets/s\n", floor.per_second());
  if (!theirs) return 1;
  fmt::print("  mqtt-packet parser (5.0):            {:.0f} packets/s ({} packets in {:.2f} s)\n", theirs->per_second(), theirs->packets,
             theirs->seconds);
  const double ratio = theirs->per_second() > 0 ? ours.per_second() / theirs->per_second() : 0.0;
  // The one payload copy bounds the ratio near the copy's own rate over mqtt-packet's.
  fmt::print("  Korvel / mqtt-packet: {:.2f} (goal: at least 6.5; the copy alone allows {:.2f})\n", ratio,
             theirs->per_second() > 0 ? floor.per_second() / theirs->per_second() : 0.0);
  fmt::print("ratio {:.3f}\n", ratio);
  return 0;
}

}  // namespace

int main(int argc, char** argv) try {
  Settings s;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--smoke") {
      s.smoke = true;
      s.lines = 500;
      s.seconds = 0.2;
    } else if (a == "--lines" && i + 1 < argc) {
      s.lines = std::max<std::size_t>(1, std::stoul(argv[++i]));
    } else if (a == "--max-size" && i + 1 < argc) {
      s.max_size = std::clamp<std::size_t>(std::stoul(argv[++i]), 16, 65'536);
    } else if (a == "--load-stream" && i + 1 < argc) {
      s.load_stream = argv[++i];
    } else if (a == "--save-stream" && i + 1 < argc) {
      s.save_stream = argv[++i];
    } else if (a == "--seconds" && i + 1 < argc) {
      s.seconds = std::max(0.05, std::stod(argv[++i]));
    } else {
      fmt::print(stderr, "usage: mqtt_decode [--smoke] [--lines N] [--max-size BYTES] [--seconds S] [--save-stream FILE] [--load-stream FILE]\n");
      return 2;
    }
  }
  return run(s);
} catch (const std::exception& e) {
  fmt::print(stderr, "mqtt_decode: {}\n", e.what());
  return 1;
}
