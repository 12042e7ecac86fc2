#pragma once
// The front end's link to the OPC UA engine: the running engine (or none), the bench's state,
// the saved connections, the repaint notifier, the lists the live model copies and the own
// certificate while it is being made.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korv/engine_link.hpp"
#include "opc/engine/handle.hpp"
#include "opc/engine/shared.hpp"
#include "actions/bench_connects.hpp"
#include "dialogs/trust/test_trust.hpp"
#include "model/bench/run_bench.hpp"
#include "model/certificate_job.hpp"
#include "model/model.hpp"
#include "model/recent_watch.hpp"
#include "store/connection_store.hpp"

namespace opc {
struct PkiStore;
}

namespace opc::ui {

enum class BenchMode : std::uint8_t { Running = 1, None = 2 };

// The engine's handle as the link holds it: a send is the handle's post; empty when the engine
// did not start.
class OpcLinkHandle {
 public:
  OpcLinkHandle() = default;
  explicit OpcLinkHandle(std::unique_ptr<OpcEngineHandle> engine) : engine_(std::move(engine)) {}

  void send(OpcEngineCommand command) {
    if (engine_) engine_->post(std::move(command));
  }
  void stop() {
    if (engine_) engine_->stop();
  }
  OpcEngineHandle* get() const { return engine_.get(); }
  OpcEngineHandle* operator->() const { return engine_.get(); }
  OpcEngineHandle& operator*() const { return *engine_; }

 private:
  std::unique_ptr<OpcEngineHandle> engine_;
};

// The running engine and the state it shares, or none.
using OpcEngineLink = korv::EngineLink<OpcLinkHandle, EngineModel, EngineShared>;

struct LiveLink {
  OpcEngineLink engine;  // none when the engine did not start
  std::shared_ptr<PkiStore> pki;
  BenchMode bench_mode = BenchMode::None;
  std::optional<std::string> bench_error;
  ConnectionStore store;
  std::function<void()> repaint;
  bool bench_security = false;
  bool connect_bench_when_up = false;
  std::optional<std::string> bench_endpoint;
  // The "opc-sim" thread while the bench runs; none when it was not started.
  std::shared_ptr<BenchThread> bench_thread;
  // The bench's start result, until it is taken.
  std::optional<Receiver<sim::BenchResult>> bench_results;
  // The running simulator once it is up, and the reference kept for the live model while the
  // engine was told about it.
  std::shared_ptr<SimControl> bench_handle;
  std::shared_ptr<SimControl> bench_model_handle;
  // Connects waiting for their worker's engine profile, in the order they were made.
  std::vector<PendingConnect> pending_connects;
  std::vector<RecentWatch> recent_watch;
  // The sessions the front end has started, one per connection.
  std::vector<LiveSession> sessions;
  // Set while the simulator page is the active page.
  bool simulator_page_active = false;
  // The recordings list, replaced when a scan has answered.
  std::vector<RecordingRow> recordings;
  // The watch list each subscription came from, by connection id and subscription id.
  std::map<std::pair<std::string, std::uint32_t>, std::string> subscription_labels;
  // The connection tests' trust records, by the test's engine connection.
  TestTrustRecords test_trust;
  // Raised whenever something the live model shows changes on the front end's side.
  std::uint64_t change_counter = 0;
  // The own certificate's making while its worker runs, and the connects asked meanwhile until
  // they are sent on; none once both are done. Last, so the worker is joined before the engine
  // (which may remove a temporary PKI folder) stops.
  std::optional<CertificateJob> certificate_job;
};

}  // namespace opc::ui
