#pragma once
// The front end and its module on a fresh folder for tests: a fake engine that records the
// commands it is sent and leaves the shared state to the test, a fake monotonic clock, a GUI
// context that counts repaints, and one frame's shell context with settable recording target
// and project folder.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "korv/engine/command_queue.hpp"
#include "korv/engine/engine_thread.hpp"
#include "korv/gui.hpp"
#include "korv/records.hpp"
#include "korv/secrets.hpp"
#include "korv/thread.hpp"
#include "korv_test/temp_dir.hpp"
#include "module/front_end_seam.hpp"
#include "module/mqtt_module.hpp"

namespace mqtt_ui_test {

using mqtt::engine::MqttEngineCommand;

// Records every command the module sends until Shutdown.
class FakeEngine {
 public:
  mqtt::ui::EngineStarter starter() {
    return [this](std::shared_ptr<mqtt::engine::MqttSharedState> shared, mqtt::engine::RepaintNotifier,
                  std::shared_ptr<const mqtt::engine::MqttEngineLimits>)
               -> std::expected<mqtt::engine::MqttEngineHandle, std::error_code> {
      this->shared = shared;
      auto queue = std::make_shared<korv::CommandQueue<MqttEngineCommand>>();
      auto sent = sent_;
      auto thread = korv::start_engine_thread("mqtt-engine", [queue, sent] {
        for (;;) {
          while (auto c = queue->try_take()) {
            if (std::holds_alternative<mqtt::engine::cmd::Shutdown>(*c)) return;
            std::lock_guard lock(sent->mutex);
            sent->commands.push_back(std::move(*c));
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
      if (!thread) return std::unexpected(thread.error());
      return mqtt::engine::MqttEngineHandle(queue, std::move(*thread), mqtt::engine::cmd::Shutdown{});
    };
  }
  // The commands so far, after waiting up to 2 s for at least `count`.
  std::vector<MqttEngineCommand> commands(std::size_t count = 0) const {
    for (int i = 0; i < 2000; ++i) {
      {
        std::lock_guard lock(sent_->mutex);
        if (sent_->commands.size() >= count) return sent_->commands;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard lock(sent_->mutex);
    return sent_->commands;
  }
  template <class C>
  std::vector<C> of(std::size_t at_least = 0) const {
    std::vector<C> out;
    for (int i = 0; i < 2000; ++i) {
      out.clear();
      for (auto& c : commands())
        if (auto* x = std::get_if<C>(&c)) out.push_back(*x);
      if (out.size() >= at_least) return out;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return out;
  }
  std::shared_ptr<mqtt::engine::MqttSharedState> shared;

 private:
  struct Sent {
    std::mutex mutex;
    std::vector<MqttEngineCommand> commands;
  };
  std::shared_ptr<Sent> sent_ = std::make_shared<Sent>();
};

struct FakeGui final : korv::Gui {
  double predicted_frame_interval() const override { return 0; }
  void repaint_after(std::chrono::nanoseconds after, std::source_location) override { afters.push_back(after); }
  void request_repaint() override { ++now_requests; }
  std::vector<std::chrono::nanoseconds> afters;
  std::atomic<int> now_requests{0};
};

// One frame's shell context.
struct Frame {
  explicit Frame(std::int64_t now_ms) : ctx{sites, ids, tags, requests, tab, now_ms, selection, *secrets, project_path, false, recording, project_folder} {}
  std::vector<korv::Site> sites;
  std::vector<std::string> ids;
  std::vector<korv::Tag> tags;
  std::vector<korv::WorkbenchRequest> requests;
  std::optional<korv::TabRef> tab;
  std::optional<std::string> selection;
  std::optional<std::filesystem::path> project_path;
  std::optional<std::string> recording;
  std::optional<std::filesystem::path> project_folder;
  std::shared_ptr<korv::SecretBackend> secrets = std::make_shared<korv::MemorySecrets>();
  korv::ShellCtx ctx;
};

struct ModuleFixture {
  korv_test::TempDir dir{"mqtt-ui-module"};
  FakeEngine engine;
  FakeGui gui;
  std::chrono::steady_clock::time_point mono = std::chrono::steady_clock::time_point(std::chrono::seconds(1000));
  std::int64_t wall = 1'772'355'907'000;  // 2026-03-01 09:05:07 UTC
  std::shared_ptr<korv::SecretBackend> secrets = std::make_shared<korv::MemorySecrets>();
  // The module's worker threads, joined once the module is gone (which ends their queues), so
  // none is still reading the secrets or the folders when the fixture drops them.
  std::vector<std::thread> threads;
  // The front end the shell would hold, and the module inside it.
  std::unique_ptr<korv::FrontEnd> front;
  mqtt::ui::MqttModule* module = nullptr;

  ModuleFixture() = default;
  ModuleFixture(const ModuleFixture&) = delete;
  ModuleFixture& operator=(const ModuleFixture&) = delete;
  ~ModuleFixture() {
    module = nullptr;
    front.reset();
    for (auto& t : threads)
      if (t.joinable()) t.join();
  }

  std::filesystem::path config() const { return dir / "config" / "mqtt"; }
  mqtt::ui::ModuleEnv env() {
    mqtt::ui::ModuleEnv e;
    e.config_folder = config();
    e.data_folder = dir / "data";
    e.start_engine = engine.starter();
    e.start_thread = [this](std::string name, std::function<void()> body) {
      auto thread = korv::spawn_thread(std::move(name), std::move(body));
      if (!thread) return false;
      threads.push_back(std::move(*thread));
      return true;
    };
    e.env = [](const char*) -> std::optional<std::string> { return std::nullopt; };
    e.mono = [this] { return mono; };
    e.wall_ms = [this] { return wall; };
    return e;
  }
  mqtt::ui::MqttModule& make(mqtt::ui::ModuleEnv e) {
    module = nullptr;
    front = mqtt::ui::make_front_end(std::move(e));
    module = &mqtt::ui::module_of(*front);
    return *module;
  }
  mqtt::ui::MqttModule& make() { return make(env()); }
  // One update with the given target and project folder; the requests it queued.
  std::vector<korv::WorkbenchRequest> update(std::optional<std::string> recording = std::nullopt,
                                             std::optional<std::filesystem::path> project = std::nullopt) {
    Frame f(wall);
    f.secrets = secrets;
    f.recording = std::move(recording);
    f.project_folder = std::move(project);
    korv::ShellCtx ctx{f.sites, f.ids, f.tags, f.requests, f.tab, wall, f.selection, *secrets, f.project_path, false,
                       f.recording, f.project_folder};
    front->update(ctx, gui);
    return std::move(f.requests);
  }
  void advance_ms(std::int64_t ms) {
    wall += ms;
    mono += std::chrono::milliseconds(ms);
  }
};

}  // namespace mqtt_ui_test
