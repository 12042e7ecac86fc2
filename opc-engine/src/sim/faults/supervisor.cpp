// The supervisor: launches the server for the first client, applies fault switches by
// republishing the values or by restarting the server, and shuts it down at the end.
#include <sys/stat.h>

#include <filesystem>

#include "korv/log.hpp"
#include "opc/engine/sim/plant_node_manager.hpp"
#include "opc/engine/sim/tasks.hpp"
#include "opc/engine/sim/values.hpp"
#include "ua/server/server.hpp"

namespace opc::sim {

namespace {

constexpr std::string_view log_target = "opc_engine::sim::faults";

class Supervisor {
 public:
  Supervisor(std::shared_ptr<const SimConfig> config, std::shared_ptr<SimControl> bench,
             std::optional<ServerParts> running, LaunchFn launch)
      : config_(std::move(config)), bench_(std::move(bench)), running_(std::move(running)), launch_(std::move(launch)) {}

  asio::awaitable<void> run() {
    auto executor = co_await asio::this_coro::executor;
    wake_ = std::make_shared<Wakeup>(executor);
    FrontState& front = *config_->front;
    bench_->supervisor->set_wake(wake_->signaller());
    front.arrival.set_waker(wake_->signaller());
    struct Unhook {
      Supervisor& s;
      // The supervisor holds the only receiving end: once it ends, later switches are dropped
      // instead of piling up in a channel nobody reads.
      ~Unhook() {
        s.bench_->supervisor->close();
        s.config_->front->arrival.set_waker(nullptr);
      }
    } unhook{*this};
    WatchWake<std::optional<std::string>> on_accept_problem(front.accept_problem, wake_);
    for (;;) {
      report_health();
      const bool waiting_for_client = !running_ && front.start_pending.load();
      if (waiting_for_client && front.arrival.take()) {
        auto first = launch_for_first_client();
        co_await std::move(first);
        continue;
      }
      auto command = bench_->supervisor->try_take();
      if (!command) {
        if (bench_->supervisor->closed()) break;
        // A running server is looked at twice a second: its listener may fail or end.
        co_await wake_->wait_until(running_ ? std::chrono::steady_clock::now() + health_period
                                            : std::chrono::steady_clock::time_point::max());
        continue;
      }
      if (command->tag == SupervisorCommand::Shutdown) break;
      acknowledge_ = std::max(acknowledge_, command->value);
      bool shutdown = false;
      while (auto more = bench_->supervisor->try_take()) {
        if (more->tag == SupervisorCommand::Shutdown) {
          shutdown = true;
          break;
        }
        acknowledge_ = std::max(acknowledge_, more->value);
      }
      if (shutdown) break;
      auto applying = apply_switch();
      co_await std::move(applying);
    }
    auto ending = shut_down();
    co_await std::move(ending);
  }

 private:
  void set_status(const std::function<void(SimStatus&)>& change) {
    bench_->status->modify([&](SimStatus& s) {
      change(s);
      ++s.changes;
    });
  }

  // The status names why clients cannot get in: the front's or the server's failing accept,
  // or a server whose listener ended by itself. A text this reported goes when it is over.
  void report_health() {
    std::optional<std::string> problem = config_->front->accept_problem.get();
    if (!problem && running_) {
      const TaskRef& task = running_->server_task;
      if (task && task->done) {
        problem = "the simulator's server stopped: " +
                  (task->error && !task->error->empty() ? *task->error
                   : task->failure                      ? *task->failure
                                                        : std::string("its listener ended"));
      } else if (running_->handles && running_->handles->server) {
        problem = running_->handles->server->accept_problem();
      }
    }
    if (problem == reported_) return;
    if (problem) {
      korv::log_warn(log_target, "simulator cannot take clients", {{"error", *problem}});
      set_status([&](SimStatus& s) { s.last_error = problem; });
    } else if (bench_->status->get().last_error == reported_) {
      set_status([](SimStatus& s) { s.last_error.reset(); });
    }
    reported_ = std::move(problem);
  }

  void raise_applied(SimStatus& s) const { s.applied_switch = std::max(s.applied_switch, acknowledge_); }

  void take_in(ServerParts parts) {
    {
      std::lock_guard lock(bench_->server_mutex);
      bench_->server = parts.handles;
    }
    config_->front->start_pending.store(false);
    config_->front->server_address.publish(parts.address);
    running_ = std::move(parts);
  }

  void empty_slot() {
    std::shared_ptr<ServerHandles> old;
    std::lock_guard lock(bench_->server_mutex);
    old = std::move(bench_->server);
    bench_->server.reset();
  }

  Tuning wanted() const { return server_switches(static_cast<std::uint16_t>(bench_->faults->bits.load() & sim_fault_mask)); }

  asio::awaitable<void> launch_for_first_client() {
    auto launching = launch_(config_, bench_->faults, wanted());
    LaunchResult launched = co_await std::move(launching);
    if (!launched) {
      const std::string text = engine_start_error_text(launched.error());
      korv::log_warn(log_target, "simulator server did not start", {{"error", text}});
      set_status([&](SimStatus& s) { s.last_error = text; });
      co_return;
    }
    korv::log_info(log_target, "simulator server started for its first client",
                   {{"nodes", std::to_string(launched->nodes)}});
    take_in(std::move(*launched));
    set_status([](SimStatus& s) { s.last_error.reset(); });
  }

  asio::awaitable<void> apply_switch() {
    const Tuning want = wanted();
    if (!running_ && config_->front->start_pending.load()) {
      set_status([&](SimStatus& s) { raise_applied(s); });
      co_return;
    }
    if (running_ && running_->tuning == want) {
      republish_values();
      set_status([&](SimStatus& s) { raise_applied(s); });
      co_return;
    }
    auto restarting = restart(want);
    co_await std::move(restarting);
  }

  void republish_values() {
    std::lock_guard lock(bench_->server_mutex);
    if (!bench_->server || !bench_->server->plant) return;
    PlantNodeManager& plant = *bench_->server->plant;
    const std::int64_t now = config_->clock->wall_ms();
    const std::int64_t tick = now <= 0 ? 0 : now / 50 * 50;
    PlantModel& model = plant.model();
    PlantState state;
    {
      std::lock_guard model_lock(model.live_mutex);
      state = model.live.plant;
    }
    apply_tag_values(model, plant.address_space(), plant.notifier(), generated_values_at(model.tags, tick, state));
  }

  asio::awaitable<void> restart(Tuning want) {
    config_->front->server_address.publish(std::nullopt);
    if (running_ && running_->tuning.reject_clients && !want.reject_clients) clear_rejected_folders(config_->pki_dir);
    if (running_) {
      empty_slot();
      ServerParts old = std::move(*running_);
      running_.reset();
      auto stopping = shut_down_server(std::move(old));
      co_await std::move(stopping);
    }
    auto launching = launch_(config_, bench_->faults, want);
    LaunchResult launched = co_await std::move(launching);
    if (!launched) {
      const std::string text = engine_start_error_text(launched.error());
      korv::log_warn(log_target, "simulator did not restart", {{"error", text}});
      set_status([&](SimStatus& s) {
        s.last_error = text;
        raise_applied(s);
      });
      co_return;
    }
    korv::log_info(log_target, "simulator restarted for a fault switch", {{"want", tuning_debug_text(want)}});
    take_in(std::move(*launched));
    set_status([&](SimStatus& s) {
      s.last_error.reset();
      raise_applied(s);
      ++s.restarts;
    });
  }

  asio::awaitable<void> shut_down() {
    config_->front->server_address.publish(std::nullopt);
    empty_slot();
    if (running_) {
      ServerParts old = std::move(*running_);
      running_.reset();
      auto stopping = shut_down_server(std::move(old));
      co_await std::move(stopping);
    }
    set_status([](SimStatus& s) { s.stopped = true; });
  }

  std::shared_ptr<const SimConfig> config_;
  std::shared_ptr<SimControl> bench_;
  std::optional<ServerParts> running_;
  LaunchFn launch_;
  std::shared_ptr<Wakeup> wake_;
  std::uint64_t acknowledge_ = 0;
  std::optional<std::string> reported_;  // the health problem last put in the status
  static constexpr std::chrono::milliseconds health_period{500};
};

}  // namespace

void clear_rejected_folders(const std::filesystem::path& pki_dir) {
  namespace fs = std::filesystem;
  for (const fs::path& folder : {pki_dir / "rejected", pki_dir / "rejected" / "certs"}) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) continue;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
      if (ec) break;
      std::error_code kind;
      // fs::status follows symbolic links.
      if (fs::is_regular_file(fs::status(it->path(), kind)) && !kind) {
        std::error_code ignored;
        fs::remove(it->path(), ignored);
      }
    }
  }
}

asio::awaitable<void> supervise_server(std::shared_ptr<const SimConfig> config, std::shared_ptr<SimControl> bench,
                                       std::optional<ServerParts> running, LaunchFn launch) {
  auto supervisor = std::make_shared<Supervisor>(std::move(config), std::move(bench), std::move(running),
                                                 std::move(launch));
  auto body = supervisor->run();
  co_await std::move(body);
}

}  // namespace opc::sim
