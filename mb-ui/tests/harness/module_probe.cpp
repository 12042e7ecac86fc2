/*
 * Drives the Modbus UI module frame by frame in a headless UI, with its files in a temporary
 * folder. A fake engine can take the real one's place: commands the module sends stay in a queue
 * that the test drains, and no engine thread works on them. Files and environment are set up
 * before the module is constructed, and the module is destroyed before the UI. Log text is read in
 * slices, through a mark shared by the whole process.
 */
#include "module_probe.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "korv/log.hpp"
#include "korv_test/temp_dir.hpp"
#include "store/profile_json.hpp"
#include "store/store.hpp"

namespace mb_probe {

mb::ui::EngineStarter FakeEngine::starter() {
  // The lambda holds its own copies of both pointers, so the started engine and the fake use the
  // same queue and shared state.
  return [queue = queue, shared = shared](std::filesystem::path, mb::engine::EngineSshSettings, mb::engine::RepaintNotifier)
             -> std::expected<mb::engine::StartedEngine, std::error_code> {
    return mb::engine::StartedEngine{
        mb::engine::ModbusEngineHandle(queue, korv::EngineThread{}, mb::engine::cmd::Shutdown{}), shared};
  };
}

// Both callbacks run inside the constructor of probe, so fake must be constructed before it.
SampleModule::SampleModule(std::function<void(std::vector<mb::engine::ConnectionProfile>&)> edit)
    : probe([this](mb::ui::ModuleEnv& env) { env.start_engine = fake.starter(); },
            [edit = std::move(edit)](const std::filesystem::path& dir) {
              auto profiles = mb::ui::sample_connections();
              if (edit) edit(profiles);
              ASSERT_TRUE(mb::ui::write_connections_json(dir / "modbus" / "connections.json", profiles));
            }) {
  probe.frame();
}

// Empties the queue, oldest command first if the queue is in order; a second call returns only
// what was sent since.
std::vector<mb::engine::ModbusEngineCommand> FakeEngine::take() {
  std::vector<mb::engine::ModbusEngineCommand> out;
  while (auto c = queue->try_take()) out.push_back(std::move(*c));
  return out;
}

korv::EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
}

// Each tag is the index of the variant's active alternative, so reordering the alternatives
// changes the tags.
std::vector<std::size_t> tags_of(const std::vector<mb::engine::ModbusEngineCommand>& commands) {
  std::vector<std::size_t> out;
  for (const auto& c : commands) out.push_back(c.index());
  return out;
}

ModuleProbe::ModuleProbe(std::function<void(mb::ui::ModuleEnv&)> adjust,
                         std::function<void(const std::filesystem::path&)> prepare) {
  (void)log_since_mark();  // the log is installed before anything logs
  if (prepare) prepare(dir.path());
  ui = std::make_unique<vantry::HeadlessUi>();
  mb::ui::ModuleEnv env;
  const auto modbus = dir.path() / "modbus";
  env.folders = mb::ui::StoreFolders{modbus, modbus / "maps", modbus / "recordings"};
  env.env = [](const char*) -> std::optional<std::string> { return std::nullopt; };
  // Runs last, so it can replace the folders and the empty environment set above.
  if (adjust) adjust(env);
  module = std::make_unique<mb::ui::ModbusModule>(std::move(env));
}

ModuleProbe::~ModuleProbe() {
  module.reset();  // the engine stops before the GUI it repaints goes
}

void ModuleProbe::frame() {
  ui->frame([&] { module->update(ctx, gui); });
}

// Draws before it checks the deadline, so a zero timeout still gives one frame and one check.
bool ModuleProbe::frames_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    frame();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string log_since_mark() {
  static korv_test::TempDir* folder = new korv_test::TempDir("mb-ui-log");  // lives past the tests
  static const std::filesystem::path path = folder->path() / "korvel.log";
  static const bool installed = korv::install_logger(*korv::LogFilter::parse("info"), path);
  static std::size_t mark = 0;
  (void)installed;
  std::string all = std::filesystem::exists(path) ? korv_test::read_file(path) : std::string();
  // With the mark at 100 and a log of 140 bytes, this returns the last 40. The min keeps substr
  // from throwing when the file is shorter than the mark.
  std::string fresh = all.substr(std::min(mark, all.size()));
  mark = all.size();
  return fresh;
}

}  // namespace mb_probe
