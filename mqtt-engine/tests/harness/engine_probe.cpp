/*
 * Starts an engine for a test and watches it through the shared model. The waits poll a predicate
 * inside shared_->read until it holds or time runs out, while the record and log lookups copy data
 * out. Destruction stops the engine.
 */
#include "engine_probe.hpp"

#include <stdexcept>

#include "korv_test/process.hpp"

namespace mqtt::engine::probe {

EngineProbe::EngineProbe(MqttEngineLimits limits) {
  // The callback captures this copy rather than the probe itself.
  auto counter = repaints_;
  auto started = start_engine(shared_, [counter] { counter->fetch_add(1); }, std::make_shared<const MqttEngineLimits>(limits));
  // Throwing here skips the destructor, so stop() is not called after a failed start.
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
        // A missing record means keep waiting, so pred never sees null.
        return r && pred(*r);
      },
      timeout);
}

std::optional<MqttSessionRecord> EngineProbe::record(const std::string& conn) {
  return shared_->read([&](const MqttSharedModel& m) -> std::optional<MqttSessionRecord> {
    // Copied before the read ends, so callers hold no pointer from the lookup.
    if (const auto* r = find_record(m, conn)) return *r;
    return std::nullopt;
  });
}

std::vector<MqttLogLine> EngineProbe::log() {
  return shared_->read([](const MqttSharedModel& m) { return std::vector<MqttLogLine>(m.log.begin(), m.log.end()); });
}

bool EngineProbe::log_has(const std::string& text) {
  // Looks once, without waiting, and matches the whole text.
  for (const auto& l : log())
    if (l.text == text) return true;
  return false;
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

}  // namespace mqtt::engine::probe
