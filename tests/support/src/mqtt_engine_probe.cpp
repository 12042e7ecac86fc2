/*
 * Lets a test drive the MQTT engine without a user interface. The engine writes to a shared model,
 * and EngineProbe polls or copies that model through read(). Small helpers build messages and
 * session configs, and Tap starts a Python script in front of a target port and cuts the bytes it
 * recorded into MQTT packets.
 */
#include "korv_test/mqtt_engine_probe.hpp"

#include <stdexcept>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"

namespace mqtt::engine::probe {

EngineProbe::EngineProbe(MqttEngineLimits limits) {
  // The callback captures a copy of this pointer rather than the probe, so a repaint does not
  // reach through `this`.
  auto counter = repaints_;
  auto started = start_engine(shared_, [counter] { counter->fetch_add(1); }, std::make_shared<const MqttEngineLimits>(limits));
  if (!started) throw std::runtime_error("the engine did not start: " + started.error().message());
  handle_ = std::move(*started);
}

EngineProbe::~EngineProbe() { handle_.stop(); }

bool EngineProbe::wait(const std::function<bool(const MqttSharedModel&)>& pred, std::chrono::milliseconds timeout) {
  return korv_test::wait_until([&] { return shared_->read([&](const MqttSharedModel& m) { return pred(m); }); }, timeout);
}

bool EngineProbe::wait_record(const std::string& conn, const std::function<bool(const MqttSessionRecord&)>& pred,
                              std::chrono::milliseconds timeout) {
  return wait(
      [&](const MqttSharedModel& m) {
        const auto* r = find_record(m, conn);
        // A record that does not exist yet counts as "not yet", so a wait may begin before the
        // session shows up in the model.
        return r && pred(*r);
      },
      timeout);
}

std::optional<MqttSessionRecord> EngineProbe::record(const std::string& conn) {
  return shared_->read([&](const MqttSharedModel& m) -> std::optional<MqttSessionRecord> {
    // The record is copied out, because the model is only handed over for the length of the read()
    // callback.
    if (const auto* r = find_record(m, conn)) return *r;
    return std::nullopt;
  });
}

std::vector<MqttLogLine> EngineProbe::log() {
  return shared_->read([](const MqttSharedModel& m) { return std::vector<MqttLogLine>(m.log.begin(), m.log.end()); });
}

bool EngineProbe::log_has(const std::string& text) {
  // Compares whole lines in one snapshot of the log. It neither waits nor matches part of a line.
  for (const auto& l : log())
    if (l.text == text) return true;
  return false;
}

Outgoing text_message(std::string topic, std::string payload, std::uint8_t qos) {
  Outgoing m;
  m.topic = std::move(topic);
  m.payload.assign(payload.begin(), payload.end());
  m.qos = qos;
  return m;
}

MqttSessionConfig broker_config(int port, const std::string& client_id, bool mqtt5) {
  MqttSessionConfig c;
  c.name = client_id;
  c.host = "127.0.0.1";
  c.port = static_cast<std::uint16_t>(port);
  c.client_id = client_id;
  c.mqtt5 = mqtt5;
  c.connect_timeout_ms = 5000;
  return c;
}

bool phase_is(const MqttSessionRecord& r, PhaseTag tag) { return r.phase.tag == tag; }

// The pointer leads into r.publish_rows, so it lasts only as long as that record and its rows stay
// unchanged.
const PublishRow* publish_row(const MqttSessionRecord& r, std::uint64_t key) {
  for (const auto& p : r.publish_rows)
    if (p.row_id == key) return &p;
  return nullptr;
}

Tap::Tap(const std::filesystem::path& out_, int target) : out(out_) {
  const std::filesystem::path port_file = out.string() + ".port";
  process = korv_test::Process({"/usr/bin/python3", std::string(KORVEL_SOURCE_DIR) + "/tests/peers/tcp_tap.py", "--target",
                                std::to_string(target), "--out", out.string(), "--port-file", port_file.string()});
  // The port is known only once the script has written this file, so the wait must come before the
  // read.
  if (!korv_test::wait_for_file(port_file, std::chrono::seconds(5))) throw std::runtime_error("tcp_tap.py did not start");
  port = std::stoi(korv_test::read_file(port_file));
}

std::vector<Bytes> Tap::client_packets(int n) const {
  const std::string data = korv_test::read_file(out / (std::to_string(n) + ".c2b"));
  std::vector<Bytes> packets;
  std::size_t pos = 0;
  while (pos + 2 <= data.size()) {
    std::size_t len = 0, shift = 0, i = pos + 1;
    for (; i < data.size(); ++i) {
      const auto b = static_cast<std::uint8_t>(data[i]);
      // The length comes in groups of seven bits, lowest first, and the high bit means another
      // byte follows. For 30 C1 02 it is 0x41 + (2 << 7) = 321, and with pos 0 the packet ends at
      // 2 + 1 + 321 = 324.
      len |= static_cast<std::size_t>(b & 0x7F) << shift;
      shift += 7;
      if (!(b & 0x80)) break;
    }
    const std::size_t end = i + 1 + len;
    // A capture may stop in the middle of a packet, in its length bytes or in its body. That tail
    // is left out.
    if (i >= data.size() || end > data.size()) break;
    packets.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(pos), data.begin() + static_cast<std::ptrdiff_t>(end));
    pos = end;
  }
  return packets;
}

std::string mosquitto_conf(const std::string& lines) { return "allow_anonymous true\n" + lines; }

korv_test::SpawnOptions stdout_to(const std::filesystem::path& file) {
  korv_test::SpawnOptions o;
  o.stdout_file = file;
  return o;
}

}  // namespace mqtt::engine::probe
