// Writes a recording through the recorder's own writers and times loading it back with
// read_mqtt_recording against tshark reading the same capture's topics, in the same run.
//
// The recording: 200,000 packets (5,000 with --smoke) of a subscriber's session: PUBLISH
// messages of 16 B to 64 KiB (seven size classes, each four times the size of the one below it
// and a quarter as frequent, so each carries about the same bytes), their acknowledgements, and Sparkplug B DDATA messages after an NBIRTH and a
// DBIRTH. tshark runs `-o 'mqtt.default_version:MQTT v5.0' -r packets.pcapng -T fields
// -e mqtt.topic` into /dev/null. Prints both times and, last, "ratio R" (tshark's time over
// ours); it judges no time.
//
//   mqtt_recording_load [--smoke] [--packets N]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "mqtt/encode.hpp"
#include "mqtt/engine/recording/library.hpp"
#include "mqtt/sparkplug/encode.hpp"
#include "recording/recorder.hpp"

using namespace mqtt;
using namespace mqtt::engine;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

Bytes sparkplug_payload(std::uint64_t seq, bool birth) {
  sparkplug::Payload p;
  p.timestamp = 1714564800000 + seq;
  p.seq = seq % 256;
  for (std::uint64_t i = 0; i < 8; ++i) {
    sparkplug::Metric m;
    if (birth) {
      m.name = fmt::format("metric-{}", i);
      m.datatype = 10;
    }
    m.alias = i;
    m.value = sparkplug::MetricValue::of_double(static_cast<double>(seq + i) / 3);
    p.metrics.push_back(std::move(m));
  }
  return sparkplug::encode_sparkplug_payload(p);
}

RecordedPacket packet(const MqttPacket& m, korv::PacketDirection direction, std::uint64_t n, std::optional<std::string> topic) {
  RecordedPacket p;
  p.bytes = encode_packet_bytes(m, MqttVersion::V5).value();
  p.packet_type = packet_type(m);
  p.direction = direction;
  p.number = n;
  p.time_ms = 1714564800000 + n;
  p.session_us = n * 100;
  p.topic = std::move(topic);
  p.summary = "bench";
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t count = 200'000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) count = 5'000;
    if (std::strcmp(argv[i], "--packets") == 0 && i + 1 < argc) count = std::stoul(argv[++i]);
  }
  korv_test::TempDir dir{"mqtt-recording-load"};
  RecorderStart s;
  s.meta.version = 1;
  s.meta.name = "bench";
  s.meta.conn = "c";
  s.meta.mqtt_version = "5.0";
  s.queue = std::make_shared<RecorderQueue>();
  s.root = dir.path();
  s.status = std::make_shared<MqttRecordingStatus>();
  auto queue = s.queue;
  auto status = s.status;
  std::thread recorder([s]() mutable { run_mqtt_recorder(std::move(s)); });
  {
    RecorderLink link(queue, status);
    std::uint64_t n = 0;
    std::uint16_t pid = 0;
    const auto send = [&](RecordedPacket p) {
      for (;;) {
        if (queue->try_send(std::make_unique<RecordedPacket>(p))) return;
        std::this_thread::sleep_for(100us);
      }
    };
    while (n < count) {
      const std::uint64_t i = n;
      if (i == 0) {
        Publish b;
        b.topic = "spBv1.0/Bench/NBIRTH/edge";
        b.payload = sparkplug_payload(0, true);
        send(packet(MqttPacket{b}, korv::PacketDirection::received, ++n, b.topic));
        b.topic = "spBv1.0/Bench/DBIRTH/edge/dev";
        b.payload = sparkplug_payload(1, true);
        send(packet(MqttPacket{b}, korv::PacketDirection::received, ++n, b.topic));
        continue;
      }
      if (i % 5 == 4) {
        Publish d;
        d.topic = "spBv1.0/Bench/DDATA/edge/dev";
        d.payload = sparkplug_payload(i, false);
        send(packet(MqttPacket{d}, korv::PacketDirection::received, ++n, d.topic));
        continue;
      }
      // Size class k (16 B × 4^k) a quarter as frequent as the class below it, so every
      // class carries about the same bytes.
      unsigned k = 0;
      while (k < 6 && ((i >> (2 * k)) & 3) == 3) ++k;
      Publish p;
      p.topic = fmt::format("bench/line/{}", i % 64);
      p.qos = QoS::AtLeastOnce;
      p.pid = ++pid == 0 ? ++pid : pid;
      p.payload.assign(std::size_t{16} << (2 * k), static_cast<std::uint8_t>('a' + k));
      send(packet(MqttPacket{p}, korv::PacketDirection::received, ++n, p.topic));
      if (n < count) {
        PubAck a;
        a.pid = p.pid;
        send(packet(MqttPacket{a}, korv::PacketDirection::sent, ++n, std::nullopt));
      }
    }
  }
  recorder.join();
  const auto folder = dir.path() / "bench";
  const auto capture = (folder / "packets.pcapng").string();
  fmt::print("recording: {} packets, {} bytes, phase {}\n", status->packets.load(), status->bytes.load(),
             static_cast<int>(status->phase.load()));

  const auto t0 = Clock::now();
  auto loaded = read_mqtt_recording(folder);
  const double ours = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!loaded) {
    fmt::print("the recording does not load: {}\n", loaded.error());
    return 1;
  }
  fmt::print("read_mqtt_recording: {:.3f} s for {} packets, {} series, {} problems\n", ours, loaded->packets.size(),
             loaded->series.size(), loaded->problem_count);

  const auto t1 = Clock::now();
  korv_test::SpawnOptions quiet;
  quiet.stdout_file = std::filesystem::path("/dev/null");
  quiet.stderr_file = std::filesystem::path("/dev/null");
  korv_test::Process tshark({"tshark", "-o", "mqtt.default_version:MQTT v5.0", "-r", capture, "-T", "fields", "-e", "mqtt.topic"}, quiet);
  const auto ended = tshark.wait_for(std::chrono::minutes(10));
  const double theirs = std::chrono::duration<double>(Clock::now() - t1).count();
  fmt::print("tshark -T fields -e mqtt.topic: {:.3f} s (exit {})\n", theirs, ended ? ended->code : -1);
  fmt::print("ratio {:.2f}\n", ours > 0 ? theirs / ours : 0.0);
  return 0;
}
