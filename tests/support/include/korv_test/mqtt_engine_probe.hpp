#pragma once
// The engine probe: starts the MQTT engine with a counting notifier, sends commands and
// waits, with a bound, for a predicate on the shared state under its read lock.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korv_test/process.hpp"
#include "mqtt/engine/engine.hpp"

namespace mqtt::engine::probe {

class EngineProbe {
 public:
  explicit EngineProbe(MqttEngineLimits limits = {});
  ~EngineProbe();

  void send(MqttEngineCommand command) { handle_.send(std::move(command)); }
  void stop() { handle_.stop(); }
  MqttSharedState& shared() { return *shared_; }
  int repaints() const { return repaints_->load(); }

  bool wait(const std::function<bool(const MqttSharedModel&)>& pred,
            std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits until the record of `conn` satisfies `pred`.
  bool wait_record(const std::string& conn, const std::function<bool(const MqttSessionRecord&)>& pred,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
  std::optional<MqttSessionRecord> record(const std::string& conn);
  std::vector<MqttLogLine> log();
  bool log_has(const std::string& text);

 private:
  std::shared_ptr<std::atomic<int>> repaints_ = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<MqttSharedState> shared_ = std::make_shared<MqttSharedState>();
  MqttEngineHandle handle_;
};

// A plain TCP session to 127.0.0.1:`port`.
MqttSessionConfig broker_config(int port, const std::string& client_id, bool mqtt5 = true);

bool phase_is(const MqttSessionRecord& r, PhaseTag tag);

// A message to publish with a text payload.
Outgoing text_message(std::string topic, std::string payload, std::uint8_t qos);
// The first publish row with this key, or nullptr.
const PublishRow* publish_row(const MqttSessionRecord& r, std::uint64_t key);

// tests/peers/tcp_tap.py between a client and 127.0.0.1:`target`; connection n's bytes land
// in `out`/n.c2b and `out`/n.b2c. Killing it drops the connections without DISCONNECT.
struct Tap {
  Tap(const std::filesystem::path& out, int target);
  korv_test::Process process;
  std::filesystem::path out;
  int port = 0;
  // The client's packets of connection `n`, each whole frame as bytes.
  std::vector<Bytes> client_packets(int n = 0) const;
};

// Spawn options that write the child's standard output to `file`.
korv_test::SpawnOptions stdout_to(const std::filesystem::path& file);

// A config-file line block for mosquitto plus anonymous access.
std::string mosquitto_conf(const std::string& lines);

}  // namespace mqtt::engine::probe
