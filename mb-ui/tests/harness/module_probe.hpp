#pragma once
// The module probe: a ModbusModule built on a fresh KORVEL_CONFIG_DIR-style folder, driven
// through `update` with a shell context of its own inside headless ImGui frames, with the
// engine's state read under its read lock; a fake engine that keeps the commands it is sent;
// and the process log of a test program.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korv/engine/command_queue.hpp"
#include "korv/records.hpp"
#include "korv/secrets.hpp"
#include "korv_test/temp_dir.hpp"
#include "module/mb_module.hpp"
#include "vantry/headless.hpp"

namespace mb_probe {

// A GUI context that counts the repaints asked of it, from any thread.
struct CountingGui final : korv::Gui {
  std::atomic<int> repaints{0};
  double predicted_frame_interval() const override { return 1.0 / 60.0; }
  std::optional<std::chrono::nanoseconds> last_after;  // the latest timed repaint asked for
  void repaint_after(std::chrono::nanoseconds after, std::source_location) override { last_after = after; }
  void request_repaint() override { ++repaints; }
};

// An engine without a thread: what it is sent stays in its queue; the test publishes its state.
struct FakeEngine {
  std::shared_ptr<korv::CommandQueue<mb::engine::ModbusEngineCommand>> queue =
      std::make_shared<korv::CommandQueue<mb::engine::ModbusEngineCommand>>();
  std::shared_ptr<mb::engine::ModbusSharedState> shared = std::make_shared<mb::engine::ModbusSharedState>();
  mb::ui::EngineStarter starter();
  // The commands sent so far, taken out.
  std::vector<mb::engine::ModbusEngineCommand> take();
};

// An environment of the given variables only.
korv::EnvLookup env_of(std::map<std::string, std::string> vars);

// The variant numbers of commands, for tables.
std::vector<std::size_t> tags_of(const std::vector<mb::engine::ModbusEngineCommand>& commands);

class ModuleProbe {
 public:
  // `adjust` may change the module's environment (folders already set) before it is built;
  // `prepare` may write files into the config folder first.
  explicit ModuleProbe(std::function<void(mb::ui::ModuleEnv&)> adjust = {},
                       std::function<void(const std::filesystem::path&)> prepare = {});
  ~ModuleProbe();

  korv_test::TempDir dir{"mb-ui-probe"};
  std::unique_ptr<vantry::HeadlessUi> ui;
  CountingGui gui;
  std::vector<korv::Site> sites;
  std::vector<std::string> ids;
  std::vector<korv::Tag> tags;
  std::vector<korv::WorkbenchRequest> requests;
  std::optional<korv::TabRef> tab;
  std::optional<std::string> selection;
  std::optional<std::filesystem::path> project_path;
  std::optional<std::string> recording;
  std::optional<std::filesystem::path> project_folder;
  korv::MemorySecrets secrets;
  korv::ShellCtx ctx{sites, ids, tags, requests, tab, 0, selection, secrets, project_path, false, recording, project_folder};
  std::unique_ptr<mb::ui::ModbusModule> module;

  const std::filesystem::path& config() const { return dir.path(); }
  // One headless frame that runs the module's update.
  void frame();
  // Frames until `done()` holds, at most `timeout`.
  bool frames_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The engine's state, read under its lock.
  template <class F>
  auto read(F&& f) const {
    return module->engine().read(std::forward<F>(f));
  }
};

// A module on a fake engine whose connections file holds the sample connections as `edit`
// leaves them, after its first frame.
struct SampleModule {
  FakeEngine fake;
  ModuleProbe probe;
  explicit SampleModule(std::function<void(std::vector<mb::engine::ConnectionProfile>&)> edit);
  mb::ui::ModbusModule& m() { return *probe.module; }
};

// The log of the test program: installed once at "info" into a file; what was logged since
// the last mark.
std::string log_since_mark();

}  // namespace mb_probe
